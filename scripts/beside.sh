#!/usr/bin/env bash
# Runs a command with another beside it at the lowest priority, so that the
# second takes only the processor time the first leaves; the second's output
# goes to LOG and is shown once both are done. Fails when either fails; when
# the first fails (or is interrupted), the second is stopped.
#
# usage: scripts/beside.sh LOG "COMMAND BESIDE" COMMAND [ARGS...]
set -uo pipefail
log=$1 beside=$2
shift 2
mkdir -p "$(dirname "$log")"
# A session of its own, so that stopping it stops every compiler it started.
# The scheduler shares the processor between sessions first (autogroups), so
# the session's own priority is lowered too, not only its processes'; and its
# processes run only when the processor would otherwise be idle.
setsid bash -c 'echo 19 > /proc/self/autogroup 2>/dev/null; exec chrt --idle 0 nice -n 19 bash -c "$1"' beside "$beside" \
  > "$log" 2>&1 < /dev/null &
pid=$!
stop() { kill -TERM -- "-$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
"$@"
status=$?
if [ "$status" -ne 0 ]; then
  stop
  echo "=== stopped beside it: $beside (its output so far: $log)" >&2
  exit "$status"
fi
echo "=== waiting for what ran beside it: $beside"
wait "$pid"
beside_status=$?
cat "$log"
if [ "$beside_status" -ne 0 ]; then
  echo "=== failed beside it ($beside_status): $beside" >&2
  exit "$beside_status"
fi
