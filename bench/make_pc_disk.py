#!/usr/bin/env python3
"""Writes an image of ordinary PC data, for timing quillmoor-scan on it.

    make_pc_disk.py OUTPUT [--size-mib 1024] [--from /usr]

The bytes are the files of this machine's own folder tree (--from, /usr by
default): programs, libraries, fonts, pictures, Python modules, and the
gzipped manuals and change logs a Linux system keeps by the thousand, with the
ZIP-based files (Java archives, Python wheels) it has. Each file starts at a
4 KiB boundary, as a file system lays files out, the gaps zero. The files
are taken in an order fixed by a hash of their paths, so that a sample
smaller than the tree mixes its kinds as a used disk does; the tree is read
again if it holds less than the size asked.
No TR-DOS disk is placed: what a scan costs on this is the price of its
searches on data that holds none.

The same tree gives the same bytes; another machine's tree gives other bytes
of the same kinds. Prints how many files it placed, and how many of their
first bytes are a gzip or ZIP signature.
"""
import argparse
import hashlib
import os
import sys

BLOCK = 4096


def files_under(top):
    paths = []
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                paths.append(path)
    return sorted(paths, key=lambda p: hashlib.sha1(p.encode(errors="surrogateescape")).digest())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--from", dest="top", default="/usr")
    args = parser.parse_args()
    size = args.size_mib << 20
    placed = gzip = zipped = 0
    paths = files_under(args.top)
    with open(args.output, "wb") as out:
        written = 0
        while written < size:
            before = written
            for path in paths:
                try:
                    with open(path, "rb") as f:
                        data = f.read(size - written)
                except OSError:
                    continue
                if not data:
                    continue
                out.write(data)
                written += len(data)
                placed += 1
                gzip += data.startswith(b"\x1f\x8b\x08")
                zipped += data.startswith(b"PK\x03\x04")
                pad = -written % BLOCK
                pad = min(pad, size - written)
                out.write(bytes(pad))
                written += pad
                if written >= size:
                    break
            if written == before:
                sys.exit(f"no readable files under {args.top}")
    print(f"{placed} files, {gzip} gzip, {zipped} ZIP-based, {size >> 20} MiB")


if __name__ == "__main__":
    main()
