# shellcheck shell=bash
# The parts of a CI run, which may run beside one another: part runs one and keeps its output,
# summary reads them all at the end. Sourced by .ci/run.

ciLogs=$(mktemp -d)
trap 'rm -rf "$ciLogs"' EXIT
ciStart=$SECONDS

# part NAME COMMAND...: runs the command with its output in a file of its own, then prints that
# output whole (so that parts running at once never interleave), its time and its result.
# Returns the command's status.
part() {
    local name=$1
    shift
    local id log start=$SECONDS status=0
    id=$(mktemp "$ciLogs/part.XXXXXX")
    log=$id.log
    echo "$name" >"$id"
    echo "=== $name: started at $((SECONDS - ciStart)) s"
    "$@" >"$log" 2>&1 </dev/null || status=$?
    local seconds=$((SECONDS - start)) result=passed
    [ "$status" -eq 0 ] || result="FAILED with status $status"
    echo "$status $seconds $((SECONDS - ciStart))" >"$id.result"
    {
        flock 9
        echo "--- output of $name"
        cat "$log"
        echo "=== $name: $result in $seconds s"
    } 9>"$ciLogs/print.lock"
    return "$status"
}

# What failed in a part's output: CTest's list of failed tests, the test scripts' FAIL lines, the
# managers a desktop run failed under.
failedTests() {
    awk '/The following tests FAILED:/ { list = 1; next }
         list && !/^[ \t]+[0-9]+ - / { list = 0 }
         list { print; next }
         /^FAIL[:!]/ || /^Failed under:/ { print }' "$1" | sort -u | head -n 20
}

# The first lines of the first failed test's output, as CTest prints them after its result; the
# last lines of the part when no test is named.
firstFailure() {
    local line
    line=$(grep -n -m1 -E '\*\*\*(Failed|Timeout|Exception)' "$1" | cut -d: -f1)
    if [ -n "$line" ]; then
        sed -n "${line},$((line + 25))p" "$1"
    else
        tail -n 25 "$1"
    fi
}

# Every part's record, in the order the parts started.
partIds() {
    ls -tr "$ciLogs"/part.* | grep -v -E '\.(log|result)$'
}

# Every part's result and time, in the order they started; then, for each that failed, what
# failed and how it began. Returns 1 when any part failed.
summary() {
    local id name status seconds ended failed=0
    echo
    echo "=== CI summary: $((SECONDS - ciStart)) s in all"
    for id in $(partIds); do
        name=$(cat "$id")
        if [ ! -s "$id.result" ]; then
            printf '  %-8s %5s  %s\n' "DID NOT END" "" "$name"
            failed=1
            continue
        fi
        read -r status seconds ended <"$id.result"
        if [ "$status" -eq 0 ]; then
            printf '  %-8s %5s s, ended at %5s s  %s\n' passed "$seconds" "$ended" "$name"
        else
            printf '  %-8s %5s s, ended at %5s s  %s (status %s)\n' FAILED "$seconds" "$ended" \
                "$name" "$status"
            failed=1
        fi
    done
    for id in $(partIds); do
        read -r status _ <"$id.result" 2>/dev/null || status=1
        [ "$status" -eq 0 ] && continue
        echo
        echo "=== FAILED: $(cat "$id")"
        failedTests "$id.log" | sed 's/^/  /'
        echo "--- its first lines"
        firstFailure "$id.log"
    done
    [ "$failed" -eq 0 ] && echo "=== CI passed" || echo "=== CI FAILED"
    return "$failed"
}
