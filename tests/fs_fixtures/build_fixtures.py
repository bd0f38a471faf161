#!/usr/bin/python3
"""Builds disk images that hold TR-DOS disks as files of real file systems.

    build_fixtures.py --corpus DIR [--scl-corpus DIR] --out DIR KIND...

KIND is one or more of: card hdf partitioned e01 aff vmdk vhd split ext4 ntfs
exfat iso (or "all"). Each fixture is made in --out with the system's own tools
(mkfs.vfat, mtools, sfdisk, sgdisk, ewfacquire, affconvert, qemu-img, split,
mkfs.ext4, mkntfs, ntfscp, mkfs.exfat with exfat-fuse on a loop device,
genisoimage) from the TR-DOS disks of --corpus (every .trd file whose name
does not start with "neg_").

For every KIND, OUT/KIND.tsv lists what the fixtures of that kind must give
back, one line per disk, tab-separated, after a header line that starts with
'#':

    fixture          the file to scan, relative to OUT
    path             the disk's path inside its file system, '/'-separated,
                     no leading slash, as stored (long names)
    state            allocated or deleted
    shape            whole, or cut (stored only up to its last used sector)
    layout           contiguous or fragmented, as the builder saw the clusters
                     on FAT; unchecked where it did not look
    fragments        the number of cluster runs the file had on FAT, else -
    reassembled      yes for a deleted file whose clusters lie between live
                     files' clusters (read on through the free clusters)
    stored           the file's length in its file system
    sha256           SHA-256 of the bytes a correct recovery writes: the
                     stored bytes, zero-padded to 655,360
    original_sha256  SHA-256 of the disk's full original bytes, zero-padded
                     to 655,360 (the corpus file is one sector short at most)
    corpus           the corpus file the disk came from

With --scl-corpus, the card (and so every fixture made from it) also holds
SCL archives, and OUT/card.scl.tsv lists them in the same way: fixture, path,
state, shape (whole, or cut to its first 5,000 bytes), layout, stored, and
sha256 of the stored bytes, which a correct recovery writes as they are, and
the corpus file.

A kind whose tools are missing is skipped: its OUT/KIND.tsv holds the header
and one line "skipped<TAB>REASON", the reason also goes to standard error, and
the other kinds are still built. Exit status: 0 when something was built, 77
when every KIND was skipped, 1 on a failure (a tool failed, or a fixture did
not come out as planned: fragmentation that did not happen, a deleted file
whose clusters were taken), 2 for a usage error.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

TRD_SIZE = 655_360
SECTOR = 512
MIB = 1024 * 1024
KINDS = ["card", "hdf", "partitioned", "e01", "aff", "vmdk", "vhd", "split", "ext4", "ntfs",
         "exfat", "iso"]
COLUMNS = ["fixture", "path", "state", "shape", "layout", "fragments", "reassembled",
           "stored", "sha256", "original_sha256", "corpus"]

# The card: FAT32 with 512-byte clusters, so that 48 MiB are enough clusters
# for FAT32 and a disk spans over a thousand of them.
CARD_SIZE = 48 * MIB
CARD_CLUSTER_SECTORS = 1
# Filler files that are written after the first disks; every other one is
# deleted again, leaving holes of these sizes (in clusters). Some holes are
# shorter than a disk's catalogue and information sector (2,304 bytes), so
# some fragmented disks do not even start with something a byte-stream scan
# recognises.
FILLER_CLUSTERS = [5, 17, 8, 24, 3, 12, 9, 20]
FILLER_BYTES = 12 * MIB

# What goes on the card, in the order it is written. "first": before the
# fillers (contiguous); "holes": after the fillers, into the holes they leave.
# Deleted files are deleted after everything was written, so that nothing
# takes their clusters; they have long mixed-case names, which their
# long-name entries keep.
CARD_DISKS = [
    # corpus file, path, shape, when, deleted
    ("ue_eyeache.trd", "ZXCARD/GAMES/EYEACHE.TRD", "whole", "first", False),
    ("zxevo_badapple.trd", "ZXCARD/DEMOS/BADAPPLE.TRD", "whole", "first", False),
    ("ip_oberon5_short.trd", "ZXCARD/MAGS/OBERON5.TRD", "whole", "first", False),
    ("ip_sp23_full160.trd", "ZXCARD/MAGS/SP23.TRD", "whole", "first", False),
    ("gmx_sample_empty.trd", "ZXCARD/WORK/Sample Empty.trd", "whole", "first", False),
    ("rcl_grongift25.trd", "ZXCARD/DEMOS/GRONGI25.TRD", "cut", "first", False),
    ("zxevo_yo.trd", "ZXCARD/DEMOS/YO.TRD", "cut", "first", False),
    ("ue_ts_my.trd", "ZXCARD/MUSIC/TS_MY.TRD", "cut", "first", False),
    ("zxevo_umt23.trd", "ZXCARD/WORK/UMT23.TRD", "cut", "first", False),
    ("nh_touhou.trd", "ZXCARD/GAMES/Touhou Zero.trd", "whole", "first", True),
    ("oisee_theend_blanklabel.trd", "ZXCARD/DEMOS/The End Demo.trd", "cut", "first", True),
    ("zxtune_tiden.trd", "ZXCARD/MUSIC/TIDEN.TRD", "whole", "holes", False),
    ("ip_insty09_hash.trd", "ZXCARD/DEMOS/INSTY09.TRD", "whole", "holes", False),
    ("zxevo_migrator.trd", "ZXCARD/WORK/MIGRATOR.TRD", "cut", "holes", False),
    ("ip_mydisk05_117f.trd", "ZXCARD/WORK/MYDISK05.TRD", "cut", "holes", False),
    ("zxtune_chimoran.trd", "ZXCARD/MUSIC/Chimoran Music.trd", "whole", "holes", True),
    ("ip_enl97_quote.trd", "ZXCARD/DEMOS/Enlight 97 Demo.trd", "cut", "holes", True),
    ("zxevo_256c5_del1.trd", "ZXCARD/GAMES/SlideShow 256c.trd", "whole", "holes", True),
]
# SCL archives on the card, when --scl-corpus names their folder: one written
# with the first disks, one cut short, one deleted, and one written last into
# the holes the fillers leave, so that it is fragmented.
CARD_ARCHIVES = [
    # corpus file, path, shape, when, deleted
    ("ip_winboot.scl", "ZXCARD/SCL/WINBOOT.SCL", "whole", "first", False),
    ("zxevo_font_keyboard.scl", "ZXCARD/SCL/FONTKEY.SCL", "cut", "first", False),
    ("zxevo_sprites.scl", "ZXCARD/SCL/Sprites Gone.scl", "whole", "first", True),
    ("zxevo_slideshow.scl", "ZXCARD/SCL/SLIDESHW.SCL", "whole", "holes", False),
]
# Bytes of an archive that a cut-short one keeps: its headers and part of its
# files.
ARCHIVE_CUT = 5_000
ARCHIVE_COLUMNS = ["fixture", "path", "state", "shape", "layout", "stored", "sha256", "corpus"]

# The other file systems hold disks the card does not, so that no disk is a
# repeat of another in the same fixture.
FAT12_DISKS = [("ip_dejavu03_hibyte.trd", "ZX/Deja Vu 03.trd", "whole"),
               ("solo_lib1_nofiles.trd", "ZX/LIB1.TRD", "cut")]
FAT16_DISKS = [("gmx_p4.trd", "DISKS/P4.TRD", "whole")]
EXT4_DISKS = [("ue_zxformat8.trd", "disks/ZX-Format 8.trd", "whole"),
              ("ip_mydisk32_zerolabel.trd", "disks/mydisk32.trd", "cut")]
NTFS_DISKS = [("ip_advent7_slash.trd", "ADVENT7.TRD", "whole"),
              ("ip_mydisk16_del1.trd", "Mydisk 16.trd", "cut")]
# exFAT: the last disk is written after fillers every other one of which was
# deleted again, into the holes they leave.
EXFAT_DISKS = [("zxtune_tiden.trd", "DISKS/Tiden Music.trd", "whole"),
               ("rcl_grongift25.trd", "DISKS/GRONGI25.TRD", "cut"),
               ("ip_insty09_hash.trd", "Insty 09.trd", "whole")]
ISO_DISKS = [("zxevo_badapple.trd", "DEMOS/Bad Apple.trd", "whole"),
             ("zxevo_yo.trd", "DEMOS/YO.TRD", "cut")]


class Skip(Exception):
    """A kind cannot be built here; the message says why."""


class Failure(Exception):
    """A fixture did not come out as planned."""


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def padded(data):
    return data + bytes(TRD_SIZE - len(data))


def used_length(disk):
    """The bytes up to the disk's first free sector (disk-information sector:
    first free sector at 2273, first free track at 2274)."""
    return (disk[2274] * 16 + disk[2273]) * 256


def find_tool(name):
    """The tool's path; the sbin folders count even when PATH lacks them."""
    path = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    found = shutil.which(name, path=path)
    if found is None:
        raise Skip(f"{name} is not installed")
    return found


def run(*arguments, stdin=None):
    command = [find_tool(arguments[0])] + [str(a) for a in arguments[1:]]
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", LC_ALL="C")
    done = subprocess.run(command, input=stdin, capture_output=True, env=env)
    if done.returncode != 0:
        raise Failure(f"{' '.join(command)} failed ({done.returncode}): "
                      f"{done.stderr.decode(errors='replace').strip()}")
    return done.stdout.decode(errors="replace")


def need(*tools):
    for tool in tools:
        find_tool(tool)


class Corpus:
    def __init__(self, folder):
        self.folder = folder

    def disk(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def stored(self, name, shape):
        """The bytes a file system keeps of the disk: all of them, or only up
        to its last used sector."""
        disk = self.disk(name)
        if shape == "whole":
            return disk
        used = used_length(disk)
        if not 4096 <= used < len(disk):
            raise Failure(f"{name}: used length {used} cannot be cut short")
        return disk[:used]


class Archives:
    """The SCL archives of --scl-corpus, or none when it is not given."""

    def __init__(self, folder):
        self.folder = folder

    def present(self):
        return self.folder is not None and all(
            os.path.isfile(os.path.join(self.folder, name)) for name, *_ in CARD_ARCHIVES)

    def stored(self, name, shape):
        with open(os.path.join(self.folder, name), "rb") as f:
            data = f.read()
        return data if shape == "whole" else data[:ARCHIVE_CUT]


class ArchiveRow:
    """One archive a fixture must give back: its stored bytes, as they are
    (the corpus archives on the card all end in their sum)."""

    def __init__(self, archives, name, path, shape, state, layout):
        self.name, self.path, self.shape, self.state, self.layout = name, path, shape, state, layout
        self.data = archives.stored(name, shape)

    def line(self, fixture):
        return "\t".join([fixture, self.path, self.state, self.shape, self.layout,
                          str(len(self.data)), sha256(self.data), self.name])


class Row:
    """One disk a fixture must give back."""

    def __init__(self, corpus, name, path, shape, state="allocated", layout="unchecked",
                 fragments=None, reassembled=False):
        self.name = name
        self.path = path
        self.shape = shape
        self.state = state
        self.layout = layout
        self.fragments = fragments
        self.reassembled = reassembled
        full = corpus.disk(name)
        self.data = corpus.stored(name, shape)
        self.original = padded(full)

    def line(self, fixture):
        values = [fixture, self.path, self.state, self.shape, self.layout,
                  "-" if self.fragments is None else str(self.fragments),
                  "yes" if self.reassembled else "no", str(len(self.data)),
                  sha256(padded(self.data)), sha256(self.original), self.name]
        return "\t".join(values)


# --- FAT ------------------------------------------------------------------

def write_files(folder, named_bytes):
    """Writes each (name, bytes) into `folder`; returns the paths."""
    paths = []
    for name, data in named_bytes:
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def mtools_dirs(image, paths):
    """Makes every folder the paths need, parents first."""
    made = set()
    for path in paths:
        parts = path.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            folder = "/".join(parts[:i])
            if folder not in made:
                run("mmd", "-i", image, "::/" + folder)
                made.add(folder)


def cluster_runs(image, path):
    """The file's clusters as (first, last) runs, from mshowfat."""
    text = run("mshowfat", "-i", image, "::/" + path)
    runs = [(int(a), int(b or a)) for a, b in re.findall(r"<(\d+)(?:-(\d+))?>", text)]
    if not runs:
        raise Failure(f"mshowfat gave no clusters for {path}: {text!r}")
    return runs


class Fat32:
    """The few FAT32 fields the builder reads and writes itself."""

    def __init__(self, image):
        self.image = image
        with open(image, "rb") as f:
            boot = f.read(SECTOR)
        self.reserved = struct.unpack_from("<H", boot, 14)[0]
        self.fat_sectors = struct.unpack_from("<I", boot, 36)[0]
        self.fsinfo = struct.unpack_from("<H", boot, 48)[0]
        self.backup = struct.unpack_from("<H", boot, 50)[0]

    def forget_next_free(self):
        """Sets the FSInfo sector's free count and next-free hint (offsets 488
        and 492), and its backup's, to "unknown", so that the next file goes
        into the first free clusters: the holes."""
        with open(self.image, "r+b") as f:
            for sector in (self.fsinfo, self.backup + self.fsinfo):
                f.seek(sector * SECTOR + 488)
                f.write(struct.pack("<II", 0xFFFFFFFF, 0xFFFFFFFF))

    def fat(self):
        with open(self.image, "rb") as f:
            f.seek(self.reserved * SECTOR)
            table = f.read(self.fat_sectors * SECTOR)
        return struct.unpack(f"<{len(table) // 4}I", table)


def filler(number, clusters):
    """A filler file's bytes: text that no scan takes for a disk."""
    size = clusters * CARD_CLUSTER_SECTORS * SECTOR
    line = f"filler {number:05d} ".encode()
    return (line * (size // len(line) + 1))[:size]


def make_card(corpus, work, archives, archive_rows):
    """The FAT32 card; returns its path and its rows. With archives present,
    adds them and their rows to `archive_rows`."""
    need("mkfs.vfat", "mmd", "mcopy", "mdel", "mshowfat")
    image = os.path.join(work, "card.img")
    with open(image, "wb") as f:
        f.truncate(CARD_SIZE)
    run("mkfs.vfat", "-F", "32", "-S", SECTOR, "-s", CARD_CLUSTER_SECTORS, "-n", "ZXCARD",
        "-i", "5A584344", image)
    with_archives = archives.present()
    scl = CARD_ARCHIVES if with_archives else []
    mtools_dirs(image, [path for _, path, *_ in CARD_DISKS + scl] + ["FILL/x"])
    sources = tempfile.mkdtemp(dir=work)
    runs = {}

    def copy(entries, stored=corpus.stored):
        for number, (name, path, shape, _, _) in enumerate(entries):
            [source] = write_files(sources, [(f"disk{number}", stored(name, shape))])
            run("mcopy", "-i", image, source, "::/" + path)
            runs[path] = cluster_runs(image, path)

    copy([d for d in CARD_DISKS if d[3] == "first"])
    copy([a for a in scl if a[3] == "first"], archives.stored)
    # Fillers, then every other one deleted: holes between live files.
    fillers, total, number = [], 0, 0
    while total < FILLER_BYTES:
        data = filler(number, FILLER_CLUSTERS[number % len(FILLER_CLUSTERS)])
        fillers.append((f"F{number:05d}.BIN", data))
        total += len(data)
        number += 1
    paths = write_files(sources, fillers)
    run("mcopy", "-i", image, *paths, "::/FILL/")
    run("mdel", "-i", image, *[f"::/FILL/{name}" for name, _ in fillers[1::2]])
    fat = Fat32(image)
    fat.forget_next_free()
    copy([d for d in CARD_DISKS if d[3] == "holes"])
    copy([a for a in scl if a[3] == "holes"], archives.stored)
    deleted = [path for _, path, _, _, gone in CARD_DISKS + scl if gone]
    run("mdel", "-i", image, *["::/" + path for path in deleted])
    shutil.rmtree(sources)

    table = fat.fat()
    rows = []
    for name, path, shape, when, gone in CARD_DISKS:
        file_runs = runs[path]
        fragmented = len(file_runs) > 1
        if fragmented != (when == "holes"):
            raise Failure(f"{path}: {len(file_runs)} cluster runs after writing it {when}")
        between = [c for (_, end), (start, _) in zip(file_runs, file_runs[1:])
                   for c in range(end + 1, start)]
        if gone:
            own = [c for first, last in file_runs for c in range(first, last + 1)]
            if any(table[c] != 0 for c in own):
                raise Failure(f"{path}: a cluster of the deleted file is in use")
            if any(table[c] == 0 for c in between):
                raise Failure(f"{path}: a free cluster between its runs was not its own")
        rows.append(Row(corpus, name, path, shape, "deleted" if gone else "allocated",
                        "fragmented" if fragmented else "contiguous", len(file_runs),
                        gone and fragmented))
    for name, path, shape, when, gone in scl:
        fragmented = len(runs[path]) > 1
        if fragmented != (when == "holes"):
            raise Failure(f"{path}: {len(runs[path])} cluster runs after writing it {when}")
        archive_rows.append(ArchiveRow(archives, name, path, shape,
                                       "deleted" if gone else "allocated",
                                       "fragmented" if fragmented else "contiguous"))
    return image, rows


def make_fat(corpus, work, name, fat_bits, size, cluster_sectors, disks):
    """A small FAT12 or FAT16 file system with the given disks."""
    need("mkfs.vfat", "mmd", "mcopy", "mshowfat")
    image = os.path.join(work, name)
    with open(image, "wb") as f:
        f.truncate(size)
    run("mkfs.vfat", "-F", fat_bits, "-S", SECTOR, "-s", cluster_sectors, image)
    mtools_dirs(image, [path for _, path, _ in disks])
    rows = []
    for number, (disk, path, shape) in enumerate(disks):
        [source] = write_files(work, [(f"{name}.{number}", corpus.stored(disk, shape))])
        run("mcopy", "-i", image, source, "::/" + path)
        os.remove(source)
        rows.append(Row(corpus, disk, path, shape, layout="contiguous",
                        fragments=len(cluster_runs(image, path))))
    return image, rows


# --- Containers -----------------------------------------------------------

def identify_block(sectors):
    """An ATA IDENTIFY DEVICE block for a disk of `sectors` sectors."""
    words = [0] * 256
    heads, per_track = 16, 63
    words[1] = min(sectors // (heads * per_track), 16383)
    words[3], words[6] = heads, per_track
    model = b"QUILLMOOR TEST CARD".ljust(40)
    for i in range(20):  # each word holds two characters, first one high
        words[27 + i] = model[2 * i] << 8 | model[2 * i + 1]
    words[49] = 1 << 9  # LBA supported
    words[60], words[61] = sectors & 0xFFFF, sectors >> 16
    return struct.pack("<256H", *words)


def hdf_header(revision, halved, data_offset, data_size):
    """An HDF header: "RS-IDE", 0x1A, revision, flags (bit 0: halved), the
    data offset as a 16-bit little-endian word, then the drive's IDENTIFY
    block from offset 22, cut or padded to the data offset."""
    head = b"RS-IDE\x1a" + bytes([revision, 1 if halved else 0]) + struct.pack("<H", data_offset)
    head = head.ljust(22, b"\0") + identify_block(data_size // SECTOR)
    return head[:data_offset].ljust(data_offset, b"\0")


def write_hdf(card, target, revision, halved):
    data_offset = 0x216 if revision == 0x11 else 0x80
    with open(card, "rb") as f:
        data = f.read()
    with open(target, "wb") as f:
        f.write(hdf_header(revision, halved, data_offset, len(data)))
        f.write(data)


def partition_starts(image):
    """Each partition's number and first byte, from sfdisk's reading."""
    table = json.loads(run("sfdisk", "--json", image))["partitiontable"]
    starts = {}
    for entry in table["partitions"]:
        number = int(re.search(r"(\d+)$", entry["node"]).group(1))
        starts[number] = entry["start"] * SECTOR
    return starts


def place(image, offset, source):
    with open(source, "rb") as f:
        data = f.read()
    with open(image, "r+b") as f:
        f.seek(offset)
        f.write(data)


def make_mbr_disk(corpus, card, card_rows, work):
    """A DOS partition table: primary 1 (FAT12), extended 2 with logical 5
    (FAT16) and logical 6 (the card)."""
    need("sfdisk")
    fat12, fat12_rows = make_fat(corpus, work, "fat12.img", 12, 4 * MIB, 4, FAT12_DISKS)
    fat16, fat16_rows = make_fat(corpus, work, "fat16.img", 16, 8 * MIB, 1, FAT16_DISKS)
    image = os.path.join(work, "mbr.img")
    with open(image, "wb") as f:
        f.truncate(64 * MIB)
    mib = MIB // SECTOR
    script = (f"label: dos\nunit: sectors\n"
              f"start={mib}, size={4 * mib}, type=1\n"
              f"start={5 * mib}, type=5\n"
              f"size={8 * mib}, type=6\n"
              f"size={CARD_SIZE // SECTOR}, type=c\n")
    run("sfdisk", "--quiet", image, stdin=script.encode())
    starts = partition_starts(image)
    place(image, starts[1], fat12)
    place(image, starts[5], fat16)
    place(image, starts[6], card)
    for path in (fat12, fat16):
        os.remove(path)
    return image, fat12_rows + fat16_rows + card_rows


def make_gpt_disk(card, work):
    """A GPT disk with a small empty first partition and the card second."""
    need("sgdisk", "sfdisk")
    image = os.path.join(work, "gpt.img")
    with open(image, "wb") as f:
        f.truncate(CARD_SIZE + 4 * MIB)
    run("sgdisk", "--clear", "-n", "1:2048:+2M", "-t", "1:8300", "-c", "1:spare",
        "-n", f"2:0:+{CARD_SIZE // MIB}M", "-t", "2:0700", "-c", "2:ZXCARD", image)
    place(image, partition_starts(image)[2], card)
    return image


# --- The kinds --------------------------------------------------------------

class Builder:
    """Builds each kind into `out`, making the card and the partitioned disks
    once however many kinds use them."""

    def __init__(self, corpus, out, archives):
        self.corpus = corpus
        self.out = out
        self.archives = archives
        self.archive_rows = []
        self.work = tempfile.mkdtemp(prefix=".work-", dir=out)
        self.made = {}

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def once(self, key, make):
        if key not in self.made:
            self.made[key] = make()
        return self.made[key]

    def card(self):
        return self.once("card", lambda: make_card(self.corpus, self.work, self.archives,
                                                   self.archive_rows))

    def mbr(self):
        return self.once("mbr", lambda: make_mbr_disk(self.corpus, *self.card(), self.work))

    def gpt(self):
        return self.once("gpt", lambda: (make_gpt_disk(self.card()[0], self.work),
                                         self.card()[1]))

    def output(self, name):
        return os.path.join(self.out, name)

    def copy(self, source, name, rows):
        shutil.copyfile(source, self.output(name))
        return (name, rows)

    def kind_card(self):
        image, rows = self.card()
        write_archive_manifest(self.out, "card", "card.img", self.archive_rows,
                               None if self.archives.present()
                               else "no SCL corpus given (--scl-corpus)")
        return [self.copy(image, "card.img", rows)]

    def kind_hdf(self):
        image, rows = self.card()
        fixtures = []
        for name, revision, halved in [("card-1.1.hdf", 0x11, False),
                                       ("card-1.0.hdf", 0x10, False),
                                       ("card-halved.hdf", 0x11, True)]:
            write_hdf(image, self.output(name), revision, halved)
            fixtures.append((name, rows))
        return fixtures

    def kind_partitioned(self):
        mbr, mbr_rows = self.mbr()
        gpt, gpt_rows = self.gpt()
        return [self.copy(mbr, "mbr.img", mbr_rows), self.copy(gpt, "gpt.img", gpt_rows)]

    def kind_e01(self):
        need("ewfacquire")
        mbr, rows = self.mbr()
        run("ewfacquire", "-u", "-q", "-c", "fast", "-f", "encase6", "-t",
            self.output("mbr"), mbr)
        return [("mbr.E01", rows)]

    def kind_aff(self):
        need("affconvert")
        image, rows = self.card()
        # affconvert takes a ".img" file for one of the formats it reads.
        raw = os.path.join(self.work, "card.raw")
        shutil.copyfile(image, raw)
        run("affconvert", "-q", "-o", self.output("card.aff"), raw)
        return [("card.aff", rows)]

    def kind_vmdk(self):
        need("qemu-img")
        image, rows = self.card()
        run("qemu-img", "convert", "-f", "raw", "-O", "vmdk", image, self.output("card.vmdk"))
        return [("card.vmdk", rows)]

    def kind_vhd(self):
        need("qemu-img")
        gpt, rows = self.gpt()
        run("qemu-img", "convert", "-f", "raw", "-O", "vpc", "-o", "force_size=on", gpt,
            self.output("gpt.vhd"))
        return [("gpt.vhd", rows)]

    def kind_split(self):
        need("split")
        image, rows = self.card()
        run("split", "-b", f"{20 * MIB}", "-d", "-a", "3", "--numeric-suffixes=1", image,
            self.output("card."))
        return [("card.001", rows)]

    def kind_ext4(self):
        need("mkfs.ext4")
        image, card_rows = self.card()
        tree = tempfile.mkdtemp(dir=self.work)
        os.mkdir(os.path.join(tree, "data"))
        os.mkdir(os.path.join(tree, "disks"))
        shutil.copyfile(image, os.path.join(tree, "data", "card.img"))
        rows = []
        for name, path, shape in EXT4_DISKS:
            write_files(tree, [(path, self.corpus.stored(name, shape))])
            rows.append(Row(self.corpus, name, path, shape))
        target = self.output("ext4.img")
        with open(target, "wb") as f:
            f.truncate(64 * MIB)
        run("mkfs.ext4", "-q", "-F", "-b", "4096", "-L", "ZXEXT", "-E", "root_owner=0:0",
            "-d", tree, target)
        shutil.rmtree(tree)
        return [("ext4.img", rows + card_rows)]

    def kind_ntfs(self):
        need("mkntfs", "ntfscp")
        target = self.output("ntfs.img")
        with open(target, "wb") as f:
            f.truncate(8 * MIB)
        run("mkntfs", "-F", "-Q", "-q", "-L", "ZXNTFS", target)
        rows = []
        for name, path, shape in NTFS_DISKS:
            [source] = write_files(self.work, [("ntfs-source", self.corpus.stored(name, shape))])
            run("ntfscp", target, source, path)
            rows.append(Row(self.corpus, name, path, shape))
        return [("ntfs.img", rows)]


    def kind_exfat(self):
        need("mkfs.exfat", "mount.exfat-fuse", "fusermount", "losetup")
        target = self.output("exfat.img")
        with open(target, "wb") as f:
            f.truncate(16 * MIB)
        run("mkfs.exfat", "-L", "ZXEXFAT", target)
        # exfat-fuse mounts block devices only.
        try:
            loop = run("losetup", "--find", "--show", target).strip()
        except Failure as failure:
            raise Skip(f"no loop device for the exFAT image ({failure})")
        mount = tempfile.mkdtemp(dir=self.work)
        try:
            try:
                run("mount.exfat-fuse", loop, mount)
            except Failure as failure:
                raise Skip(f"exfat-fuse cannot mount here ({failure})")
            try:
                rows = []
                for name, path, shape in EXFAT_DISKS[:-1]:
                    os.makedirs(os.path.dirname(os.path.join(mount, path)), exist_ok=True)
                    write_files(mount, [(path, self.corpus.stored(name, shape))])
                    rows.append(Row(self.corpus, name, path, shape))
                fillers = write_files(mount, [(f"filler{i}.txt", filler(i, 8 * clusters))
                                              for i, clusters in enumerate(FILLER_CLUSTERS)])
                for path in fillers[::2]:
                    os.remove(path)
                name, path, shape = EXFAT_DISKS[-1]
                write_files(mount, [(path, self.corpus.stored(name, shape))])
                rows.append(Row(self.corpus, name, path, shape))
            finally:
                run("fusermount", "-u", mount)
        finally:
            run("losetup", "--detach", loop)
        return [("exfat.img", rows)]

    def kind_iso(self):
        need("genisoimage")
        tree = tempfile.mkdtemp(dir=self.work)
        rows = []
        for name, path, shape in ISO_DISKS:
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            write_files(tree, [(path, self.corpus.stored(name, shape))])
            rows.append(Row(self.corpus, name, path, shape))
        run("genisoimage", "-quiet", "-R", "-J", "-V", "ZXISO", "-o", self.output("disks.iso"),
            tree)
        return [("disks.iso", rows)]


def write_manifest(out, kind, fixtures=None, reason=None):
    lines = ["#" + "\t".join(COLUMNS)]
    if reason is not None:
        lines.append(f"skipped\t{reason}")
    for fixture, rows in fixtures or []:
        lines += [row.line(fixture) for row in rows]
    with open(os.path.join(out, f"{kind}.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def write_archive_manifest(out, kind, fixture, rows, reason):
    """KIND.scl.tsv: the archives the fixture must give back, in the columns
    of ARCHIVE_COLUMNS; "skipped<TAB>REASON" when it holds none."""
    lines = ["#" + "\t".join(ARCHIVE_COLUMNS)]
    if reason is not None:
        lines.append(f"skipped\t{reason}")
    lines += [row.line(fixture) for row in rows]
    with open(os.path.join(out, f"{kind}.scl.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--corpus", required=True, help="folder of TR-DOS disks")
    parser.add_argument("--out", required=True, help="folder for the fixtures")
    parser.add_argument("--scl-corpus", help="folder of SCL archives to add to the card")
    parser.add_argument("kinds", nargs="+", metavar="KIND", choices=KINDS + ["all"])
    arguments = parser.parse_args()
    kinds = KINDS if "all" in arguments.kinds else list(dict.fromkeys(arguments.kinds))
    if not os.path.isdir(arguments.corpus):
        sys.stderr.write(f"no corpus folder at {arguments.corpus}\n")
        return 77
    os.makedirs(arguments.out, exist_ok=True)
    builder = Builder(Corpus(arguments.corpus), arguments.out, Archives(arguments.scl_corpus))
    skipped = 0
    try:
        for kind in kinds:
            try:
                write_manifest(arguments.out, kind, getattr(builder, "kind_" + kind)())
            except Skip as reason:
                sys.stderr.write(f"{kind}: skipped: {reason}\n")
                write_manifest(arguments.out, kind, reason=str(reason))
                skipped += 1
    except Failure as failure:
        sys.stderr.write(f"{failure}\n")
        return 1
    finally:
        builder.close()
    return 77 if skipped == len(kinds) else 0


if __name__ == "__main__":
    sys.exit(main())
