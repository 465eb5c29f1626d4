#!/usr/bin/env bash
# Counts the instructions of one diagnostic report of an estate with
# callgrind: the collection (the first Generate: re-enumeration, device reads,
# walk and the HTML rendering) and the renderings of the kept tree (text, XML)
# deflated into the archive as they are written, and prints the share of the
# renderings for the archive.
#   scripts/count-report-instructions.sh BUILD_DIR [ESTATE]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [ESTATE]}
estate=${2:-large}
program="$build/bench/zavo_report_bench"
out="$build/callgrind.out.report.$estate"
[ -x "$program" ] || { echo "$program is missing: build first" >&2; exit 1; }

rm -f "$out"
valgrind --tool=callgrind --collect-atstart=no --toggle-collect=ZavoReportCollect \
  --toggle-collect=ZavoReportRender \
  --callgrind-out-file="$out" "$program" "$estate" 2>/dev/null

callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null | awk '
  function number(text) { gsub(/,/, "", text); return text + 0 }
  / ZavoReportCollect / || /:ZavoReportCollect( |$)/ { collect = number($1) }
  / ZavoReportRender / || /:ZavoReportRender( |$)/ { render = number($1) }
  END {
    total = collect + render
    if (total == 0) { print "no instructions collected" > "/dev/stderr"; exit 1 }
    printf "collection (first Generate, with the HTML rendering): %.0f\n", collect
    printf "renderings for the archive (text, XML, deflated as written): %.0f\n", render
    printf "renderings for the archive: %.1f %% of the report\n", 100 * render / total
  }'
