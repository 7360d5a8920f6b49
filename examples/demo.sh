#!/usr/bin/env bash
# The seven programs on the example log and master list, in a scratch folder.
#   demo.sh EXAMPLES_FOLDER BUILD_FOLDER SCRATCH_FOLDER
set -euo pipefail
examples=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
scratch=$3

# All seven programs are shown: a missing one is a build that is not done.
for program in logdump qsl logpack logadif logcab qslsheet qslsort; do
    if [ ! -x "$build/$program/$program" ]; then
        echo "demo.sh: $build/$program/$program is missing: build the target demo first" >&2
        exit 1
    fi
done

rm -rf "$scratch"
mkdir -p "$scratch"
# Absolute, so that the places named below work from anywhere.
scratch=$(cd "$scratch" && pwd)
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

banner "qsl: contest.bin merged into master.qsl"
run "$build/qsl/qsl" contest
echo "-- first lines of master.new ($(wc -l < master.new) calls):"
show master.new 10
echo "-- first labels of contest.qsl:"
show contest.qsl 24

banner "logpack: the listing packed back into a binary log, and listed again"
# A copy under another name: contest.bin stays the bundled log for logadif.
cp contest.res packed.res
run "$build/logpack/logpack" packed
run "$build/logdump/logdump" packed
echo "-- the listing of the packed log against the original (time values keep their"
echo "   minute; only the header and the second of each contact changed):"
if cmp -s contest.res packed.res; then echo "(identical listings)"; else diff contest.res packed.res | head -n 10; fi
banner "qsl: the packed log merged again (now with the new master list)"
cp master.new master.qsl
run "$build/qsl/qsl" packed

banner "logadif: contest.bin as the ADIF file contest.adi"
# The sections before work on copies: the log must still be the bundled one.
if ! cmp -s contest.bin "$examples/contest.bin"; then
    echo "demo.sh: contest.bin is no longer the bundled log" >&2
    exit 1
fi
echo "-- contest.bin is the bundled log, unchanged"
run "$build/logadif/logadif" --map long1=FREQ:100hz --map long2=STX --map number=CQZ \
    --map text=SRX_STRING contest
echo "-- header and first records of contest.adi ($(grep -c '<EOR>' contest.adi) records, CR LF):"
show contest.adi 8
if [ -e contest.rej ]; then
    echo "-- records not written, contest.rej:"
    show contest.rej 10
fi

banner "logcab: contest.bin as the Cabrillo entry contest.cbr, with its check report"
run "$build/logcab/logcab" --contest CQ-WW-CW --call N0CALL --layout cqww \
    --map long1=FREQ:100hz --sent 14 --rcvd number contest
echo "-- header and first QSO lines of contest.cbr ($(grep -c '^QSO:' contest.cbr) QSO lines, CR LF):"
show contest.cbr 10
echo "-- the check report contest.chk, its first lines:"
show contest.chk 24
echo "-- its dupes and uniques: $(grep -c '' contest.chk) lines in all"

banner "qslsheet: the labels contest.qsl on label sheets, as contest.pdf"
run "$build/qslsheet/qslsheet" contest
if command -v pdfinfo > /dev/null; then
    echo "-- contest.pdf: $(pdfinfo contest.pdf | sed -n 's/^Pages: *//p') pages (pdfinfo), at $scratch/contest.pdf"
else
    echo "-- contest.pdf: pdfinfo is missing (poppler-utils), no page count; at $scratch/contest.pdf"
fi
if command -v pdftoppm > /dev/null; then
    run pdftoppm -png -r 72 -f 1 -l 1 -singlefile contest.pdf contest-page1
    echo "-- the first page as a picture: $scratch/contest-page1.png"
else
    echo "-- pdftoppm is missing (poppler-utils), no picture of the first page"
fi

banner "qslsort: the labels in QSL-bureau order, country by country, and on sheets again"
if [ -r /usr/share/hamradio-files/cty.dat ]; then
    run "$build/qslsort/qslsort" contest
    echo "-- the bundles for the bureau, contest-bureau.txt (CR LF):"
    show contest-bureau.txt 40
    echo "-- first labels of contest-bureau.qsl:"
    show contest-bureau.qsl 12
    run "$build/qslsheet/qslsheet" contest-bureau
    echo "-- the sorted labels on sheets: $scratch/contest-bureau.pdf"
else
    echo "-- /usr/share/hamradio-files/cty.dat is missing (hamradio-files): qslsort not shown"
fi

banner "All files are in $scratch"
ls -l
