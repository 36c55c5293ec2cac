#!/usr/bin/env bash
# Runs a GoogleTest program, or a command that runs one (such as run_under_wine.sh), and ends with status
# 77 when it passed but skipped cases, so that ctest (SKIP_RETURN_CODE 77) counts the run as skipped and
# not as passed. A failure keeps its own status. Usage: gtest_skip_status.sh COMMAND [ARGUMENTS...]
set -uo pipefail
log=$(mktemp "${TMPDIR:-/tmp}/mcd-gtest-output.XXXXXX")
trap 'rm -f "$log"' EXIT

"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
# GoogleTest's summary names the skipped cases below this line; it is missing when nothing skipped.
if [[ $status -eq 0 ]] && grep -aqE '^\[  SKIPPED \] [0-9]+ tests?, listed below' "$log"; then
  echo "Der Lauf hat Fälle übersprungen (oben aufgeführt); er zählt als übersprungen."
  exit 77
fi
exit "$status"
