#!/usr/bin/env bash
# Counts the instructions of one re-enumeration of each estate with callgrind
# and prints them per device, split between the engine and the simulated
# library (what runs inside the library's exported calls, allocations
# included), and the allocations of the pass per device (heap allocations and
# blocks from the engine's small-block pool).
#   scripts/count-instructions.sh BUILD_DIR [ESTATE...]   (default: large)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [ESTATE...]}
shift
[ $# -gt 0 ] || set -- large
program="$build/bench/zavo_count_pass"
[ -x "$program" ] || { echo "$program is missing: build first" >&2; exit 1; }

count() {
  local estate=$1 devices allocations poolblocks exports printed
  local out="$build/callgrind.out.pass.$estate"
  rm -f "$out"
  printed=$(valgrind --tool=callgrind --collect-atstart=no --toggle-collect=ZavoMeasuredPass \
    --callgrind-out-file="$out" "$program" "$estate" 2>/dev/null)
  devices=$(awk '$1 == "devices" { print $2 }' <<<"$printed")
  allocations=$(awk '$1 == "allocations" { print $2 }' <<<"$printed")
  poolblocks=$(awk '$1 == "pool_blocks" { print $2 }' <<<"$printed")
  [ -n "$devices" ] && [ "$devices" -gt 0 ] || { echo "no devices counted" >&2; exit 1; }

  # The library's exported calls, by name, from its version script.
  exports=$(sed -n 's/^ *\(Selk[A-Za-z]*\);$/\1/p' selksim/libselk.map | paste -sd'|')

  callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null | awk -v devices="$devices" -v exports="$exports" \
    -v allocations="${allocations:-0}" -v poolblocks="${poolblocks:-0}" '
    function number(text) { gsub(/,/, "", text); return text + 0 }
    /PROGRAM TOTALS/ { total = number($1) }
    # Inclusive lines: "Ir (share) file:function [object]" or "Ir file:function".
    $0 ~ ("[^A-Za-z_](" exports ")( |$|\\[)") && !/PROGRAM TOTALS/ {
      for (i = 2; i <= NF; ++i) {
        name = $i; sub(/^.*:/, "", name)
        if (name ~ ("^(" exports ")$")) { library += number($1); break }
      }
    }
    END {
      if (total == 0) { print "no instructions collected" > "/dev/stderr"; exit 1 }
      engine = total - library
      printf "estate devices: %d\n", devices
      printf "instructions per pass: %.0f (engine %.0f, simulator %.0f)\n", total, engine, library
      printf "per device: engine %.0f, simulator %.0f, total %.0f\n", engine / devices, library / devices, total / devices
      printf "allocations per pass: %.0f, per device %.0f\n", allocations, allocations / devices
      printf "pool blocks per pass: %.0f, per device %.0f\n", poolblocks, poolblocks / devices
    }'
}

for estate in "$@"; do
  echo "== $estate"
  count "$estate"
done
