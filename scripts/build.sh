# shellcheck shell=bash
# Configures and builds a build folder of the tree, from the top of it. Sourced.
#   buildTree FOLDER [CMAKE OPTION...] [-- TARGET...]
# One build at a time in a folder (a lock inside it), as scripts that run at once may share one
# (CI's lanes share build/); the compiler at nice 10, so that it yields to whatever else runs: a
# desktop, or tests that wait on the screen.
buildTree() {
    local folder=$1
    shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    if [ $# -gt 0 ]; then
        shift
        targets=(--target "$@")
    fi
    mkdir -p "$folder"
    (
        flock 9
        cmake -S . -B "$folder" "${options[@]}" >/dev/null
        nice -n 10 cmake --build "$folder" -j"$(nproc)" "${targets[@]}"
    ) 9>"$folder/.build-lock"
}
