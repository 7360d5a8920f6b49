#!/usr/bin/env bash
# Every manual page names the project version in its .TH line (the footer
# man shows), as `contestlog VERSION`.
#   version_test.sh VERSION DOCS_FOLDER
set -euo pipefail
version=$1
status=0
for page in "$2"/*.[15]; do
    th=$(grep -m 1 '^\.TH ' "$page" || true)
    # .TH TITLE SECTION DATE "SOURCE" "MANUAL"
    source=$(sed -n 's/^\.TH [^ ]* [^ ]* [^ ]* "\([^"]*\)".*/\1/p' <<< "$th")
    if [ "$source" != "contestlog $version" ]; then
        echo "$page: .TH names '${source:-nothing}', not 'contestlog $version': $th"
        status=1
    fi
done
exit $status
