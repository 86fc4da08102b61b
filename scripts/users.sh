# shellcheck shell=bash
# The users the tests make for themselves, and their going. Sourced by xserver.sh (the sway row
# makes one) and by the scripts that make users; all of them run as root.

# Everything the user runs, ended by PID and waited for: a process still on its way out (a
# D-Bus session bus the program launched, on a busy machine) makes userdel refuse the user.
endUsersProcesses() {
    local user=$1
    [ -n "$user" ] || return 0
    for _ in $(seq 100); do
        ps -u "$user" -o stat= | grep -qv '^Z' || return 0
        ps -u "$user" -o pid= | xargs -r kill -KILL 2>/dev/null || true
        sleep 0.1
    done
    return 0
}

# Removes a test's user with userdel and the given options, after all it runs; a user that
# stays is told and returns 1, so that the test fails rather than leave an account behind.
removeTestUser() {
    local user=$1 error
    shift
    getent passwd "$user" >/dev/null || return 0
    for _ in 1 2 3 4 5; do
        endUsersProcesses "$user"
        error=$(userdel "$@" "$user" 2>&1) || true
        getent passwd "$user" >/dev/null || return 0
        sleep 1
    done
    echo "FAIL: the test user $user was left: $error"
    return 1
}
