#!/usr/bin/env bash
# Serves the default simulated estate through quillon and the engine of a
# build, on 127.0.0.1, until Ctrl-C, and prints the interface's address with
# the key that lets a browser in (quillon makes it at start).
#
# usage: run-quillon.sh SOURCE_DIR BUILD_DIR PORT [fresh]
#
# Writes BUILD_DIR/quillon.conf (the engine's extension entry and the web
# root, ZAVO_WEB_ROOT or SOURCE_DIR/web/html) and keeps the simulated
# estate's state in BUILD_DIR/selksim-state.json, so a restart shows the
# configuration as it was left; "fresh" removes the state first.
# SELKSIM_SCENARIO names another scenario file.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
port=$3
fresh=${4:-}

engine=$build_dir/web/libzavocore.so
quillon=$build_dir/quillon/quillon
web_root=${ZAVO_WEB_ROOT:-$source_dir/web/html}
state=$build_dir/selksim-state.json
runtime=$build_dir/run

for file in "$engine" "$quillon"; do
  [ -e "$file" ] || { echo "run: $file is missing; build first" >&2; exit 1; }
done
[ -d "$web_root" ] || echo "run: no web root at $web_root (set ZAVO_WEB_ROOT); scripts are still served" >&2
case "$port" in
  ''|*[!0-9]*) echo "run: the port must be a number" >&2; exit 2 ;;
esac

if [ "$fresh" = fresh ]; then
  rm -f "$state" "$state".refused
  echo "run: starting from the scenario afresh"
fi
mkdir -p -m 0700 "$runtime"
chmod 0700 "$runtime"

config=$build_dir/quillon.conf
cat > "$config" <<CONF
# Written by scripts/run-quillon.sh.
[Apps\\Zavotek]
Module = $engine
Entry = QuillonExtensionProc
UrlBase = $web_root
CONF

export SELKSIM_STATE=$state
export ZAVO_RUNTIME_DIR=$runtime
# The engine serves only an administrator: root, or the group named here.
if [ "$(id -u)" != 0 ] && [ -z "${ZAVO_ADMIN_GROUP:-}" ]; then
  export ZAVO_ADMIN_GROUP=$(id -gn)
fi
# quillon's own address line names the extension; the interface is its
# index.htm, with the same key. Ctrl-C stops quillon; the relay reads on to
# quillon's last line.
"$quillon" --config "$config" --port "$port" | {
  trap '' INT
  while IFS= read -r line; do
    case "$line" in
      "quillon: serving http://"*"/Zavotek/?"*)
        address=${line#quillon: serving }
        echo "run: the interface is at ${address%%\?*}index.htm?${address#*\?} (Ctrl-C stops it)"
        ;;
      *) printf '%s\n' "$line" ;;
    esac
  done
}
