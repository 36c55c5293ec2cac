#!/usr/bin/env bash
# Makes the signed fixtures of the Windows signature tests from the plain fixture program:
#   signed.exe    the program signed with a self-signed code-signing certificate made here
#   tampered.exe  signed.exe with one byte of its signed content changed
# The key and certificate stay in the build folder and are thrown away with it.
set -euo pipefail
openssl=$1 osslsigncode=$2 unsigned=$3 out_dir=$4 work_dir=$5

mkdir -p "$out_dir" "$work_dir"
"$openssl" req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Merlicon-Desk Testsignatur" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work_dir/key.pem" -out "$work_dir/cert.pem" 2>/dev/null
rm -f "$out_dir/signed.exe" "$out_dir/tampered.exe"
"$osslsigncode" sign -certs "$work_dir/cert.pem" -key "$work_dir/key.pem" -h sha256 \
  -n "Merlicon-Desk Testprogramm" -in "$unsigned" -out "$out_dir/signed.exe" >/dev/null

# The middle of the original program lies in its code or data, well before the appended signature,
# and is covered by the signed hash. Invert that byte.
offset=$(( $(wc -c < "$unsigned") / 2 ))
byte=$(od -An -tu1 -j "$offset" -N1 "$out_dir/signed.exe" | tr -d ' ')
cp "$out_dir/signed.exe" "$out_dir/tampered.exe"
printf "$(printf '\\%03o' $(( byte ^ 255 )))" |
  dd of="$out_dir/tampered.exe" bs=1 seek="$offset" conv=notrunc status=none
if cmp -s "$out_dir/signed.exe" "$out_dir/tampered.exe"; then
  echo "tampered.exe does not differ from signed.exe" >&2
  exit 1
fi
