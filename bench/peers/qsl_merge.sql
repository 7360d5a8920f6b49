-- The qsl job done in SQL, as a benchmark peer of qsl. sqlite_merge.sh runs
-- it in a folder with master.qsl and the log, with the log's bytes bound as
-- the parameter $data; it writes master.new.tmp and labels.tmp, which the
-- driver puts in place as master.new and the label file, the same bytes as
-- qsl writes for the inputs of the benchmark workloads.
--
-- No conversion step: the records are cut out of the log's bytes at their
-- fixed offsets (a 398-byte header, then 37-byte records; a trailing piece
-- shorter than a record is passed over). A byte's value is its position in
-- a blob of all 256 byte values. The log is a bound parameter, not a table
-- row, so that each record's substr does not read the whole blob again.
--
-- Where it would differ from qsl on inputs the workloads never hold:
--   - blank master lines are skipped by .import (qsl keeps them as an
--     entry with an empty call), a Ctrl-Z does not end the text, a line
--     longer than 79 characters is one line, and columns count characters,
--     not bytes, in a line that is not ASCII;
--   - calls are compared as text, so a call that is not valid UTF-8 may sort
--     differently.
.bail on

-- The master list, one row per line, in the order of the file.
CREATE TABLE line(text TEXT);
.mode ascii
.separator "\037" "\n"
.import master.qsl line

-- An entry per master line; seq is the order of the lines. The call ends
-- at the first blank and keeps 12 characters; columns 15 to 20 hold the six
-- band flags, '0' where the line is too short.
CREATE TABLE entry(seq INTEGER PRIMARY KEY, call TEXT, bands TEXT);
INSERT INTO entry(seq, call, bands)
SELECT rowid, substr(t, 1, min(instr(t || ' ', ' ') - 1, 12)),
       substr(substr(t, 15, 6) || '000000', 1, 6)
FROM (SELECT rowid, replace(text, char(13), '') AS t FROM line);
DROP TABLE line;

-- The entry a call's records join: the first of a repeated call.
CREATE TABLE known(call TEXT PRIMARY KEY, seq INTEGER) WITHOUT ROWID;
INSERT INTO known SELECT call, min(seq) FROM entry GROUP BY call;
CREATE TABLE master_lines AS SELECT coalesce(max(seq), 0) AS n FROM entry;

-- 'C' in the header's byte 167 marks a CW log.
CREATE TABLE mode AS
SELECT CASE WHEN length($data) >= 398 AND substr($data, 168, 1) = x'43' THEN 'CW  599'
            ELSE 'SSB 59 ' END AS text;

-- The records on the six bands, in log order: i, the call (up to its zero
-- byte, at most 12 characters), the band code 1 to 6 and the time value.
CREATE TABLE record(i INTEGER PRIMARY KEY, call TEXT, band INTEGER, t INTEGER);
WITH RECURSIVE
  n(i) AS (SELECT 0 WHERE length($data) >= 398 + 37
           UNION ALL
           SELECT i + 1 FROM n WHERE i + 1 < (length($data) - 398) / 37),
  raw AS (SELECT i, substr($data, 399 + 37 * i, 37) AS r FROM n),
  byte(all256) AS (SELECT x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff'),
  banded AS (SELECT i, r, instr(x'010203040506', substr(r, 16, 1)) AS band FROM raw
             WHERE substr(r, 16, 1) BETWEEN x'01' AND x'06'),
  fields AS (SELECT i, band, substr(r, 17, 12) AS c,
                    (instr(all256, substr(r, 11, 1)) - 1)
                    + (instr(all256, substr(r, 12, 1)) - 1) * 256
                    + (instr(all256, substr(r, 13, 1)) - 1) * 65536
                    + (instr(all256, substr(r, 14, 1)) - 1) * 16777216 AS u
             FROM banded, byte)
INSERT INTO record
SELECT i, CAST(CASE instr(c, x'00') WHEN 0 THEN c ELSE substr(c, 1, instr(c, x'00') - 1) END AS TEXT),
       band, CASE WHEN u >= 2147483648 THEN u - 4294967296 ELSE u END
FROM fields;

-- The first record of each call on each band: the only one that can make a
-- note (SQLite takes t from the row that min(i) picks).
CREATE TABLE first(call TEXT, band INTEGER, t INTEGER, i INTEGER);
INSERT INTO first SELECT call, band, t, min(i) FROM record GROUP BY call, band;

-- The calls new to the master list join it after its lines, in the order
-- the log first names them, with no band confirmed yet.
INSERT INTO entry(seq, call, bands)
SELECT (SELECT n FROM master_lines) + row_number() OVER (ORDER BY min(i)), call, '000000'
FROM first WHERE call NOT IN (SELECT call FROM known) GROUP BY call;
INSERT INTO known SELECT call, seq FROM entry WHERE seq > (SELECT n FROM master_lines);

-- A note for each band of a call that its entry shows open ('0'), ranked by
-- band within the entry.
CREATE TABLE note(seq INTEGER, band INTEGER, t INTEGER, rank INTEGER, count INTEGER);
INSERT INTO note
SELECT seq, band, t, row_number() OVER (PARTITION BY seq ORDER BY band),
       count(*) OVER (PARTITION BY seq)
FROM (SELECT k.seq, f.band, f.t FROM first f JOIN known k ON k.call = f.call
      JOIN entry e ON e.seq = k.seq WHERE substr(e.bands, f.band, 1) = '0');
CREATE INDEX note_of_entry ON note(seq, rank);

-- The noted bands are confirmed.
UPDATE entry SET bands = (
  SELECT group_concat(CASE WHEN EXISTS (SELECT 1 FROM note n WHERE n.seq = entry.seq AND n.band = p.b)
                           THEN '1' ELSE substr(entry.bands, p.b, 1) END, '')
  FROM (SELECT 1 AS b UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4
        UNION ALL SELECT 5 UNION ALL SELECT 6) p)
WHERE seq IN (SELECT seq FROM note);

-- The lines of a call's labels for 1 to 6 notes: kind 'h' the heading, 'q'
-- the contact of the note of that rank, '' a blank line.
CREATE TABLE layout(count INTEGER, row INTEGER, kind TEXT, rank INTEGER);
INSERT INTO layout VALUES
  (1, 1, '', 0), (1, 2, 'h', 0), (1, 3, '', 0), (1, 4, 'q', 1), (1, 5, '', 0), (1, 6, '', 0),
  (2, 1, 'h', 0), (2, 2, '', 0), (2, 3, 'q', 1), (2, 4, 'q', 2), (2, 5, '', 0), (2, 6, '', 0),
  (3, 1, 'h', 0), (3, 2, '', 0), (3, 3, 'q', 1), (3, 4, 'q', 2), (3, 5, 'q', 3), (3, 6, '', 0),
  (4, 1, 'h', 0), (4, 2, '', 0), (4, 3, 'q', 1), (4, 4, 'q', 2), (4, 5, '', 0), (4, 6, '', 0),
  (4, 7, 'h', 0), (4, 8, '', 0), (4, 9, 'q', 3), (4, 10, 'q', 4), (4, 11, '', 0), (4, 12, '', 0),
  (5, 1, 'h', 0), (5, 2, '', 0), (5, 3, 'q', 1), (5, 4, 'q', 2), (5, 5, 'q', 3), (5, 6, '', 0),
  (5, 7, 'h', 0), (5, 8, '', 0), (5, 9, 'q', 4), (5, 10, 'q', 5), (5, 11, '', 0), (5, 12, '', 0),
  (6, 1, 'h', 0), (6, 2, '', 0), (6, 3, 'q', 1), (6, 4, 'q', 2), (6, 5, 'q', 3), (6, 6, '', 0),
  (6, 7, 'h', 0), (6, 8, '', 0), (6, 9, 'q', 4), (6, 10, 'q', 5), (6, 11, 'q', 6), (6, 12, '', 0);

-- The files, as DOS text: each row ends in CR and the shell's line feed.
-- Calls sort as bytes; repeated calls keep the order of their lines.
.mode list
.headers off
.output master.new.tmp
SELECT printf('%-14s%s', call, bands) || char(13) FROM entry ORDER BY call, seq;

.output labels.tmp
SELECT CASE l.kind
         WHEN 'h' THEN 'Confirming QSO with:  ' || e.call
         WHEN 'q' THEN strftime('%d-', n.t, 'unixepoch')
                       || substr('JanFebMarAprMayJunJulAugSepOctNovDec',
                                 strftime('%m', n.t, 'unixepoch') * 3 - 2, 3)
                       || '-' || substr(strftime('%Y', n.t, 'unixepoch'), 3, 2) || ' '
                       || CASE n.t WHEN 0 THEN '    ' ELSE strftime('%H%MZ', n.t, 'unixepoch') END
                       || ' ' || substr('160 80  40  20  15  10  ', n.band * 4 - 3, 3)
                       || ' ' || (SELECT text FROM mode)
         ELSE '' END || char(13)
FROM entry e
JOIN (SELECT seq, max(count) AS count FROM note GROUP BY seq) c ON c.seq = e.seq
JOIN layout l ON l.count = c.count
LEFT JOIN note n ON n.seq = e.seq AND n.rank = l.rank
ORDER BY e.call, e.seq, l.row;
.output stdout
