#!/usr/bin/env python3
"""Writes systems of n equations far larger than the reader's buffer, in
Windows text (CRLF line ends) with every notation and whitespace the reader
takes, each with one fault or none, and prints what the program must answer
on each.

Usage: large_system.py DIRECTORY N

The system has integer coefficients, a dominant diagonal and the integer
solution it is built from, so every unknown prints as that integer. Each
case is DIRECTORY/NAME.txt; printed, in UTF-8, one line per case: "NAME
solved X1 X2 ...", "NAME invalid ROW NUMBER TEXT" (TEXT the refused text as
the refusal shows it) or "NAME incomplete ROW" (both from 1).
"""
import random
import sys

SPACES = [" ", " ", " ", "  ", "\t", " \r ", "\r", "\v", "\f", " \t "]
LINE_ENDS = ["\r\n", "\r\n", " \r\n", "\r\n\r\n"]
# Blank lines after every equation make the file long enough to be read
# ahead with few numbers to make.
PADDING = (" " * 62 + "\r\n") * 48


def notation(value, rng):
    """The integer value in one of the notations that read as exactly it."""
    sign = "-" if value < 0 else ""
    digits = str(abs(value))
    form = rng.randrange(8)
    if form == 0:
        return sign + digits
    if form == 1:
        return (sign or "+") + digits
    if form == 2:
        return sign + digits + ".0000000000000000"
    if form == 3:
        return sign + digits + "000000e-6"
    if form == 4:
        return sign + "0." + digits + "e" + str(len(digits))
    if form == 5:
        return sign + "000000000000000" + digits
    if form == 6:
        return sign + digits + "E+0"
    return sign + digits + "0000000000000000000000e-22"


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    directory, n = sys.argv[1], int(sys.argv[2])
    rng = random.Random(20240611)
    solution = [rng.choice([v for v in range(-9, 10) if v != 0]) for _ in range(n)]
    # numbers[r][k] is the text of number k of equation r, and after[r][k]
    # the whitespace after it.
    numbers = []
    after = []
    for r in range(n):
        row = [rng.randint(-9, 9) for _ in range(n)]
        row[r] = 10 * n + rng.randint(0, 99)
        row.append(sum(a * x for a, x in zip(row, solution)))
        numbers.append([notation(value, rng) for value in row])
        after.append([rng.choice(SPACES) for _ in range(n)] + [rng.choice(LINE_ENDS) + PADDING])
    solved = " ".join(str(x) for x in solution)

    def write(name, changes=None, end=None):
        """The system with numbers replaced ({(row, number): text}, from 1),
        ending just before number end (row, number) if given."""
        changes = changes or {}
        # Blank lines before the count: the reader has taken CRs before
        # anything is read ahead.
        parts = ["\r\n \r\n", str(n), "\r\n"]
        for r in range(n):
            for k in range(n + 1):
                if end == (r + 1, k + 1):
                    break
                parts.append(changes.get((r + 1, k + 1), numbers[r][k]))
                parts.append(after[r][k])
            else:
                continue
            break
        with open("%s/%s.txt" % (directory, name), "wb") as f:
            f.write("".join(parts).encode("latin-1"))

    def digits_of(r, k):
        return numbers[r - 1][k - 1].lstrip("+-0.") or "0"

    write("solved")
    print("solved solved " + solved)
    deep = n * 7 // 10
    # A Ctrl+Z inside a number: the digits before it are a number, then the
    # input ends, with the equation short.
    write("ctrlZInNumber", {(deep, 5): "12\x1a34"})
    print("ctrlZInNumber incomplete %d" % deep)
    # A Ctrl+Z in the whitespace before a number, whole equations after it.
    write("ctrlZBeforeNumber", {(n // 2, n // 2): "\x1a" + numbers[n // 2 - 1][n // 2 - 1]})
    print("ctrlZBeforeNumber incomplete %d" % (n // 2))
    # A Ctrl+Z that the reader meets before anything is read ahead.
    write("ctrlZEarly", {(2, 3): "\x1a" + digits_of(2, 3)})
    print("ctrlZEarly incomplete 2")
    # A Ctrl+Z after the last number: the rest of the file is not input.
    write("ctrlZAfterAll", {(n, n + 1): numbers[n - 1][n] + " \x1a 1x"})
    print("ctrlZAfterAll solved " + solved)
    # Bytes that are not a number: GBK text, then a stray letter.
    write("gbkText", {(deep + 3, n): "\xb7\xbd\xb3\xcc"})
    print("gbkText invalid %d %d 方程" % (deep + 3, n))
    write("lastNumberInvalid", {(n, n + 1): "1x2"})
    print("lastNumberInvalid invalid %d %d 1x2" % (n, n + 1))
    # The file ends inside an equation.
    write("missingNumbers", end=(n * 19 // 20, 10))
    print("missingNumbers incomplete %d" % (n * 19 // 20))


main()
