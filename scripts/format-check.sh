#!/usr/bin/env bash
# Whether every C++ file of the tree is as clang-format (the tree's .clang-format) writes it:
# lists the files that are not, and ends with status 1 then.
#   scripts/format-check.sh          check
#   scripts/format-check.sh --fix    format them in place
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensurePackages clang-format

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
unformatted=()
for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not as clang-format writes them (scripts/format-check.sh --fix formats them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "All ${#files[@]} C++ files as clang-format writes them ($(clang-format --version))"
