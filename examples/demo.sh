#!/usr/bin/env bash
# The programs on the example log and master list, in a scratch folder.
#   demo.sh EXAMPLES_FOLDER BUILD_FOLDER SCRATCH_FOLDER
set -euo pipefail
examples=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
scratch=$3

rm -rf "$scratch"
mkdir -p "$scratch"
cp "$examples/contest.bin" "$examples/master.qsl" "$scratch/"
cd "$scratch"

# Shows a text file as it would look on a DOS screen: CR LF line ends shown
# as plain line ends.
show() { head -n "$2" "$1" | tr -d '\r'; }
# Runs a program and shows its console output, each progress count on a line
# of its own.
run() {
    echo "\$ $*"
    "$@" > console.out 2> console.err || echo "(exit status $?)"
    tr '\r' '\n' < console.out
    if [ -s console.err ]; then sed 's/^/(stderr) /' console.err; fi
    rm -f console.out console.err
}
banner() { printf '\n==== %s\n' "$*"; }

banner "logdump: the binary log contest.bin as the listing contest.res"
run "$build/logdump/logdump" contest
echo "-- first lines of contest.res ($(wc -l < contest.res) lines, CR LF):"
show contest.res 12

if [ -x "$build/qsl/qsl" ]; then
    banner "qsl: contest.bin merged into master.qsl"
    run "$build/qsl/qsl" contest
    echo "-- first lines of master.new ($(wc -l < master.new) calls):"
    show master.new 10
    echo "-- first labels of contest.qsl:"
    show contest.qsl 24
fi

if [ -x "$build/logpack/logpack" ]; then
    banner "logpack: the listing packed back into a binary log, and listed again"
    cp contest.res packed.res
    run "$build/logpack/logpack" packed
    run "$build/logdump/logdump" packed
    echo "-- the listing of the packed log against the original (time values keep their"
    echo "   minute; only the header and the second of each contact changed):"
    if cmp -s contest.res packed.res; then echo "(identical listings)"; else diff contest.res packed.res | head -n 10; fi
    if [ -x "$build/qsl/qsl" ]; then
        banner "qsl: the packed log merged again (now with the new master list)"
        cp master.new master.qsl
        run "$build/qsl/qsl" packed
    fi
fi

banner "All files are in $scratch"
ls -l
