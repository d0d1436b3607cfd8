#!/usr/bin/env bash
# R CMD build, then R CMD check --as-cran on the tarball. Fails on any ERROR
# or WARNING, and on any NOTE but those listed in tools/allowed-notes.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/check"
rm -rf "$out" && mkdir -p "$out" && cd "$out"

export MAKEFLAGS="-j${JOBS:-$(nproc)}"
echo "check-cran: R CMD build, then R CMD check --as-cran (logs: build/check/)"
bash "$root/tools/logged.sh" build.log R CMD build "$root"
tarball=$(ls kelto_*.tar.gz)
# No LaTeX here, so no PDF manual; no time server, so no clock check.
_R_CHECK_SYSTEM_CLOCK_=0 R CMD check --as-cran --no-manual "$tarball" || true

log=kelto.Rcheck/00check.log
status=$(grep -E '^Status:' "$log" || echo "Status: no status line")
echo "$status"
if grep -qE '^\* .*\.\.\. (ERROR|WARNING)' "$log" || grep -qE 'ERROR|WARNING' <<<"$status"; then
  echo "R CMD check found errors or warnings" >&2
  exit 1
fi
unexpected=$(grep -E '^\* .*\.\.\. NOTE' "$log" | grep -v -F -f "$root/tools/allowed-notes.txt" || true)
if [ -n "$unexpected" ]; then
  echo "R CMD check NOTEs not in tools/allowed-notes.txt:" >&2
  echo "$unexpected" >&2
  exit 1
fi
echo "R CMD check --as-cran: no ERROR, no WARNING, no NOTE beyond the allowed ones"
