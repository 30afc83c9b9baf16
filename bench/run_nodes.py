#!/usr/bin/env python3
"""Board nodes that open, append and close the log for every entry while purges run back to
back: how many entries end up torn, misplaced or reordered.

  bench/run_nodes.py [--lorpurge build/lorpurge] [--rates 20,200,2000] [--seconds 6]

For each log (Download.txt, the caller log) and each rate, a fresh board (scripts/make_board.py)
gets NODES host writers of Download.txt, or the one node of the caller log, each writing numbered entries at RATE a second (one open with
O_APPEND, one write, one close per entry; every second entry, or call, old enough to go under
/TextDays:30 or /CallDays:1:30), while lorpurge purges the log again and again. Once the
writers stop, one more purge runs, and the log, the archives and whatever waits under an old
log's second name are read back:

  torn       pieces: a Download.txt line or a caller record that nobody wrote whole
  misplaced  Download.txt: a line in an archive that its date keeps, or in the log twice or
             never; caller log: a call whose records are not together, in order, in one file
             (a record of it in another call, in another file, or missing)
  reordered  entries of a node found after a later entry of the same node in the same file
  lost       entries found nowhere, or more than once

lorzip must sit beside lorpurge (it is the archiver a purge runs when PKZIP is not on PATH).
"""

import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OLD_DAYS = 40


def dates():
    today = datetime.date.today()
    old = today - datetime.timedelta(days=OLD_DAYS)
    return today, old


def text_entry(node, i):
    today, old = dates()
    when = (old if i % 2 else today).strftime("%m-%d-%Y")
    return ("D,NODE %d,%s,14:05,N%d-%06d.ZIP,Z,0,1877\r\n" % (node, when, node, i)).encode()


def record(text):
    return text[:62].ljust(62).encode("cp437") + b"\r\n"


SEPARATOR = record("*" * 62)


def call_records(node, j):
    today, old = dates()
    when = (old if j % 2 else today).strftime("%m-%d-%y")
    return [record("%s (12:32) (%d) NODE%d CALL%06d (G) JACKSON, TN" % (when, node, node, j)),
            record("      N%d C%06d Activity 1" % (node, j)),
            record("      N%d C%06d Activity 2" % (node, j)),
            SEPARATOR]


def writer(path, node, rate, seconds, kind, out):
    """Child: writes entries at rate a second for seconds; prints how many it wrote."""
    start = time.monotonic()
    n = 0
    entries = 0
    while time.monotonic() - start < seconds or (kind == "call" and n % 4):
        if kind == "text":
            data = text_entry(node, n)
        else:
            data = call_records(node, n // 4)[n % 4]
        fd = os.open(path, os.O_WRONLY | os.O_APPEND)
        os.write(fd, data)
        os.close(fd)
        n += 1
        entries += 1
        ahead = start + n / rate - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)
    out.write("%d\n" % n)
    out.close()


def purge(run_dir, env, command, lorpurge, name):
    with open(os.path.join(run_dir, name + ".out"), "wb") as out:
        return subprocess.run([lorpurge, command], cwd=run_dir, env=env, stdout=out,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).returncode


def archives(lor_dir, kind):
    found = []
    for name in sorted(os.listdir(lor_dir)):
        if re.fullmatch(r"\d{4}%s\.\d{3}" % ("TXT" if kind == "text" else "LOG"), name):
            with zipfile.ZipFile(os.path.join(lor_dir, name)) as z:
                for entry in z.namelist():
                    found.append((name, z.read(entry)))
    return found


def waiting(main_dir, log_name):
    """What old logs' second names hold beyond their carried bytes."""
    out = b""
    for name in os.listdir(main_dir):
        m = re.fullmatch(re.escape(log_name) + r"\.lorvant-old-[0-9-]+\+(\d+)", name)
        if m:
            with open(os.path.join(main_dir, name), "rb") as f:
                out += f.read()[int(m.group(1)):]
    return out


def pieces(data, kind):
    """The file's entries: lines (with CR LF) or records."""
    out = []
    at = 0
    while at < len(data):
        end = data.find(b"\r\n", at)
        if end < 0:
            out.append(data[at:])
            break
        out.append(data[at:end + 2])
        at = end + 2
    return out


def count_text(files, nodes, written):
    today, _ = dates()
    expected = {}
    for node in range(nodes):
        for i in range(written[node]):
            expected[text_entry(node, i)] = (node, i)
    seen = {}
    torn = misplaced = reordered = 0
    for where, data in files:
        last = {}
        for line in pieces(data, "text"):
            if b"NODE " not in line:
                continue  # the board's own lines
            if line not in expected:
                torn += 1
                continue
            node, i = expected[line]
            seen[line] = seen.get(line, 0) + 1
            if where != "log" and i % 2 == 0:
                misplaced += 1  # a recent line archived
            if i < last.get(node, -1):
                reordered += 1
            last[node] = max(last.get(node, -1), i)
    lost = sum(1 for line in expected if seen.get(line, 0) != 1)
    return torn, misplaced, reordered, lost


def count_calls(files, nodes, written):
    expected = {}
    for node in range(nodes):
        for n in range(written[node]):
            rec = call_records(node, n // 4)[n % 4]
            if rec != SEPARATOR:
                expected[rec] = (node, n)
    seen = {}
    torn = reordered = 0
    places = {}  # (node, call) -> [(file, index)]
    for fi, (where, data) in enumerate(files):
        last = {}
        recs = pieces(data, "call")
        for ri, rec in enumerate(recs):
            if len(rec) != 64 or not rec.endswith(b"\r\n"):
                torn += 1
                continue
            if rec not in expected:
                continue  # the board's own records and the separators
            node, n = expected[rec]
            seen[rec] = seen.get(rec, 0) + 1
            places.setdefault((node, n // 4), []).append((fi, ri, n % 4, recs))
            if n < last.get(node, -1):
                reordered += 1
            last[node] = max(last.get(node, -1), n)
    misplaced = 0
    for node in range(nodes):
        for call in range((written[node] + 3) // 4):
            got = sorted(places.get((node, call), []), key=lambda p: (p[0], p[1]))
            ok = len(got) == 3 and len({p[0] for p in got}) == 1 and \
                [p[2] for p in got] == [0, 1, 2] and got[2][1] == got[0][1] + 2 and \
                got[0][1] + 3 < len(got[0][3]) and got[0][3][got[0][1] + 3] == SEPARATOR
            # The call the node was writing when it stopped is whole too (the writer ends
            # each call it started).
            misplaced += not ok
    lost = sum(1 for rec in expected if seen.get(rec, 0) != 1)
    return torn, misplaced, reordered, lost


def run_case(args, kind, rate):
    run_dir = tempfile.mkdtemp(prefix="lorvant-nodes-")
    subprocess.run([sys.executable, os.path.join(TOP, "scripts", "make_board.py"), run_dir,
                    "--downloads", str(args.lines), "--calls", str(args.calls), "--span", "61"],
                   check=True)
    lor = os.path.join(run_dir, "LORVANT")
    os.makedirs(lor)
    for name in os.listdir(os.path.join(TOP, "install", "sample")):
        shutil.copy(os.path.join(TOP, "install", "sample", name), lor)
    env = {"LORVANT": lor, "LORVANT_DRIVES": "C=" + os.path.join(run_dir, "C"),
           "PATH": "/usr/bin:/bin", "HOME": run_dir}
    main_dir = os.path.join(run_dir, "C", "PCB", "MAIN")
    log_name = "DOWNLOAD.TXT" if kind == "text" else "CALLER1"
    log = os.path.join(main_dir, log_name)
    command = "/TextDays:30" if kind == "text" else "/CallDays:1:30"
    # Nodes share Download.txt; each writes a caller log of its own.
    writers = args.nodes if kind == "text" else 1
    children = []
    for node in range(writers):
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            writer(log, node + 1, rate, args.seconds, kind, os.fdopen(w, "w"))
            os._exit(0)
        os.close(w)
        children.append((pid, os.fdopen(r)))
    runs, codes = 0, []
    start = time.monotonic()
    while time.monotonic() - start < args.seconds:
        codes.append(purge(run_dir, env, command, args.lorpurge, "run-%d" % runs))
        runs += 1
    written = []
    for pid, pipe in children:
        written.append(int(pipe.read() or 0))
        os.waitpid(pid, 0)
    written = [0] + written  # nodes are numbered from 1
    codes.append(purge(run_dir, env, command, args.lorpurge, "last"))
    files = [("log", open(log, "rb").read())]
    files += archives(lor, kind)
    files.append(("waiting", waiting(main_dir, log_name)))
    nodes = writers + 1
    counted = (count_text if kind == "text" else count_calls)(files, nodes, written)
    if not args.keep:
        shutil.rmtree(run_dir)
    else:
        print("  kept", run_dir)
    return runs, codes, sum(written), counted


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lorpurge", default=os.path.join(TOP, "build", "lorpurge"))
    parser.add_argument("--rates", default="20,200,2000")
    parser.add_argument("--seconds", type=float, default=6)
    parser.add_argument("--nodes", type=int, default=2,
                        help="writers of Download.txt (default 2); the caller log has one")
    parser.add_argument("--lines", type=int, default=50000)
    parser.add_argument("--calls", type=int, default=8000)
    parser.add_argument("--logs", default="text,call")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    args.lorpurge = os.path.abspath(args.lorpurge)
    print("%-12s %6s %6s %9s %6s %10s %10s %6s  %s" % (
        "log", "rate/s", "purges", "entries", "torn", "misplaced", "reordered", "lost", "exits"))
    for kind in args.logs.split(","):
        for rate in (int(r) for r in args.rates.split(",")):
            runs, codes, entries, (torn, misplaced, reordered, lost) = run_case(args, kind, rate)
            exits = ",".join(sorted({str(c) for c in codes}))
            print("%-12s %6d %6d %9d %6d %10d %10d %6d  %s" % (
                "Download.txt" if kind == "text" else "caller log", rate, runs, entries, torn,
                misplaced, reordered, lost, exits), flush=True)


if __name__ == "__main__":
    main()
