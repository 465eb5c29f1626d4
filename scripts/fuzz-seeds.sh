#!/usr/bin/env bash
# Each fuzz target replays its committed seeds, then runs SECONDS from them;
# JOBS targets at a time, each target's output shown whole once it is done.
#
# usage: scripts/fuzz-seeds.sh BUILD_DIR SECONDS JOBS TARGET:CORPUS...
set -euo pipefail
if [ "${1:-}" = --one ]; then
  build=$2 seconds=$3 pair=$4
  target=${pair%%:*}
  seeds=tests/fuzz/corpus/${pair##*:}
  work=$(mktemp -d)
  log=$(mktemp)
  trap 'rm -rf "$work" "$log"' EXIT
  status=0
  { "$build/tests/fuzz/$target" -runs=0 "$seeds" &&
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="$build/" "$work" "$seeds"; } \
    > "$log" 2>&1 || status=$?
  { echo "=== $target"; cat "$log"; [ "$status" -eq 0 ] || echo "=== $target failed ($status)"; } >&2
  exit "$status"
fi
build=$1 seconds=$2 jobs=$3
shift 3
printf '%s\n' "$@" | xargs -P "$jobs" -I{} "$0" --one "$build" "$seconds" {}
