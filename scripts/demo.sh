#!/usr/bin/env bash
# Lays out the demo BBS, starts the door on it in local mode on this terminal, and shows
# what the door left behind.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
demo="$top/demo-bbs"
rm -rf "$demo"
"$top/$build/bbsfiles" lay "$top/tools/demo-bbs.txt" --ra "$demo/ra" --line "$demo/line"
echo "== The demo BBS before the visit"
"$top/$build/bbsfiles" show --ra "$demo/ra" --line "$demo/line"
echo
echo "== The door (local mode, /MSG)"
status=0
(cd "$demo/line" && RA="$demo/ra" "$top/$build/brindlecourt" /MSG) || status=$?
echo "The door ended with exit code $status."
echo
echo "== What the door left behind"
"$top/$build/bbsfiles" show --ra "$demo/ra" --line "$demo/line"
