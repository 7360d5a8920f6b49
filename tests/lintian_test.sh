#!/usr/bin/env bash
# Makes the Debian package and runs lintian on it: any error or warning
# fails. The package carries the project version with the Debian revision 1.
#   lintian_test.sh BUILD_FOLDER VERSION
# Ends with 77 (skipped) where lintian or the Debian packaging tools are
# missing; .ci/run installs them.
set -euo pipefail
build=$1
version=$2
for tool in lintian dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" > /dev/null || { echo "$tool not found: skipped"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log") ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/package/*.deb)
dpkg-deb -f "$deb"

got=$(dpkg-deb -f "$deb" Version)
[ "$got" = "$version-1" ] || { echo "package version $got, not $version-1"; exit 1; }
# Depends comes from the binaries, with the versions their symbols need.
grep -q 'libc6 (>= ' <<< "$(dpkg-deb -f "$deb" Depends)" ||
    { echo "Depends without a versioned libc6"; exit 1; }

# Lintian warns that it runs as root (in a CI container); that is no tag.
# The informational tags are shown, and do not fail.
status=0
out=$(lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" 2>&1) ||
    status=$?
grep -v '^running with root privileges is not recommended!$' <<< "$out" || true
[ $status -eq 0 ] || { echo "lintian: errors or warnings (status $status)"; exit 1; }
