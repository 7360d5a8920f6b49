#!/usr/bin/env bash
# Runs the demo on the built programs and checks that it shows all of them, that
# each of them succeeded and that every file it names as written is there.
#   demo_test.sh EXAMPLES_FOLDER BUILD_FOLDER [DEMO_SCRIPT]
# DEMO_SCRIPT defaults to EXAMPLES_FOLDER/demo.sh (another one to try a
# broken copy).
set -euo pipefail
examples=$1
build=$2
demo=${3:-$examples/demo.sh}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A folder inside the temporary one: the demo empties its scratch folder.
scratch=$tmp/demo

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

status=0
bash "$demo" "$examples" "$build" "$scratch" > "$tmp/out" 2> "$tmp/err" || status=$?
if [ "$status" -ne 0 ]; then
    fail "the demo ended with status $status"
    sed 's/^/  (stderr) /' "$tmp/err"
fi

# Each program has its section, and in it the program is run.
programs=(logdump qsl logpack logadif logcab qslsheet)
# qslsort needs the country file of hamradio-files.
[ -r /usr/share/hamradio-files/cty.dat ] && programs+=(qslsort)
for program in "${programs[@]}"; do
    if ! grep -q "^==== $program: " "$tmp/out"; then
        fail "no section for $program"
        continue
    fi
    section=$(awk -v head="==== $program: " \
        'index($0, head) == 1 { on = 1; next } /^==== / { on = 0 } on' "$tmp/out")
    if ! grep -qE "^\\\$ [^ ]*/$program( |\$)" <<< "$section"; then
        fail "the section of $program does not run it"
    fi
done

# run() in the demo notes every status but 0.
if grep -n '(exit status ' "$tmp/out"; then
    fail "a program of the demo failed"
fi

written=(contest.res master.new contest.qsl packed.bin packed.res contest.adi contest.cbr contest.chk
         contest.pdf)
[ -r /usr/share/hamradio-files/cty.dat ] &&
    written+=(contest-bureau.qsl contest-bureau.txt contest-bureau.pdf)
if command -v pdftoppm > /dev/null; then
    written+=(contest-page1.png)
    grep -qxF -- "-- the first page as a picture: $scratch/contest-page1.png" "$tmp/out" ||
        fail "the place of the picture is not shown"
fi
for file in "${written[@]}"; do
    [ -s "$scratch/$file" ] || fail "$file is missing or empty"
done
if [ -s "$scratch/contest.bin" ] && ! cmp -s "$scratch/contest.bin" "$examples/contest.bin"; then
    fail "contest.bin is not the bundled log any more"
fi

# The page count is pdfinfo's, the same as the sheets qslsheet reports.
sheets=$(sed -n 's/^QSLSHEET: [0-9]* labels on \([0-9]*\) sheets .*/\1/p' "$tmp/out" | head -n 1)
if command -v pdfinfo > /dev/null; then
    line="-- contest.pdf: $sheets pages (pdfinfo), at $scratch/contest.pdf"
else
    line="-- contest.pdf: pdfinfo is missing (poppler-utils), no page count; at $scratch/contest.pdf"
fi
if [ -z "$sheets" ]; then
    fail "no summary line of qslsheet"
elif ! grep -qxF -- "$line" "$tmp/out"; then
    fail "no line: $line"
fi
grep -qxF "==== All files are in $scratch" "$tmp/out" || fail "no listing of the files"

if [ "$failures" -ne 0 ]; then
    echo "-- the demo's output:"
    cat "$tmp/out"
    exit 1
fi
echo "demo: all ${#programs[@]} programs shown, every output written"
