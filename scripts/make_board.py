#!/usr/bin/env python3
"""Writes a sample board tree for the demo and the benchmarks.

DIR/C is the board's drive C: (map it with LORVANT_DRIVES=C=DIR/C):
  C/PCB/PCBOARD.DAT       the board's configuration (caller log, Download.txt, node 1)
  C/PCB/MAIN/DOWNLOAD.TXT one comma-separated line per transfer, CR LF
  C/PCB/MAIN/CALLER1      64-byte records in call blocks closed by 62 asterisks

Dates spread over the year before --today (or the --span days up to it), so a purge by days
has work to do.
"""

import argparse
import datetime
import os
import random

USERS = ["JOHN DOE", "SYSOP", "RAY COOK", "MARY SMITH", "TOM JONES", "ANN LEE",
         "BOB WHITE", "SUE BROWN", "JIM GREEN", "KIM BLACK"]
FILES = ["SHOWFR11.ZIP", "PKZ204G.EXE", "DOOM19S.ZIP", "QEDIT.ZIP", "TELIX.ZIP",
         "ARJ241.EXE", "LIST90.ZIP", "4DOS50.ZIP"]
CITIES = ["JACKSON, TN", "AUSTIN, TX", "SALEM, OR", "DOVER, DE", "BOISE, ID"]


def pcboard_dat(lines=349):
    """Line 30: caller log, line 46: Download.txt, line 90: network on, line 91: node 1."""
    text = ["0"] * lines
    text[0] = "*** PCBoard Version 15.0 data file ***"
    text[29] = "C:\\PCB\\MAIN\\CALLER"
    text[45] = "C:\\PCB\\MAIN\\DOWNLOAD.TXT"
    text[89] = "-1"
    text[90] = "1"
    return "".join(line + "\r\n" for line in text).encode("ascii")


def record(text):
    return text[:62].ljust(62).encode("cp437") + b"\r\n"


def day_before(today, rng, span):
    return today - datetime.timedelta(days=rng.randrange(0, span))


def write_downloads(path, count, today, rng, span):
    with open(path, "wb", buffering=1 << 20) as out:
        for _ in range(count):
            when = day_before(today, rng, span)
            line = "%s,%s,%s,%02d:%02d,%s,Z,0,%d\r\n" % (
                rng.choice("DDDU"), rng.choice(USERS), when.strftime("%m-%d-%Y"),
                rng.randrange(24), rng.randrange(60), rng.choice(FILES),
                rng.randrange(900, 3500))
            out.write(line.encode("ascii"))


def call_block(when, rng):
    user = rng.choice(USERS)
    hh, mm = rng.randrange(23), rng.randrange(60)
    date = when.strftime("%m-%d-%y")
    block = [
        "%s (%02d:%02d) (1) %s (14400E) (G) %s" % (date, hh, mm, user, rng.choice(CITIES)),
        "      => CONNECT 14400/ARQ/V32/LAPM/V42BIS",
        "      Caller Number: %d" % rng.randrange(1, 999999),
        "      Main (0) Conference Joined",
        "      (D) %s  Completed using Z (B)  T/E=1  CPS=1877" % rng.choice(FILES),
        "%s (%02d:%02d) (1) %s Off Normally" % (date, hh, min(mm + 9, 59), user),
        "*" * 62,
    ]
    return b"".join(record(line) for line in block)


def write_calls(path, count, today, rng, span):
    with open(path, "wb", buffering=1 << 20) as out:
        out.write(record("*" * 62))
        for _ in range(count):
            out.write(call_block(day_before(today, rng, span), rng))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dir")
    parser.add_argument("--today", default=datetime.date.today().strftime("%m-%d-%Y"),
                        help="MM-DD-YYYY (default: today)")
    parser.add_argument("--downloads", type=int, default=60)
    parser.add_argument("--calls", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1221)
    parser.add_argument("--span", type=int, default=365,
                        help="the dates lie in this many days up to today (default 365)")
    args = parser.parse_args()

    today = datetime.datetime.strptime(args.today, "%m-%d-%Y").date()
    rng = random.Random(args.seed)
    main_dir = os.path.join(args.dir, "C", "PCB", "MAIN")
    os.makedirs(main_dir, exist_ok=True)
    with open(os.path.join(args.dir, "C", "PCB", "PCBOARD.DAT"), "wb") as out:
        out.write(pcboard_dat())
    write_downloads(os.path.join(main_dir, "DOWNLOAD.TXT"), args.downloads, today, rng, args.span)
    write_calls(os.path.join(main_dir, "CALLER1"), args.calls, today, rng, args.span)


if __name__ == "__main__":
    main()
