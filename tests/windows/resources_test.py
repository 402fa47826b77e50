#!/usr/bin/env python3
"""Reads the resources of nalvex.exe back with icoutils' wrestool and
icotool: the version resource must carry the product name, the version of
project(), a description and the licence's copyright line; the icon must be
the drawing in the tree, pixel for pixel, at 16, 32 and 48 pixels.

Usage: resources_test.py NALVEX_EXE VERSION DRAWING LICENSE
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

failures = []


def check(condition, message):
    print(("ok     " if condition else "FAILED ") + message)
    if not condition:
        failures.append(message)


def tool(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout


# --- The version resource -------------------------------------------------

def align(offset):
    return (offset + 3) & ~3


def version_node(data, at):
    """One node of the version tree: (key, value, children) and its end."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    position = align(key_end + 2)
    if text:
        # A string value: its length counts characters, its terminator too.
        raw = data[position:min(position + 2 * value_length, end)]
        value = raw.decode("utf-16-le").split("\0")[0]
        position += 2 * value_length
    else:
        value = data[position:position + value_length]
        position += value_length
    children = []
    position = align(position)
    while position < end:
        child, position = version_node(data, position)
        children.append(child)
        position = align(position)
    return (key, value, children), end


def check_version(exe, version, licence):
    data = tool("wrestool", "-x", "--raw", "--type=16", exe)
    check(len(data) > 0, "nalvex.exe has a version resource")
    if not data:
        return
    (key, fixed, children), _ = version_node(data, 0)
    check(key == "VS_VERSION_INFO", f"the version resource is a VS_VERSION_INFO ({key!r})")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed)
    check(signature == 0xFEEF04BD, "its fixed part has the signature of one")
    numbers = [int(part) for part in version.split(".")] + [0]
    expected = ((numbers[0] << 16 | numbers[1]), (numbers[2] << 16 | numbers[3]))
    check((file_ms, file_ls) == expected, f"the file version numbers are {version}.0")
    check((product_ms, product_ls) == expected, f"the product version numbers are {version}.0")

    strings = {}
    for name, _, tables in children:
        if name == "StringFileInfo":
            for _, _, entries in tables:
                strings.update((entry, value) for entry, value, _ in entries)
    with open(licence, encoding="utf-8") as text:
        copyright_line = next(line.strip() for line in text if line.startswith("Copyright "))
    expected_strings = {
        "ProductName": "Nalvex",
        "ProductVersion": version,
        "FileVersion": version,
        "LegalCopyright": copyright_line,
        "OriginalFilename": "nalvex.exe",
    }
    for name, value in expected_strings.items():
        check(strings.get(name) == value, f"{name} is {value!r} ({strings.get(name)!r})")
    description = strings.get("FileDescription", "")
    check(description.startswith("Nalvex") and "linear equations" in description,
          f"FileDescription says what the program is ({description!r})")


# --- The icon --------------------------------------------------------------

def read_drawing(path):
    colours = {".": (0, 0, 0, 0)}
    rows = []
    with open(path, encoding="ascii") as drawing:
        for line in drawing:
            line = line.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            if "=" in line:
                key, value = (part.strip() for part in line.split("=", 1))
                colours[key] = tuple(bytes.fromhex(value.ljust(8, "f")))
            else:
                rows.append([colours[c] for c in line])
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def read_png(path):
    """The pixels of an 8-bit RGBA PNG as rows of (r, g, b, a)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, compressed, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour_type, interlace) == (8, 6, 0), f"{path}: not 8-bit RGBA"
        elif kind == b"IDAT":
            compressed += body
        at += 12 + length
    raw = zlib.decompress(compressed)
    stride = 4 * width
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = previous[x]
            corner = previous[x - 4] if x >= 4 else 0
            line[x] = (line[x] + (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 0xFF
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        previous = line
    return rows


def check_icon(exe, drawing_path):
    listing = tool("wrestool", "-l", exe).decode()
    check("type=group_icon" in listing and "type=icon" in listing, "nalvex.exe has an icon")
    drawing = read_drawing(drawing_path)
    with tempfile.TemporaryDirectory() as work:
        tool("wrestool", "-x", "--type=14", "-o", work + "/", exe)
        icons = [name for name in os.listdir(work) if name.endswith(".ico")]
        check(len(icons) == 1, "its icon can be extracted as one .ico")
        if len(icons) != 1:
            return
        icon = os.path.join(work, icons[0])
        listing = tool("icotool", "-l", icon).decode().split()
        sizes = sorted(int(item.split("=")[1]) for item in listing if item.startswith("--width="))
        check(sizes == [16, 32, 48], f"the icon holds 16, 32 and 48 pixel images ({sizes})")
        check(listing.count("--bit-depth=32") == 3, "each of 32 bits with an alpha channel")
        tool("icotool", "-x", "-o", work, icon)
        images = sorted(name for name in os.listdir(work) if name.endswith(".png"))
        check(len(images) == 3, f"icotool reads the three images ({len(images)})")
        for name in images:
            pixels = read_png(os.path.join(work, name))
            scale = len(pixels) // len(drawing)
            expected = [[drawing[y // scale][x // scale] for x in range(len(pixels))] for y in range(len(pixels))]
            # A transparent pixel's colour does not show; only its alpha counts.
            def shown(rows):
                return [[p if p[3] else (0, 0, 0, 0) for p in row] for row in rows]
            check(shown(pixels) == shown(expected), f"the {len(pixels)} pixel image is the drawing, {scale} to a pixel")


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    exe, version, drawing, licence = sys.argv[1:]
    check_version(exe, version, licence)
    check_icon(exe, drawing)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
