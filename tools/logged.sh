#!/usr/bin/env bash
# Runs a command with its output in a log file, and shows the log only when
# the command fails, so that a make step prints one line.
# Usage: tools/logged.sh LOG COMMAND [ARG ...]
set -uo pipefail
log=$1
shift
mkdir -p "$(dirname "$log")"
"$@" >"$log" 2>&1 || {
  status=$?
  cat "$log" >&2
  echo "failed (exit status $status): $*; the output above is kept in $log" >&2
  exit "$status"
}
