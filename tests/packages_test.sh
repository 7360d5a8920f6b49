#!/usr/bin/env bash
# README.md and packages.txt name the same Debian packages, and the set-up
# the README gives is the one that ./setup and .ci/run carry out.
#   packages_test.sh SOURCE_FOLDER
#
# The README names packages in one place: the indented block after the line
# "`packages.txt`, by what needs them:", one "GROUP: PACKAGE ..." line per
# group of packages.txt. Its other apt-get lines take their packages from
# ./setup ("$(./setup packages GROUP...)") or install a built .deb, so that
# no list is kept by hand anywhere else.
set -euo pipefail
export LC_ALL=C  # one sort order for sort and comm
src=${1:?usage: packages_test.sh SOURCE_FOLDER}
readme=$src/README.md
list=$src/packages.txt
ci=$src/.ci/run
status=0
fail() { echo "packages_test: $*" >&2; status=1; }

# "GROUP: PACKAGE ..." lines, sorted within each group so that only the
# packages count, not their order.
groups_of() {
    local group rest
    while IFS=: read -r group rest; do
        # shellcheck disable=SC2086  # split the package list on blanks
        printf '%s: %s\n' "$group" "$(printf '%s\n' $rest | sort -u | tr '\n' ' ' | sed 's/ $//')"
    done
}

expected=$(grep -E '^[a-z]+:' "$list" | groups_of)
# The indented lines right after the marker line, up to the first line that
# is not indented.
named=$(awk '
    found == 1 && /^$/ && !started { next }
    found == 1 && /^    / { started = 1; sub(/^    /, ""); print; next }
    found == 1 && started { exit }
    found == 1 && !/^    / { exit }
    /^`packages\.txt`, by what needs them:$/ { found = 1 }
' "$readme")
if [ -z "$named" ]; then
    fail "README.md has no block of packages after \"\`packages.txt\`, by what needs them:\""
fi
if grep -v -E '^[a-z]+: +[^ ].*$' <<< "$named" | grep -q .; then
    fail "README.md: lines of the package block that are not \"GROUP: PACKAGE ...\":"
    grep -v -E '^[a-z]+: +[^ ].*$' <<< "$named" >&2
fi
named=$(grep -E '^[a-z]+:' <<< "$named" | groups_of || true)

# Group by group, and package by package within a group.
groups_in() { cut -d: -f1 <<< "$1"; }
packages_in() { grep -E "^$1:" <<< "$2" | cut -d: -f2- | tr ' ' '\n' | grep . || true; }
for group in $(groups_in "$expected"); do
    if ! grep -q -E "^$group:" <<< "$named"; then
        fail "README.md lacks the group \"$group\" of packages.txt"
        continue
    fi
    for p in $(comm -23 <(packages_in "$group" "$expected") <(packages_in "$group" "$named")); do
        fail "README.md does not name \"$p\", which packages.txt lists in \"$group\""
    done
    for p in $(comm -13 <(packages_in "$group" "$expected") <(packages_in "$group" "$named")); do
        fail "README.md names \"$p\" in \"$group\", which packages.txt does not list there"
    done
done
for group in $(groups_in "$named"); do
    grep -q -E "^$group:" <<< "$expected" ||
        fail "README.md names the group \"$group\", which packages.txt does not have"
done
if [ "$(groups_in "$expected")" != "$(groups_in "$named" | awk '!seen[$0]++')" ] &&
   [ "$(groups_in "$expected" | sort)" = "$(groups_in "$named" | sort -u)" ]; then
    fail "README.md gives the groups in another order than packages.txt"
fi

# Every other apt-get install of the README (continued lines joined): the
# packages come from ./setup, or it installs a file (a built .deb).
all_groups=" $(groups_in "$expected" | tr '\n' ' ') "
while IFS= read -r line; do
    if [[ $line =~ \$\(\./setup\ packages\ ([^\)]*)\) ]]; then
        for group in ${BASH_REMATCH[1]}; do
            [[ $all_groups == *" $group "* ]] ||
                fail "README.md: \"./setup packages\" of the group \"$group\", which packages.txt does not have: $line"
        done
        continue
    fi
    # shellcheck disable=SC2086  # split the words after "install"
    for word in ${line#*apt-get install}; do
        case $word in
        -* | */*) ;;
        *) fail "README.md installs \"$word\" by hand, not from packages.txt: $line" ;;
        esac
    done
done < <(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$readme" | grep -E 'apt-get +install' || true)

# The Set up section begins with the two commands, as CI reads them: the
# first indented block after "## Set up", 4 blanks in, a comment after " #".
# Text before the block shows as a line of its own, so that it fails too.
setup_block=$(awk '
    /^## Set up$/ { found = 1; next }
    found && /^    / { started = 1; print; next }
    found && !started && /[^ ]/ && !/^##/ { print "(text before the block) " $0; next }
    found && started { exit }
    found && /^##/ { exit }
' "$readme")
commands=$(sed -E 's/^    //; s/ +#.*$//' <<< "$setup_block")
if [ "$commands" != $'./setup demo\n./setup test' ]; then
    fail "README.md: the first block after \"## Set up\" must be the two commands ./setup demo and ./setup test, with comments; it is:"
    printf '%s\n' "$setup_block" >&2
elif grep -v -q -E '^    \./setup (demo|test) +# [^ ]' <<< "$setup_block"; then
    fail "README.md: each Set up command is indented 4 blanks and followed by \" # comment\":"
    printf '%s\n' "$setup_block" >&2
fi

# CI installs through ./setup, with no package list of its own.
if [ ! -f "$ci" ]; then
    fail "no $ci"
else
    grep -q -E '(^|[^[:alnum:]_])\./setup ' "$ci" || fail ".ci/run does not install through ./setup"
    # shellcheck disable=SC2016  # the literal text $(./setup packages
    if grep -n -E 'apt-get +install|apt +install' "$ci" | grep -v -F '$(./setup packages' >&2; then
        fail ".ci/run installs packages of its own (above), not through ./setup"
    fi
fi

[ $status -eq 0 ] && echo "packages_test: README.md, packages.txt, ./setup and .ci/run agree"
exit $status
