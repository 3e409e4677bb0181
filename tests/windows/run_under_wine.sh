#!/usr/bin/env bash
# Runs one test program of the Windows build under wine: the emulator ctest
# and the test discovery go through (cmake/mingw-w64-x86_64.cmake).
#
# On a loaded machine wine now and then fails to start a program at all:
# it ends at once, having printed nothing, and a test that never ran is
# reported as failed. A test program always prints to standard output
# before its first test (GoogleTest names its filter or its count), so a
# run that failed without a byte there is started again, at most twice
# more; a run that printed anything stands, passed or failed, exactly as it
# ended. Standard output is passed on as it comes (a test stopped by
# ctest's time limit still shows how far it got); standard error goes
# straight through, apart from it, so that wine's own messages never mix
# with a test list.
#
# usage: run_under_wine.sh WINE PROGRAM [ARGUMENT...]
set -u
output=$(mktemp) || exit 1
trap 'rm -f "$output"' EXIT
for attempt in 1 2 3; do
  "$@" | tee "$output"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || [ -s "$output" ]; then break; fi
  echo "run_under_wine.sh: $2 ended with $status before printing anything (attempt $attempt)" >&2
done
exit "$status"
