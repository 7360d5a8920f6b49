#!/usr/bin/env bash
# The qsl job in SQL, as a benchmark peer of qsl:
#
#   sqlite_merge.sh LOG      in a folder with master.qsl and LOG.bin
#
# Runs qsl_merge.sql in the sqlite3 shell on an in-memory database, with the
# bytes of LOG.bin bound as $data (the SQL cuts the records out of them, so
# nothing is converted first), and puts the two files it writes in place as
# master.new and LOG.qsl once both are whole.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: sqlite_merge.sh LOG" >&2; exit 2; }
base=$1
sql=$(cd "$(dirname "$0")" && pwd)/qsl_merge.sql
[ -r "$base.bin" ] || { echo "sqlite_merge.sh: $base.bin: cannot read" >&2; exit 1; }
# Unlike qsl, which starts a new master list where there is none, the
# import stops the run without master.qsl; every workload has one.

rm -f master.new.tmp labels.tmp
sqlite3 -bail -cmd ".parameter init" -cmd ".parameter set \$data readfile('$base.bin')" \
        :memory: < "$sql"
mv -f labels.tmp "$base.qsl"
mv -f master.new.tmp master.new
