#!/usr/bin/env bash
# The tests' private X server takes every client, however its clients come and go: an X server
# resets as its last client leaves and refuses whoever connects meanwhile, and a window manager
# that came as the readiness check left was refused ("Failed to open the display").
set -u
source "$(dirname "$0")/../../scripts/xserver.sh"
trap stopXServer EXIT
startXServer none || exit 1
refused=0
for _ in $(seq 100); do
    # One client leaves as the next one comes.
    timeout 5 xprop -root >/dev/null 2>&1 &
    leaving=$!
    timeout 5 xprop -root >/dev/null 2>&1 || refused=$((refused + 1))
    wait "$leaving"
done
echo "$refused of 100 clients refused"
[ "$refused" -eq 0 ]
