#!/usr/bin/env bash
# One whole run of the program under valgrind's memcheck, with the given
# standard input and no terminal (so the key wait returns at once).
# Any invalid access fails the run; with "leaks", so does any block not
# released at the exit. The output must contain the expected text, so that a
# run which went down another path cannot pass.
#
# Usage: memcheck.sh VALGRIND PROGRAM leaks|accesses INPUT EXPECTED
# INPUT and EXPECTED take printf %b escapes (\n, \t, \f). EXPECTED is
# readable UTF-8, converted here to the GBK the program writes into a file.
set -euo pipefail
valgrind=$1 program=$2 check=$3 input=$4 expected=$5
case "$check" in
  leaks) leakErrors=all ;;
  accesses) leakErrors=none ;;
  *) echo "memcheck.sh: unknown check '$check'" >&2; exit 2 ;;
esac
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '%b' "$input" > "$dir/input"
status=0
setsid --wait "$valgrind" --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
  --errors-for-leak-kinds="$leakErrors" "$program" < "$dir/input" > "$dir/output" || status=$?
if [ "$status" -ne 0 ]; then
  echo "memcheck.sh: exit status $status" >&2
  exit 1
fi
expected=$(printf '%b' "$expected" | iconv -f UTF-8 -t GBK)
if ! LC_ALL=C grep -qaF -- "$expected" "$dir/output"; then
  echo "memcheck.sh: the output lacks the expected text" >&2
  od -c "$dir/output" | tail -n 20 >&2
  exit 1
fi
