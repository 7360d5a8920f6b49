#!/usr/bin/env bash
# The bash completion offers the names each program takes: the base names of
# the files with its input's extension, the folders, and the options.
#   completion_test.sh COMPLETION_FILE
set -euo pipefail
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch contest.bin contest.res cq.bin 'two words.bin' other.res labels.qsl CAPS.BIN notes.txt
mkdir sub logs.bin
touch sub/inner.bin sub/inner.qsl

# shellcheck source=/dev/null
source "$completion"

# complete COMMAND WORD: the sorted offers for WORD as the first argument,
# one per line.
complete_word() {
    COMP_WORDS=("$1" "$2")
    COMP_CWORD=1
    COMPREPLY=()
    _contestlog_names "$1" "$2" "$1"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

status=0
# command | word | expected offers, separated by '|'
while IFS='|' read -r command word expected; do
    got=$(complete_word "$command" "$word" | paste -sd '|')
    if [ "$got" != "$expected" ]; then
        echo "$command '$word': offered '$got', expected '$expected'"
        status=1
    fi
done <<'CASES'
logdump||CAPS.BIN|contest|cq|logs.bin|sub|two words
logdump|CA|CAPS.BIN
logdump|c|contest|cq
logdump|con|contest
logdump|sub/|sub/inner
logdump|x|
qsl||CAPS.BIN|contest|cq|logs.bin|sub|two words
logadif|t|two words
logcab|c|contest|cq
logpack||contest|logs.bin|other|sub
qslsheet||labels|logs.bin|sub
qslsheet|sub/i|sub/inner
qslsort||labels|logs.bin|sub
logdump|-|--help|--version
qsl|--v|--version
logpack|--h|--help
qslsheet|-x|
CASES

# The word is taken from COMP_WORDS, so a second argument is completed too.
COMP_WORDS=(logdump contest c)
COMP_CWORD=2
_contestlog_names logdump c contest
[ "$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')" = "contest|cq" ] ||
    { echo "second word: offered ${COMPREPLY[*]}"; status=1; }

# logadif -l reads the listing.
COMP_WORDS=(logadif -l c)
COMP_CWORD=2
_contestlog_names logadif c -l
[ "$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')" = "contest" ] ||
    { echo "logadif -l: offered ${COMPREPLY[*]}"; status=1; }
COMP_WORDS=(logcab -l c)
_contestlog_names logcab c -l
[ "$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')" = "contest" ] ||
    { echo "logcab -l: offered ${COMPREPLY[*]}"; status=1; }

# qslsheet's --sheet takes the names --list-sheets gives, in any case; a
# stand-in for qslsheet lists some as the real one does.
mkdir bin
cat > bin/qslsheet <<'LIST'
#!/bin/sh
[ "$1" = --list-sheets ] || exit 2
cat <<'SHEETS'
avery5160      US-Letter  3 x 10  66.7 x 25.4 mm  Address labels, the maker's figures
l7160          A4         3 x 7   63.5 x 38.1 mm  Address labels (Avery Zweckform L7160)
l7163          A4         2 x 7   99.1 x 38.1 mm  Address labels (Avery Zweckform L7163)
Herma 4283     A4         1 x 6   192 x 39 mm     Arch File Labels (small)
Herma 4464     A4         3 x 8   70.2 x 37 mm    Mailing Labels
Avery L7160    A4         3 x 7   63.5 x 38.1 mm  Address Labels
SHEETS
LIST
chmod +x bin/qslsheet
PATH=$PWD/bin:$PATH
# words before the one completed | the word | expected offers
while IFS='|' read -r before word expected; do
    read -ra COMP_WORDS <<< "$before"
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _contestlog_names qslsheet "$word" "${COMP_WORDS[COMP_CWORD-1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [ "$got" != "$expected" ]; then
        echo "qslsheet $before '$word': offered '$got', expected '$expected'"
        status=1
    fi
done <<'CASES'
qslsheet --sheet|l71|l7160|l7163
qslsheet --sheet|her|Herma 4283|Herma 4464
qslsheet --sheet|HERMA\ 44|Herma 4464
qslsheet --sheet|"avery|Avery L7160|avery5160
qslsheet --sheet|x|
qslsheet contest --sheet =|av|Avery L7160|avery5160
qslsheet --templates|s|sub
qslsheet --sheet l7160|l|labels|logs.bin
CASES

# Every program is bound to the function.
for p in logdump logpack qsl logadif logcab qslsheet qslsort; do
    complete -p "$p" | grep -q -- '-F _contestlog_names' || { echo "$p: no completion"; status=1; }
done
exit $status
