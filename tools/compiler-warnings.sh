#!/usr/bin/env bash
# Builds the package with -Wall -Wextra -pedantic and fails on any warning
# in the package's own sources (warnings from R's and Rcpp's headers are
# listed but not counted).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lib="$root/build/warnings-lib"
rm -rf "$lib" && mkdir -p "$lib"
flags=$(mktemp)
trap 'rm -f "$flags"' EXIT
cat >"$flags" <<'MAKEVARS'
WARNINGS = -O2 -Wall -Wextra -pedantic
CXXFLAGS = $(WARNINGS)
CXX17FLAGS = $(WARNINGS)
MAKEVARS
log="$root/build/compiler-warnings.log"
R_MAKEVARS_USER="$flags" R CMD INSTALL --preclean --no-test-load --library="$lib" "$root" >"$log" 2>&1
# Compiler lines name sources relative to src/; header paths are absolute.
own=$(grep -E '^[A-Za-z_./]*\.(cpp|h):[0-9]+:[0-9]+: warning:' "$log" | grep -v -E '^/' || true)
others=$(grep -c -E 'warning:' "$log" || true)
echo "compiler warnings: $(printf '%s' "$own" | grep -c . || true) in kelto's sources, $others in all"
if [ -n "$own" ]; then
  echo "$own" >&2
  exit 1
fi
