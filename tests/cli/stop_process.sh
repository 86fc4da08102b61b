#!/usr/bin/env bash
# The test scripts leave nothing behind: a window manager that ignores SIGTERM (fluxbox was
# seen asleep with it blocked, outliving its X server) is ended after a short grace, with what
# it started in its session; one that obeys is ended at once; one that has ended already is no
# error, in scripts that stop at the first (a manager that died as it started, then its retry).
set -u
source "$(dirname "$0")/../../scripts/xserver.sh"
failures=0

check() {
    local why=$1 command=$2 started pid child
    setsid bash -c "$command" &
    pid=$!
    sleep 0.3
    child=$(ps -o pid= --ppid "$pid" | head -n1 | tr -d ' ')
    started=$(date +%s%N)
    stopProcess "$pid"
    local took=$((($(date +%s%N) - started) / 1000000))
    # A killed child waits a moment for its new parent to collect it: it runs no more.
    if processRuns "$pid" || { [ -n "$child" ] && processRuns "$child"; }; then
        echo "FAIL: $why: still running after stopProcess"
        kill -KILL -- "-$pid" 2>/dev/null
        failures=$((failures + 1))
    fi
    echo "$why: ended in $took ms"
}

check "a manager that ignores SIGTERM, with a child" 'trap "" TERM; sleep 1000 & wait'
check "a manager that obeys SIGTERM" 'exec sleep 1000'

setsid true &
ended=$!
while processRuns "$ended"; do sleep 0.1; done
sleep 0.2
# In a shell of its own: an if's condition would not stop at the first error.
if ! bash -c 'set -e; source "$1"; stopProcess "$2"; stopProcess "$2"' _ \
    "$(dirname "$0")/../../scripts/xserver.sh" "$ended"; then
    echo "FAIL: a manager that has ended already: stopProcess failed"
    failures=$((failures + 1))
fi
exit $((failures > 0))
