#!/usr/bin/env bash
# One version: the one of CMakeLists.txt's project(), with its release day, is the one that
# debian/changelog's newest entry, the software centre's release and the manual page's header say.
#   version.sh SOURCE BUILD VERSION DATE
set -u
source=$1 build=$2 version=$3 date=$4
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

changelog="$source/debian/changelog"
got=$(dpkg-parsechangelog -l "$changelog" -S Version)
# A native package's version is the program's own; a Debian revision may follow it.
[ "${got%-*}" = "$version" ] || fail "debian/changelog says $got, the project $version"
got=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)
[ "$got" = "$date" ] || fail "debian/changelog is dated $got, the release $date"

metainfo=$(ls "$build"/resources/*.metainfo.xml)
grep -q "<release version=\"$version\" date=\"$date\"/>" "$metainfo" \
    || fail "the metainfo's release: $(grep '<release ' "$metainfo")"
head -n1 "$build/resources/perikam.1" | grep -qF ".TH PERIKAM 1 \"$date\" \"perikam $version\"" \
    || fail "the manual page's header: $(head -n1 "$build/resources/perikam.1")"

echo "version: $failures failed"
[ "$failures" -eq 0 ]
