#!/usr/bin/env bash
# Checks the layer order that the top CMakeLists.txt declares:
#   - a source folder includes headers only from its own folder and the
#     folders before it in the order;
#   - a source folder's targets link only targets of its own folder and the
#     folders before it;
#   - no symbol that a folder's library leaves undefined is defined only in
#     the libraries of later folders (a function declared low and defined
#     high links upward whatever the targets declare);
#   - no test defines one of the device library's C functions;
#   - the simulator includes and links nothing of the engine but tables/;
#     of the engine only the binding folder links the simulator, and only
#     its library target, as it would link the real library, and no other
#     folder's library calls the device library.
#
# usage: check-layers.sh SOURCE_DIR LINKS_FILE ARCHIVES_FILE BINDING LAYER... -- SIMULATOR...
# LINKS_FILE holds one line per link between two of the project's targets,
# "folder target linked-folder linked-target", written by the configure step;
# ARCHIVES_FILE one line per static library of the folders, "folder path",
# written by the generate step (read after the build); BINDING is
# "folder:target", the engine folder that imports the device library and the
# simulator's library target.
# Prints every violation and exits 1 when there is one.
set -euo pipefail

source_dir=$1
links_file=$2
archives_file=$3
binding_folder=${4%%:*}
binding_target=${4#*:}
shift 4

declare -A rank=()
declare -a layers=()
declare -a simulators=()
position=0
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  layers+=("$1")
  rank[$1]=$position
  position=$((position + 1))
  shift
done
[ $# -gt 0 ] && shift
simulators=("$@")
declare -A simulator=()
for folder in "${simulators[@]}"; do simulator[$folder]=1; done
shared_with_simulator=tables

failures=0
fail() {
  echo "layer check: $1" >&2
  failures=$((failures + 1))
}

# Whether a folder of the given kind may use the other folder.
allowed() {
  local from=$1 to=$2
  [ "$from" = "$to" ] && return 0
  if [ -n "${simulator[$from]:-}" ]; then
    [ "$to" = "$shared_with_simulator" ]
    return
  fi
  [ -n "${rank[$to]:-}" ] && [ "${rank[$to]}" -le "${rank[$from]}" ]
}

cd "$source_dir"

# Every top-level directory of the project that holds code of its own, so an
# include of a folder that is in no layer (tests/, bench/, a folder missing
# from the order) is caught too.
declare -A top_dirs=()
for dir in */; do top_dirs[${dir%/}]=1; done

# Every quoted include of the folders' sources, as "file:line:folder:included
# folder:included path"; the included folder is the longest layer or
# simulator folder that prefixes the path, "?" for another top-level
# directory of the project and "-" for a path outside them.
scan_includes() {
  local folder
  for folder in "${layers[@]}" "${simulators[@]}"; do
    [ -d "$folder" ] || continue
    find "$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -print0 |
      xargs -0 -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
      awk -v folder="$folder" -v folders="${layers[*]} ${simulators[*]}" -v tops="${!top_dirs[*]}" '
        BEGIN {
          n = split(folders, known, " ")
          split(tops, list, " ")
          for (i in list) top[list[i]] = 1
        }
        {
          split($0, parts, ":")
          path = $0
          sub(/^[^"]*"/, "", path)
          sub(/".*$/, "", path)
          best = ""
          for (i = 1; i <= n; i++)
            if (index(path, known[i] "/") == 1 && length(known[i]) > length(best)) best = known[i]
          if (best == "") {
            first = path
            sub(/\/.*$/, "", first)
            best = (first != path && (first in top)) ? "?" : "-"
          }
          print parts[1] ":" parts[2] ":" folder ":" best ":" path
        }'
  done
}

while IFS=: read -r file number folder target included; do
  case $target in
    -) continue ;;
    \?) fail "$file:$number includes $included, which is in no layer" ;;
    *)
      allowed "$folder" "$target" ||
        fail "$file:$number ($folder) includes $included ($target)"
      ;;
  esac
done < <(scan_includes)

# Tests put a double in the library's place (selk/Library.h); none defines
# one of the library's C functions to override it at link time.
library_calls=$(sed -n 's/^[[:space:]]*\(Selk[A-Za-z]*\);$/\1/p' selksim/libselk.map 2>/dev/null | paste -sd'|' -)
if [ -n "$library_calls" ] && [ -d tests ]; then
  while IFS=: read -r file number _; do
    fail "$file:$number defines the device library's own function"
  done < <(grep -rnE --include='*.c' --include='*.cpp' --include='*.h' \
             "^(extern \"C\"[[:space:]]+)?uint32_t[[:space:]]+($library_calls)[[:space:]]*\\([^;]*$" tests || true)
fi

# Folders with code that the order does not name.
for dir in "${!top_dirs[@]}"; do
  case $dir in tests | bench | cmake | scripts | build* | operations) continue ;; esac
  [ -n "$(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print -quit)" ] || continue
  [ -n "${rank[$dir]:-}" ] || [ -n "${simulator[$dir]:-}" ] || fail "folder $dir/ is in no layer"
done
for dir in operations/*/; do
  dir=${dir%/}
  [ -d "$dir" ] || continue
  [ -n "${rank[$dir]:-}" ] || fail "folder $dir/ is in no layer"
done

while read -r from target to linked; do
  [ -n "$from" ] || continue
  [ "$from" = "$binding_folder" ] && [ -n "${simulator[$to]:-}" ] && [ "$linked" = "$binding_target" ] && continue
  allowed "$from" "$to" || fail "target $target ($from) links $linked ($to)"
done < "$links_file"

# Symbols: every global symbol a folder's library needs and no library of
# its own or an earlier folder defines, but a later folder's does. Each
# archive is read once, as "folder D|U symbol" lines (U, w and v are the
# undefined kinds); symbols_of answers "folder symbol" of one kind.
symbols=$(mktemp)
trap 'rm -f "$symbols"' EXIT
if [ -f "$archives_file" ]; then
  while read -r folder archive; do
    [ -f "$archive" ] || continue
    nm -g "$archive" 2>/dev/null |
      awk -v folder="$folder" 'NF >= 2 { print folder, ($(NF - 1) ~ /^[Uwv]$/ ? "U" : "D"), $NF }'
  done < "$archives_file" > "$symbols"
fi
symbols_of() {
  awk -v kind="$1" '$2 == kind { print $1, $3 }' "$symbols"
}
if [ -f "$archives_file" ]; then
  while read -r folder symbol definers; do
    fail "$folder needs $(c++filt "$symbol") from ${definers% }"
  done < <(
    awk -v order="${layers[*]}" '
      BEGIN { n = split(order, list, " "); for (i = 1; i <= n; i++) rank[list[i]] = i }
      FNR == 1 { file++ }
      file == 1 { if (!($2 in lowest) || rank[$1] < lowest[$2]) lowest[$2] = rank[$1]; definers[$2] = definers[$2] $1 " "; next }
      ($2 in lowest) && lowest[$2] > rank[$1] && !seen[$1 " " $2]++ { print $1, $2, definers[$2] }
    ' <(symbols_of D) <(symbols_of U)
  )
  # The device library's calls (its C functions, the simulator's control
  # API) from any folder but the binding.
  while read -r folder symbol; do
    [ "$folder" = "$binding_folder" ] && continue
    fail "$folder calls the device library's $(c++filt "$symbol") outside $binding_folder/"
  done < <(symbols_of U | awk '$2 ~ /^Selk[A-Z]/ || $2 ~ /^_ZN7SelkSim/' | sort -u)
fi

if [ $failures -gt 0 ]; then
  echo "layer check: $failures violation(s) of the layer order in CMakeLists.txt" >&2
  exit 1
fi
echo "layer check: ${#layers[@]} layers, no include or link points upward"
