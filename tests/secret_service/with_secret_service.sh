#!/usr/bin/env bash
# Runs a program beside a Secret Service of its own: a private session bus (dbus-run-session), a fresh HOME
# whose "login" keyring gnome-keyring-daemon creates and unlocks with a throwaway password. Nothing of the
# caller's own keyring is seen or changed. Without the tools the test counts as skipped (status 77).
# Usage: with_secret_service.sh <program> [arguments...]
set -euo pipefail

missing=()
for tool in dbus-run-session dbus-send gnome-keyring-daemon secret-tool; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Schlüsselbund-Tests übersprungen: ${missing[*]} nicht gefunden (scripts/install-deps installiert" \
    "gnome-keyring, libsecret-tools und dbus)."
  exit 77
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/mcd-secret-service.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.local/share/keyrings"

# The inner script: start the keyring, wait until it owns the Secret Service's name on the bus (a request
# before that would start a second daemon through bus activation), then run the program.
inner='
printf "pw" | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    break
  fi
  sleep 0.05
done
export MCD_TEST_SECRET_SERVICE=1
exec "$@"
'
status=0
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home" dbus-run-session -- bash -c "$inner" _ "$@" 2> >(grep -v '^dbus-daemon\[' >&2) ||
  status=$?
exit "$status"
