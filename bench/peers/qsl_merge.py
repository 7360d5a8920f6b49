#!/usr/bin/env python3
"""The qsl job done the plain way in Python, as a benchmark peer of qsl.

    qsl_merge.py LOG      in a folder with master.qsl and LOG.bin

Reads the master list into a dict, merges the contacts of LOG.bin, and
writes master.new and LOG.qsl, the same bytes as qsl writes for the inputs
of the benchmark workloads. Standard library only.

Where it would differ from qsl on inputs the workloads never hold:
  - a master line longer than 79 characters is one line here (qsl reads the
    rest as a line of its own), and a zero byte inside a line is kept;
  - more than one entry per call exists only for repeated master lines; a
    note on a band outside the six never occurs, so blocks never overflow;
  - a missing master.qsl starts an empty list, with no message.
"""

import os
import struct
import sys
import time

HEADER_SIZE = 398
RECORD_SIZE = 37
CALL_MAX = 12  # characters kept of a call
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun",
          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
BAND_TEXT = ["160", "80 ", "40 ", "20 ", "15 ", "10 "]

# The record, as far as the merge needs it: the time value at offset 10, the
# band code at 15 and the call (14 bytes, zero-ended) at 16.
RECORD = struct.Struct("<10xixb14s7x")


def read_master(path):
    """The master lines as [call, flags, notes] lists in file order (DOS
    text: CRs dropped, a Ctrl-Z ends the text)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    data = data.split(b"\x1a", 1)[0].replace(b"\r", b"")
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    entries = []
    for line in lines:
        call = line.split(b" ", 1)[0][:CALL_MAX]
        flags = line[14:20]
        if len(flags) < 6:
            flags += b"0" * (6 - len(flags))
        entries.append([call, bytearray(flags), None])
    return entries


def date_and_time(t):
    """The UTC date DD-Mon-YY and time HHMMZ of a contact; four blanks for
    the time of time value 0, which stands for an unknown time."""
    tm = time.gmtime(t)
    date = "%02d-%s-%02d" % (tm.tm_mday, MONTHS[tm.tm_mon - 1], tm.tm_year % 100)
    hhmm = "    " if t == 0 else "%02d%02dZ" % (tm.tm_hour, tm.tm_min)
    return date, hhmm


def write_replacing(path, chunks):
    """Writes the file whole beside its place, then renames it over it."""
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(b"".join(chunks))
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: qsl_merge.py LOG")
    base = sys.argv[1]

    entries = read_master("master.qsl")
    by_call = {}
    for e in entries:
        by_call.setdefault(e[0], e)  # a repeated line keeps the first one's place

    with open(base + ".bin", "rb") as f:
        log = f.read()
    # The mode and report of every contact line: 'C' at header byte 167 marks
    # a CW log.
    mode = "SSB 59 "
    if len(log) >= HEADER_SIZE and log[167:168] == b"C":
        mode = "CW  599"
    body = log[HEADER_SIZE:] if len(log) >= HEADER_SIZE else b""
    body = body[: len(body) - len(body) % RECORD_SIZE]

    zero = ord("0")
    for t, band, raw in RECORD.iter_unpack(body):
        if band < 1 or band > 6:
            continue
        call = raw[:CALL_MAX].split(b"\0", 1)[0]
        e = by_call.get(call)
        if e is None:
            e = [call, bytearray(b"000000"), None]
            by_call[call] = e
            entries.append(e)
        elif e[1][band - 1] != zero:
            continue  # already confirmed, or already noted in this log
        e[1][band - 1] = ord("1")
        if e[2] is None:
            e[2] = []
        e[2].append((band, t))

    entries.sort(key=lambda e: e[0])  # stable: repeated calls keep their order

    master_out = []
    labels_out = []
    for call, flags, notes in entries:
        master_out.append(call.ljust(14) + bytes(flags) + b"\r\n")
        if notes:
            notes.sort()  # by band
            labels_out.append(label_block(call.decode("latin-1"), notes, mode).encode("latin-1"))

    write_replacing("master.new", master_out)
    write_replacing(base + ".qsl", labels_out)


def label_block(call, notes, mode):
    """The labels of one call, 1 to 6 notes in band order: one label for up
    to three contacts, else two."""
    heading = "Confirming QSO with:  " + call
    lines = []
    for band, t in notes:
        date, hhmm = date_and_time(t)
        lines.append("%s %s %s %s" % (date, hhmm, BAND_TEXT[band - 1], mode))
    n = len(lines)
    if n == 1:
        rows = ["", heading, "", lines[0], "", ""]
    elif n <= 3:
        rows = [heading, ""] + lines + ([""] if n == 2 else []) + [""]
    else:
        # Two labels: the first two or three contacts, then the rest.
        first = 3 if n == 6 or n == 5 else 2
        second = lines[first:]
        rows = [heading, ""] + lines[:first] + ([""] if first == 2 else []) + [""]
        rows += [heading, ""] + second + ([""] if len(second) == 2 else []) + [""]
    return "".join(r + "\r\n" for r in rows)


if __name__ == "__main__":
    main()
