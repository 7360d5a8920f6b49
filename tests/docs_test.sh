#!/usr/bin/env bash
# Every manual page renders without a warning.
#   docs_test.sh DOCS_FOLDER
set -euo pipefail
status=0
for page in "$1"/*.[15]; do
    warnings=$(groff -man -t -Tutf8 -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "$page:"
        echo "$warnings"
        status=1
    fi
    if command -v man > /dev/null; then
        out=$(MANWIDTH=80 man -l "$page" 2>&1 > /dev/null)
        if [ -n "$out" ]; then
            echo "$page (man -l):"
            echo "$out"
            status=1
        fi
    fi
done
exit $status
