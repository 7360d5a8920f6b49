#!/usr/bin/env bash
# The house's layers, from the #include lines of the sources: logfile/
# includes only itself; a program's folder includes only logfile/ and
# itself; the fuzz targets and the benchmarks take from tests/ only its
# references (tests/reference/), never its test code; and the references
# include nothing of a program.
#   layering_test.sh SOURCE_FOLDER
set -euo pipefail
cd "$1"
programs=(logdump logpack qsl logadif logcab qslsheet qslsort)
status=0

# Every quoted include of the files under a folder, as "FILE:LINE:HEADER".
includes() {
    grep -rHn --include='*.cc' --include='*.h' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$1" |
        sed -E 's/^([^:]*:[0-9]*):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1:\2/'
}

# check FOLDER ALLOWED_PREFIX...: every include of FOLDER begins with one of
# the prefixes.
check() {
    local folder=$1 where header prefix ok
    shift
    while IFS= read -r line; do
        header=${line##*:}
        where=${line%:*}
        ok=0
        for prefix in "$@"; do
            [[ $header == "$prefix"* ]] && ok=1
        done
        if [ $ok -eq 0 ]; then
            echo "$where: $folder/ includes \"$header\" (it may include only: $*)"
            status=1
        fi
    done < <(includes "$folder")
}

check logfile logfile/
# The references are checked against the programs, so they share none of
# their code.
while IFS= read -r line; do
    header=${line##*:}
    for p in "${programs[@]}"; do
        if [[ $header == "$p/"* ]]; then
            echo "${line%:*}: tests/reference/ includes \"$header\" of a program"
            status=1
        fi
    done
done < <(includes tests/reference)
for p in "${programs[@]}"; do
    check "$p" logfile/ "$p/"
done

# The test code stays in tests/: fuzz/ and bench/ may use its references
# (tests/reference/), which share no code with the programs.
for folder in fuzz bench examples; do
    while IFS= read -r line; do
        header=${line##*:}
        # A header without a folder is one of the folder's own, or a
        # reference's.
        if [[ $header == tests/* ]] ||
            [[ $header != */* && ! -e $folder/$header && ! -e tests/reference/$header ]]; then
            echo "${line%:*}: $folder/ includes \"$header\", which is not its own nor a reference"
            status=1
        fi
    done < <(includes "$folder")
done

# A header names its folder: an include without a folder would be found only
# through a folder of its own on the include path.
for p in logfile "${programs[@]}"; do
    while IFS= read -r line; do
        header=${line##*:}
        if [[ $header != */* ]]; then
            echo "${line%:*}: \"$header\" without its folder"
            status=1
        fi
    done < <(includes "$p")
done

[ $status -ne 0 ] || echo "layering: logfile/ and the ${#programs[@]} programs keep to their layers"
exit $status
