#!/usr/bin/env python3
"""Writes a hard-disk image holding a FAT32 file system full of files, for timing quillmoor-scan.

    make_fs_disk.py OUTPUT [--size-mib 1024] [--files 20000] [--disks 100] [--seed S]

The file system (mkfs.vfat -F 32) fills the image. A tree of folders holds
ordinary files of mixed kinds and sizes (text, random bytes behind the
signature of a compressed or media format, as such files are, runs of zeros
behind a header, and a few large ones mixing all three) and TR-DOS disk
images as .trd files: valid 80-track double-sided disks with a few catalogue
entries each, some cut short after their last used sector. Files and disks fill
some 80-90 % of the file system.

Some disks are fragmented. The tree is built in a temporary folder and copied
with one `mcopy -s`, together with scratch files, each written right after an
ordinary file in its folder so that it lies between ordinary files whatever
order the host file system lists the folder in; the scratch files are then
deleted, and the remaining disks copied with the
file system's next-free-cluster hint cleared, so that mtools fills the holes
first and those disks lie in several runs of clusters.

The same seed, size and counts give the same files, with the same names,
contents and times (the volume id, label and mkfs times are fixed too).
What may vary: mcopy copies each folder in the order the host file system
lists it, and ext4 lists by a hash seeded per file system, so on another file
system the same files may lie at other clusters and in another order within
their folder. On one file system the image bytes are the same every time.

Needs mkfs.vfat (Debian package dosfstools) and mcopy, mdel, mdir and mshowfat
(mtools). Prints how many files and disks it placed, and how full the file
system is.
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import random
import zlib

from make_test_disk import TRD_SIZE, filler, trd_image

MIB = 1 << 20
SECTOR = 256
# Offsets in a TRD image: the first free sector and track on the disk.
FIRST_FREE_SECTOR = 2273
FIRST_FREE_TRACK = 2274
SECTORS_PER_TRACK = 16

# Boot sector and FSInfo sector of FAT32.
BYTES_PER_SECTOR = 11
SECTORS_PER_CLUSTER = 13
RESERVED_SECTORS = 14
FAT_COUNT = 16
TOTAL_SECTORS = 32
FAT_SECTORS = 36
FSINFO_SECTOR = 48
FSINFO_FREE_COUNT = 488
FSINFO_NEXT_FREE = 492
UNKNOWN = 0xFFFFFFFF

LABEL = "QUILLBENCH"
# File times: 2012-01-01 00:00 UTC and the ten years after it.
FIRST_TIME = 1_325_376_000
TIME_SPAN = 10 * 365 * 86_400

TOP_FOLDERS = ("Documents", "Photos", "Music", "Projects", "Downloads", "Backup",
               "Games", "Archive", "Work", "Software", "Mail", "Scans")
SUB_FOLDERS = ("2014", "2016", "2019", "old", "misc", "src", "drafts", "export",
               "holiday", "invoices", "zx", "spectrum", "tapes", "library", "build")
DISK_FOLDERS = 6
WORDS = (b"the of and to in is that for it as was with be by on not he this are or "
         b"his from at which but have an they you were her she there been one all "
         b"PRINT GOTO LOAD SAVE RANDOMIZE USR BORDER PAPER INK POKE PEEK CODE DATA "
         b"disk track sector catalogue tape loader screen 48K 128K Spectrum Beta").split()

# Each kind of ordinary file: its share, its extensions and how its bytes begin.
SIGNATURES = {
    "zip": b"PK\x03\x04\x14\x00\x00\x00\x08\x00",
    "jpg": b"\xff\xd8\xff\xe0\x00\x10JFIF\x00",
    "png": b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR",
    "gz": b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03",
    "mp3": b"ID3\x03\x00\x00\x00\x00\x00\x00",
    "7z": b"7z\xbc\xaf\x27\x1c\x00\x04",
    "exe": b"MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff",
    "so": b"\x7fELF\x02\x01\x01\x00",
    "pdf": b"%PDF-1.4\n",
    "db": b"SQLite format 3\x00",
    "img": b"",
    "dat": b"",
    "vhd": b"conectix",
}
KINDS = (  # (share, kind, extensions)
    (0.35, "text", ("txt", "log", "csv", "c", "h", "html", "md", "bas", "asm")),
    (0.40, "random", ("zip", "jpg", "png", "gz", "mp3", "7z", "pdf")),
    (0.15, "zeros", ("img", "dat", "db", "vhd")),
    (0.10, "binary", ("exe", "so", "dat")),
)
LARGE_EXTENSIONS = ("iso", "vdi", "tar", "bak")


def find_tool(name, package):
    """The path of `name`, also looking in the sbin folders a user's PATH may lack."""
    path = shutil.which(name, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    if path is None:
        sys.exit(f"make_fs_disk.py needs {name} (Debian package {package})")
    return path


def run(command):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


class Geometry:
    """Where the clusters of a FAT32 file system lie, read from its boot sector."""

    def __init__(self, image):
        with open(image, "rb") as f:
            boot = f.read(512)
        self.sector = struct.unpack_from("<H", boot, BYTES_PER_SECTOR)[0]
        self.cluster = boot[SECTORS_PER_CLUSTER] * self.sector
        reserved = struct.unpack_from("<H", boot, RESERVED_SECTORS)[0]
        total = struct.unpack_from("<I", boot, TOTAL_SECTORS)[0]
        fat = struct.unpack_from("<I", boot, FAT_SECTORS)[0]
        self.clusters = (total - reserved - boot[FAT_COUNT] * fat) // boot[SECTORS_PER_CLUSTER]
        self.fsinfo = struct.unpack_from("<H", boot, FSINFO_SECTOR)[0] * self.sector

    def rounded(self, size):
        """The bytes a file of `size` bytes takes, in whole clusters."""
        return -(-size // self.cluster) * self.cluster

    def read_fsinfo(self, image, offset):
        with open(image, "rb") as f:
            f.seek(self.fsinfo + offset)
            return struct.unpack("<I", f.read(4))[0]

    def forget_next_free(self, image):
        """Clears the next-free-cluster hint, so that mtools allocates from the
        first free cluster on and fills the holes deleted files left."""
        with open(image, "r+b") as f:
            f.seek(self.fsinfo + FSINFO_NEXT_FREE)
            f.write(struct.pack("<I", UNKNOWN))


def make_folders(rng, count):
    """`count` folder paths, up to three deep, each name unique in its parent."""
    folders = list(TOP_FOLDERS[:max(1, min(count, len(TOP_FOLDERS)))])
    while len(folders) < count:
        parent = rng.choice(folders)
        if parent.count("/") >= 2:
            continue
        folders.append(f"{parent}/{rng.choice(SUB_FOLDERS)}-{len(folders):03d}")
    return folders


def text_pool(rng, length):
    """Lines of words to cut text files from."""
    lines = []
    size = 0
    while size < length:
        line = b" ".join(rng.choice(WORDS) for _ in range(rng.randrange(4, 16))) + b"\n"
        lines.append(line)
        size += len(line)
    return b"".join(lines)


def random_bytes(rng, length):
    # randbytes takes at most 256 MiB at once.
    return b"".join(rng.randbytes(min(64 * MIB, length - done))
                    for done in range(0, length, 64 * MIB))


def ordinary_bytes(rng, kind, extension, size, text):
    """The contents of an ordinary file: its format's first bytes, then its body."""
    head = SIGNATURES.get(extension, b"")[:size]
    body = size - len(head)
    if kind == "text":
        start = rng.randrange(len(text))
        if start + body <= len(text):
            return head + text[start:start + body]
        return head + (text[start:] + text * (body // len(text) + 1))[:body]
    if kind == "random":
        return head + random_bytes(rng, body)
    if kind == "zeros":
        return head + bytes(body)
    # A program: code-like random bytes, tables of zeros, strings.
    parts = [head]
    while body > 0:
        part = min(body, rng.randrange(256, 16 * 1024))
        choice = rng.random()
        parts.append(rng.randbytes(part) if choice < 0.6 else bytes(part) if choice < 0.85
                     else text[:part].ljust(part, b"\0"))
        body -= part
    return b"".join(parts)


def pick_kind(rng):
    roll = rng.random()
    for share, kind, extensions in KINDS:
        if roll < share:
            return kind, rng.choice(extensions)
        roll -= share
    return KINDS[-1][1], rng.choice(KINDS[-1][2])


def shaped_sizes(rng, count, budget, geometry):
    """`count` sizes, spread log-uniformly from bytes to hundreds of KiB, some
    of them empty, scaled so that their clusters take about `budget` bytes."""
    weights = [0.0 if rng.random() < 0.005 else math.exp(rng.uniform(math.log(64), math.log(MIB)))
               for _ in range(count)]
    scale = budget / max(1.0, sum(weights))
    for _ in range(4):  # the clusters' slack changes the total; settle on a scale
        sizes = [int(w * scale) for w in weights]
        taken = sum(geometry.rounded(s) for s in sizes)
        scale *= max(0.0, budget - (taken - sum(sizes))) / max(1, sum(sizes))
    return [int(w * scale) for w in weights]


def plan_disks(rng, count, folders):
    """The disks: (path, bytes, fragmented), each in one of a few folders."""
    homes = rng.sample(folders, min(DISK_FOLDERS, len(folders)))
    disks = []
    for number in range(1, count + 1):
        image = trd_image(rng, number)
        if rng.random() < 0.25:
            # Cut short after its last used sector: the first free one.
            used = image[FIRST_FREE_TRACK] * SECTORS_PER_TRACK + image[FIRST_FREE_SECTOR]
            image = image[:used * SECTOR]
        name = f"{rng.choice(('game', 'demo', 'disk', 'work', 'mag'))}-{number:03d}.trd"
        disks.append((f"{rng.choice(homes)}/{name}", image, rng.random() < 0.4))
    return disks


def write_file(root, path, contents, when):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        for chunk in contents:
            f.write(chunk)
    os.utime(full, (when, when))


def stamp_folders(rng, root):
    """Gives every folder a fixed time, once nothing more is written into it."""
    for folder, _, _ in sorted(os.walk(root), reverse=True):
        if folder != root:
            when = FIRST_TIME + rng.randrange(TIME_SPAN)
            os.utime(folder, (when, when))


def mtools_paths(paths):
    """Paths inside the image, for mtools."""
    return [f"::/{path}" for path in paths]


def batches(items, size=256):
    for start in range(0, len(items), size):
        yield items[start:start + size]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--files", type=int, default=20000, help="ordinary files")
    parser.add_argument("--disks", type=int, default=100, help="TR-DOS disk images")
    parser.add_argument("--seed", type=int, default=20240611)
    args = parser.parse_args()

    mkfs = find_tool("mkfs.vfat", "dosfstools")
    mcopy, mdel, mdir, mshowfat = (find_tool(name, "mtools")
                                   for name in ("mcopy", "mdel", "mdir", "mshowfat"))

    # Separate streams, so that changing one part of the plan leaves the others alone.
    def stream(name):
        return random.Random(f"{args.seed}/{name}")

    with open(args.output, "wb") as out:
        out.truncate(args.size_mib * MIB)
    volume_id = f"{zlib.crc32(str(args.seed).encode()):08x}"
    run([mkfs, "-F", "32", "--invariant", "--mbr=n", "-i", volume_id, "-n", LABEL, args.output])
    geometry = Geometry(args.output)
    capacity = geometry.clusters * geometry.cluster

    layout = stream("layout")
    folders = make_folders(layout, max(4, args.files // 100))
    disks = plan_disks(stream("disks"), args.disks, folders)
    fragmented = [disk for disk in disks if disk[2]]
    fill = layout.uniform(0.82, 0.88)
    # Folders take a cluster or more each; an entry with its long name some 96 bytes.
    entries = geometry.rounded(96 * (args.files + args.disks) // len(folders)) * len(folders)
    budget = fill * capacity - entries - sum(geometry.rounded(len(d[1])) for d in disks)
    if budget < args.files * geometry.cluster:
        sys.exit(f"{args.size_mib} MiB is too small for {args.files} files and "
                 f"{args.disks} disks")
    large = max(1, args.files // 2000) if args.files else 0
    large_sizes = [int(budget * 0.3 / large * layout.uniform(0.6, 1.4)) for _ in range(large)]
    sizes = large_sizes + shaped_sizes(layout, args.files - large,
                                       budget - sum(geometry.rounded(s) for s in large_sizes),
                                       geometry)
    # Scratch files, deleted once copied, leave holes as big as the fragmented disks.
    scratch_budget = 1.1 * sum(len(d[1]) for d in fragmented)
    scratch_sizes = []
    while sum(scratch_sizes) < scratch_budget:
        scratch_sizes.append(geometry.rounded(layout.randrange(16 * 1024, 160 * 1024)))
    # Each written right after an ordinary file, in its folder: whichever order
    # the host file system lists a folder in, most lie between ordinary files.
    scratch_after = dict(zip(layout.sample(range(len(sizes)), min(len(sizes),
                                                                  len(scratch_sizes))),
                             scratch_sizes))

    contents = stream("contents")
    times = stream("times")
    text = text_pool(contents, MIB)
    with tempfile.TemporaryDirectory(prefix="quillmoor-fs-") as temp:
        first = os.path.join(temp, "first")
        later = os.path.join(temp, "later")
        for folder in folders:
            os.makedirs(os.path.join(first, folder))
        scratch = []
        for number, size in enumerate(sizes):
            folder = layout.choice(folders)
            if number < large:
                name = f"{folder}/backup-{number:02d}.{layout.choice(LARGE_EXTENSIONS)}"
                chunks = (filler(contents, min(4 * MIB, size - done))
                          for done in range(0, size, 4 * MIB))
            else:
                kind, extension = pick_kind(layout)
                name = f"{folder}/{kind}-{number:05d}.{extension}"
                chunks = (ordinary_bytes(contents, kind, extension, size, text),)
            write_file(first, name, chunks, FIRST_TIME + times.randrange(TIME_SPAN))
            if number in scratch_after:
                scratch.append(f"{folder}/scratch-{number:05d}.tmp")
                write_file(first, scratch[-1], (bytes(scratch_after[number]),), FIRST_TIME)
        for size in scratch_sizes[len(scratch_after):]:  # fewer ordinary files than holes
            scratch.append(f"{layout.choice(folders)}/scratch-{len(scratch):05d}-late.tmp")
            write_file(first, scratch[-1], (bytes(size),), FIRST_TIME)
        for path, image, late in disks:
            write_file(later if late else first, path, (image,),
                       FIRST_TIME + times.randrange(TIME_SPAN))
        stamp_folders(times, first)
        if os.path.isdir(later):
            stamp_folders(times, later)

        top = sorted(os.listdir(first))
        run([mcopy, "-s", "-m", "-Q", "-i", args.output, *(os.path.join(first, t) for t in top),
             "::/"])
        for batch in batches(scratch):
            run([mdel, "-i", args.output, *mtools_paths(batch)])
        geometry.forget_next_free(args.output)
        if os.path.isdir(later):
            run([mcopy, "-s", "-m", "-Q", "-i", args.output,
                 *(os.path.join(later, t) for t in sorted(os.listdir(later))), "::/"])

    # Count what the image holds, and the disks that lie in more than one run.
    listing = subprocess.run([mdir, "-/", "-b", "-i", args.output, "::/"], check=True,
                             capture_output=True, text=True).stdout.splitlines()
    files = [line for line in listing if not line.endswith("/")]
    placed_disks = [line for line in files if line.endswith(".trd")]
    runs = subprocess.run([mshowfat, "-i", args.output, *mtools_paths([
        d[0] for d in fragmented])], check=True, capture_output=True, text=True).stdout \
        if fragmented else ""
    in_pieces = sum(1 for line in runs.splitlines() if line.count("<") > 1)
    cut_short = sum(1 for d in disks if len(d[1]) < TRD_SIZE)
    free = geometry.read_fsinfo(args.output, FSINFO_FREE_COUNT)
    used = 100 * (geometry.clusters - free) / geometry.clusters
    print(f"placed {len(files) - len(placed_disks)} files and {len(placed_disks)} disks "
          f"({in_pieces} fragmented, {cut_short} cut short after their last used sector) "
          f"in {len(folders)} folders; {used:.1f} % of the file system in use, "
          f"{geometry.cluster}-byte clusters")
    return 0


if __name__ == "__main__":
    sys.exit(main())
