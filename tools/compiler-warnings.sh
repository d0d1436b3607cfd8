#!/usr/bin/env bash
# Builds the package with -Wall -Wextra -pedantic -Wconversion
# -Wsign-conversion and fails on any warning in kelto's own sources, so that
# every narrowing or change of sign is an explicit cast. Warnings inside R's
# and Rcpp's headers are counted apart and do not fail the check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lib="$root/build/warnings-lib"
rm -rf "$lib" && mkdir -p "$lib"
flags=$(mktemp)
trap 'rm -f "$flags"' EXIT
cat >"$flags" <<'MAKEVARS'
WARNINGS = -O2 -Wall -Wextra -pedantic -Wconversion -Wsign-conversion
CXXFLAGS = $(WARNINGS)
CXX17FLAGS = $(WARNINGS)
MAKEVARS
log="$root/build/compiler-warnings.log"
export MAKEFLAGS="-j${JOBS:-$(nproc)}"
R_MAKEVARS_USER="$flags" bash "$root/tools/logged.sh" "$log" \
  R CMD INSTALL --preclean --no-test-load --library="$lib" "$root"
if ! grep -q -e '-Wsign-conversion' "$log"; then
  echo "the warning flags did not reach the compiler; see build/compiler-warnings.log" >&2
  exit 1
fi
# The compiler names kelto's sources and headers relative to src/; R's and
# Rcpp's headers by absolute paths. A warning in one of kelto's headers is
# reported once for every source that includes it, hence the sort -u.
warnings=$(grep -E ': warning:' "$log" | sort -u || true)
own=$(grep -E '^[A-Za-z0-9_.-]+\.(c|cc|cpp|h|hpp):[0-9]+:[0-9]+: warning:' <<<"$warnings" || true)
count() { if [ -n "$1" ]; then wc -l <<<"$1"; else echo 0; fi; }
echo "compiler warnings: $(count "$own") in kelto's sources, $(count "$warnings") in all (log: build/compiler-warnings.log)"
if [ -n "$own" ]; then
  echo "$own" >&2
  exit 1
fi
