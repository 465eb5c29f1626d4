#!/usr/bin/env bash
# Prepares a folder for the page tests and tools: copies the scripts of
# tests/pages into it and installs their npm packages from the lock file
# (npm ci), again only when the lock file changed.
#
# usage: scripts/pages-node.sh SOURCE_DIR TARGET_DIR
set -euo pipefail
source_dir=$1/tests/pages
target=$2
mkdir -p "$target"
cp "$source_dir"/package.json "$source_dir"/package-lock.json "$source_dir"/*.mjs "$target"/
if ! command -v npm >/dev/null 2>&1; then
  echo "pages-node.sh: npm is missing (it comes with the machine's Node.js)" >&2
  exit 1
fi
if ! cmp -s "$target/package-lock.json" "$target/node_modules/.zavo-package-lock.json"; then
  (cd "$target" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$target/package-lock.json" "$target/node_modules/.zavo-package-lock.json"
fi
