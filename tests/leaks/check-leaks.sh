#!/usr/bin/env bash
# The sanitizer build's leak check, run without the test environment (as a
# launcher that drops it would): a block lost in our code fails the run and
# names where it was allocated; one that libdbus keeps passes.
#
#   check-leaks.sh LEAK_PROBE
set -u
probe=$1
status=0
out=$(env -u LSAN_OPTIONS -u ASAN_OPTIONS "$probe" ours 2>&1)
code=$?
if [ "$code" -eq 0 ] || ! grep -q 'detected memory leaks' <<<"$out" || ! grep -q 'LoseOurBlock' <<<"$out"; then
  echo "FAIL: a block lost in our code gave exit $code and no report naming LoseOurBlock:"
  echo "$out"
  status=1
fi
out=$(env -u LSAN_OPTIONS -u ASAN_OPTIONS "$probe" dbus 2>&1)
code=$?
if [ "$code" -ne 0 ]; then
  echo "FAIL: a block kept by libdbus gave exit $code:"
  echo "$out"
  status=1
fi
[ "$status" -eq 0 ] && echo "leak check: our leak fails, libdbus's is suppressed"
exit "$status"
