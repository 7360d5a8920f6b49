#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there, then
# makes the Debian package and checks its contents. A manual page is
# installed compressed: share/man/man1/logdump.1 in the list stands for
# share/man/man1/logdump.1.gz.
#   install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

expected=(
    bin/logdump bin/logpack bin/qsl
    share/man/man1/logdump.1 share/man/man1/logpack.1 share/man/man1/qsl.1
    share/man/man5/contestlog.5
    share/doc/contestlog/examples/contest.bin share/doc/contestlog/examples/master.qsl
    share/doc/contestlog/copyright
    share/bash-completion/completions/logdump share/bash-completion/completions/logpack
    share/bash-completion/completions/qsl
    bin/logadif share/man/man1/logadif.1 share/doc/contestlog/examples/contest.adi
    bin/qslsheet share/man/man1/qslsheet.1
    bin/qslsort share/man/man1/qslsort.1 share/bash-completion/completions/qslsort
    bin/logcab share/man/man1/logcab.1 share/bash-completion/completions/logcab
    share/doc/contestlog/examples/contest.cbr
    share/doc/contestlog/examples/contest.chk
)
for i in "${!expected[@]}"; do
    case ${expected[$i]} in share/man/man*/*.[1-9]) expected[$i]+=.gz ;; esac
done

cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
for f in "${expected[@]}"; do
    [ -e "$scratch/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The Debian changelog belongs to the package only.
[ ! -e "$scratch/prefix/share/doc/contestlog/changelog.Debian.gz" ] ||
    { echo "changelog.Debian.gz installed outside the package"; exit 1; }
# The installed programs run, and the installed pages render.
for p in logdump logpack qsl; do
    out=$(cd "$scratch" && "$scratch/prefix/bin/$p" < /dev/null 2>&1 || true)
    [ -n "$out" ] || { echo "$p printed nothing"; exit 1; }
done
out=$(cd "$scratch" && "$scratch/prefix/bin/logdump" || true)
[ "$out" = "no file specified" ] || { echo "logdump printed: $out"; exit 1; }
if command -v man > /dev/null; then
    for page in "$scratch"/prefix/share/man/man*/*; do
        MANWIDTH=80 man -l "$page" > /dev/null
    done
fi

# The Debian package holds the same files under /usr.
if command -v dpkg-deb > /dev/null; then
    (cd "$build" && cpack -G DEB -B "$scratch/package" > /dev/null)
    deb=$(ls "$scratch"/package/*.deb)
    contents=$(dpkg-deb -c "$deb")
    for f in "${expected[@]}" share/doc/contestlog/changelog.Debian.gz; do
        grep -q " \./usr/$f\( -> .*\)\?\$" <<< "$contents" ||
            { echo "not in the package: /usr/$f"; exit 1; }
    done
    dpkg-deb -f "$deb" Package Version Architecture
    # qslsort's country file and qslsheet's templates, recommended: the
    # package works without them.
    [ "$(dpkg-deb -f "$deb" Recommends)" = "hamradio-files, glabels-data" ] ||
        { echo "the package does not recommend hamradio-files and glabels-data"; exit 1; }
fi
