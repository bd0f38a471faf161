#!/usr/bin/env python3
"""Times quillmoor-scan against cat over the same hard-disk image.

    compare_with_cat.py --scan BUILD/cli/quillmoor-scan [--image-kind raw|fs|pc]
                        [--size-mib 1024] [--files 20000] [--disks 100]
                        [--rounds 7] [--image PATH] [--check]
                        [--scan-arg ARG ...] [--dry-run-target X]

The image is one of three kinds. `raw` (the default) is a synthetic byte stream
from make_test_disk.py: random bytes, zeros and text with a TRD image every
32 MiB. `fs` is a FAT32 file system from make_fs_disk.py holding --files
ordinary files and --disks TR-DOS disk images, some of them fragmented. `pc`
is ordinary PC data from make_pc_disk.py: this machine's /usr, file after
file, gzipped manuals and ZIP-based files among them, and no disk. The
image is made unless it is there already, then read once so that it sits in
the page cache.

Each round runs `cat IMAGE > /dev/null`, `quillmoor-scan --dry-run IMAGE` and
`quillmoor-scan --output-dir TMP IMAGE` (the same scan, writing the images)
back to back, in an order that turns round from one round to the next, so that
whatever else the machine does falls on cat and the scans alike. For each
command it prints the median wall-clock and CPU time (user + system), the
median of its per-round ratios to cat's wall-clock and CPU time with their
range over the rounds, and the peak resident memory. The targets are checked
against the median per-round wall-clock ratio; on a busy machine the range
widens while the median holds.

Each --scan-arg is passed to both scans (--scan-arg=--layout --scan-arg=all
measures the four layouts; --scan-arg --raw works as well as --scan-arg=--raw).
With --check the exit status is 1 when a target is missed:
  raw: dry run at most 1.1 x cat, writing run at most 2.5 x cat,
       peak memory under 16 MiB;
  fs:  dry run at most 1.3 x cat, peak memory under 32 MiB (the writing run,
       which flushes each of its disks to stable storage, is shown only);
  pc:  dry run at most 1.2 x cat, peak memory under 32 MiB.
--dry-run-target replaces the dry run's target for either kind.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
TIME = "/usr/bin/time"  # Debian package "time"
NAMES = ("cat", "dry run", "writing")


@dataclass(frozen=True)
class Targets:
    dry_run: float
    writing: float | None  # None: shown, not checked
    memory_mib: int


TARGETS = {
    "raw": Targets(dry_run=1.1, writing=2.5, memory_mib=16),
    "fs": Targets(dry_run=1.3, writing=None, memory_mib=32),
    "pc": Targets(dry_run=1.2, writing=None, memory_mib=32),
}


def timed(command, capture=False):
    """Runs `command`; returns (wall seconds, CPU seconds, peak RSS in KiB, its output).

    It runs under GNU time, which reports the peak resident memory of the
    command alone (a child of this script would count the script's own memory
    from before the command started)."""
    with tempfile.NamedTemporaryFile("r") as rss_file:
        start = time.perf_counter()
        process = subprocess.Popen([TIME, "-f", "%M", "-o", rss_file.name, *command],
                                   stdout=subprocess.PIPE if capture else subprocess.DEVNULL)
        output = process.stdout.read() if capture else b""
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{command[0]} failed with status {os.waitstatus_to_exitcode(status)}")
        rss = int(rss_file.read().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, rss, output


def default_image(args):
    folder = os.path.join(tempfile.gettempdir(), "quillmoor-bench")
    if args.image_kind == "fs":
        return os.path.join(folder, f"fs-{args.size_mib}M-{args.files}f-{args.disks}d.img")
    if args.image_kind == "pc":
        return os.path.join(folder, f"pc-{args.size_mib}M.img")
    return os.path.join(folder, f"disk-{args.size_mib}M.img")


def make_image(path, args):
    if os.path.exists(path):
        return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    partial = path + ".part"
    print(f"making {path} ({args.size_mib} MiB, {args.image_kind}) ...", flush=True)
    if args.image_kind == "fs":
        command = ["make_fs_disk.py", partial, "--size-mib", str(args.size_mib),
                   "--files", str(args.files), "--disks", str(args.disks)]
    elif args.image_kind == "pc":
        command = ["make_pc_disk.py", partial, "--size-mib", str(args.size_mib)]
    else:
        command = ["make_test_disk.py", partial, "--size-mib", str(args.size_mib)]
    made = subprocess.run([sys.executable, os.path.join(HERE, command[0]), *command[1:]],
                          check=True, stdout=subprocess.PIPE, text=True)
    if args.image_kind in ("fs", "pc"):
        print(made.stdout.strip())
    os.replace(partial, path)


def joined_scan_args(argv):
    """Writes `--scan-arg X` as `--scan-arg=X`, so that X may begin with a dash
    (argparse would take `--scan-arg --raw` for two options)."""
    joined = []
    rest = iter(argv)
    for arg in rest:
        if arg == "--":
            joined += ["--", *rest]
        elif arg == "--scan-arg":
            value = next(rest, None)
            joined.append("--scan-arg" if value is None else f"--scan-arg={value}")
        else:
            joined.append(arg)
    return joined


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scan", required=True, help="the quillmoor-scan program")
    parser.add_argument("--image-kind", choices=sorted(TARGETS), default="raw",
                        help="raw: a synthetic byte stream (default); "
                             "fs: a FAT32 file system full of files; "
                             "pc: ordinary PC data (this machine's /usr)")
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--files", type=int, default=20000,
                        help="ordinary files in an fs image (default 20000)")
    parser.add_argument("--disks", type=int, default=100,
                        help="TR-DOS disk images in an fs image (default 100)")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--image", help="default: $TMPDIR/quillmoor-bench/disk-<size>M.img, "
                                        "or fs-<size>M-<files>f-<disks>d.img")
    parser.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    parser.add_argument("--scan-arg", action="append", default=[],
                        help="an argument for both scans, say --scan-arg=--layout --scan-arg=all")
    parser.add_argument("--dry-run-target", type=float,
                        help="the dry run's target, times cat (default "
                             + ", ".join(f"{kind} {t.dry_run}" for kind, t in TARGETS.items())
                             + ")")
    return parser.parse_args(joined_scan_args(argv))


def ratio(numerator, denominator):
    return numerator / denominator if denominator > 0 else float("nan")


def main():
    args = parse_args(sys.argv[1:])
    targets = TARGETS[args.image_kind]
    dry_run_target = args.dry_run_target if args.dry_run_target is not None \
        else targets.dry_run

    image = args.image or default_image(args)
    make_image(image, args)
    size = os.path.getsize(image)
    timed(["cat", image])  # into the page cache

    wall = {name: [] for name in NAMES}
    cpu = {name: [] for name in NAMES}
    wall_ratios = {name: [] for name in NAMES}
    cpu_ratios = {name: [] for name in NAMES}
    peak = {name: 0 for name in NAMES}
    reports = set()

    def run(name):
        if name == "cat":
            return timed(["cat", image])
        if name == "dry run":
            result = timed([args.scan, *args.scan_arg, "--dry-run", image], capture=True)
            reports.add(result[3].decode().splitlines()[-1])
            return result
        out = tempfile.mkdtemp(prefix="quillmoor-bench-out-")
        try:
            return timed([args.scan, *args.scan_arg, "--output-dir", out, image])
        finally:
            shutil.rmtree(out)

    for round_number in range(args.rounds):
        # cat, dry run, writing; then writing, dry run, cat; and so on.
        order = NAMES if round_number % 2 == 0 else NAMES[::-1]
        results = {name: run(name) for name in order}
        for name, (seconds, cpu_seconds, rss, _) in results.items():
            wall[name].append(seconds)
            cpu[name].append(cpu_seconds)
            peak[name] = max(peak[name], rss)
            wall_ratios[name].append(ratio(seconds, results["cat"][0]))
            cpu_ratios[name].append(ratio(cpu_seconds, results["cat"][1]))

    print(f"image: {image} ({args.image_kind}), {size / (1 << 20):.0f} MiB, {args.rounds} "
          f"paired rounds; scan reports: {', '.join(sorted(reports))}")
    print(f"{'command':<10}{'wall s':>9}{'MiB/s':>8}{'x cat':>7}{'range':>12}"
          f"{'CPU s':>9}{'x cat':>7}{'range':>12}{'peak RSS':>12}")
    missed = []
    for name, target in zip(NAMES, (None, dry_run_target, targets.writing)):
        median = statistics.median(wall[name])
        wall_ratio = statistics.median(wall_ratios[name])
        cpu_ratio = statistics.median(cpu_ratios[name])
        wall_range = f"{min(wall_ratios[name]):.2f}-{max(wall_ratios[name]):.2f}"
        cpu_range = f"{min(cpu_ratios[name]):.2f}-{max(cpu_ratios[name]):.2f}"
        print(f"{name:<10}{median:>9.3f}{size / (1 << 20) / median:>8.0f}{wall_ratio:>7.2f}"
              f"{wall_range:>12}{statistics.median(cpu[name]):>9.3f}{cpu_ratio:>7.2f}"
              f"{cpu_range:>12}{peak[name] / 1024:>8.1f} MiB")
        if target is not None and not wall_ratio <= target:
            missed.append(f"{name} takes {wall_ratio:.2f} x cat (target {target})")
        if name != "cat" and peak[name] >= targets.memory_mib * 1024:
            missed.append(f"{name} peaks at {peak[name] / 1024:.1f} MiB "
                          f"(target: under {targets.memory_mib})")
    print("x cat: the median of the per-round ratios to cat; range: their lowest and highest")
    for line in missed:
        print("missed:", line)
    return 1 if args.check and missed else 0


if __name__ == "__main__":
    sys.exit(main())
