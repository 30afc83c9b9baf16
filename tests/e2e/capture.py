#!/usr/bin/env python3
"""Turns the output of `tmux capture-pane -p -e -N` into one line per cell:

    ROW COL CODEPOINT FG BG BOLD BLINK

ROW and COL count from 1, CODEPOINT is decimal, FG and BG are colour numbers 0-255
(bright colours 8-15) or -1 for the terminal's own colour, BOLD and BLINK are 0 or 1.
Reads the capture from the file named as the first argument, or from standard input.
Cells of the terminal's line-drawing set (between SO and SI, as tmux gives them) come as
the Unicode characters they draw: "lqk" as "┌─┐".
"""
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;:]*)m")

# The VT100 line-drawing set: the letter a terminal is sent, the character it draws.
LINE_DRAWING = {
    "j": "\u2518", "k": "\u2510", "l": "\u250c", "m": "\u2514", "n": "\u253c",
    "q": "\u2500", "t": "\u251c", "u": "\u2524", "v": "\u2534", "w": "\u252c",
    "x": "\u2502", "a": "\u2592", "h": "\u2591", "0": "\u2588", "f": "\u00b0",
    "g": "\u00b1", "~": "\u00b7",
}


def apply(codes, state):
    """Applies the parameters of one SGR sequence to state [fg, bg, bold, blink]."""
    params = [int(p) if p else 0 for p in re.split(r"[;:]", codes)] if codes else [0]
    i = 0
    while i < len(params):
        p = params[i]
        if p == 0:
            state[:] = [-1, -1, 0, 0]
        elif p == 1:
            state[2] = 1
        elif p == 22:
            state[2] = 0
        elif p == 5:
            state[3] = 1
        elif p == 25:
            state[3] = 0
        elif 30 <= p <= 37 or 40 <= p <= 47:
            state[0 if p < 40 else 1] = p % 10
        elif 90 <= p <= 97 or 100 <= p <= 107:
            state[0 if p < 100 else 1] = p % 10 + 8
        elif p in (39, 49):
            state[0 if p == 39 else 1] = -1
        elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
            state[0 if p == 38 else 1] = params[i + 2]
            i += 2
        i += 1


def main():
    text = open(sys.argv[1], encoding="utf-8").read() if len(sys.argv) > 1 else sys.stdin.read()
    out = []
    state = [-1, -1, 0, 0]
    drawing = False  # like the colours, the character set carries over from row to row
    for row, line in enumerate(text.split("\n")[:-1], start=1):
        col, pos = 0, 0
        while pos < len(line):
            match = SGR.match(line, pos)
            if match:
                apply(match.group(1), state)
                pos = match.end()
                continue
            if line[pos] in "\x0e\x0f":
                drawing = line[pos] == "\x0e"
                pos += 1
                continue
            ch = LINE_DRAWING.get(line[pos], line[pos]) if drawing else line[pos]
            col += 1
            out.append("%d %d %d %d %d %d %d" % (row, col, ord(ch), *state))
            pos += 1
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
