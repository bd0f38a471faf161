#!/usr/bin/python3
"""Serves one read-only file whose reads fail with EIO where chosen.

    failing_file_fs.py [--cached] BACKING MOUNTPOINT NAME [START-END ...]

MOUNTPOINT/NAME holds the bytes of BACKING; a read that touches any byte of a
START-END range (file offsets, end exclusive) fails with EIO, as a disk's bad
sector does. Reads go straight to this process (direct_io), one request per
read the program makes, so that the failing bytes are exactly the ones chosen
and the kernel's page cache keeps nothing. With --cached, reads go through the
page cache as they do on a disk: a read fails for a whole page (or more) that
holds a failing byte, unless the program reads past the cache (O_DIRECT).
Runs in the foreground until unmounted. Exits with status 77 when fusepy is not installed.
"""
import errno
import os
import stat
import sys

try:
    import fusepy as fuse  # Debian's name for it
except ImportError:
    try:
        import fuse
    except ImportError:
        sys.stderr.write("python3-fusepy is not installed\n")
        sys.exit(77)


class FailingFile(fuse.Operations):
    def __init__(self, backing, name, bad):
        self.fd = os.open(backing, os.O_RDONLY)
        self.size = os.fstat(self.fd).st_size
        self.name = "/" + name
        self.bad = bad

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o555, "st_nlink": 2}
        if path == self.name:
            return {"st_mode": stat.S_IFREG | 0o444, "st_nlink": 1, "st_size": self.size}
        raise fuse.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", self.name[1:]]

    def open(self, path, flags):
        if path != self.name:
            raise fuse.FuseOSError(errno.ENOENT)
        return 0

    def read(self, path, size, offset, fh):
        end = offset + size
        for start, stop in self.bad:
            if start < end and offset < stop:
                raise fuse.FuseOSError(errno.EIO)
        return os.pread(self.fd, size, offset)


def main():
    arguments = sys.argv[1:]
    cached = arguments[0] == "--cached"
    if cached:
        arguments = arguments[1:]
    backing, mountpoint, name = arguments[:3]
    bad = [tuple(int(n) for n in arg.split("-")) for arg in arguments[3:]]
    options = {} if cached else {"direct_io": True}
    fuse.FUSE(FailingFile(backing, name, bad), mountpoint, foreground=True, ro=True,
              nothreads=True, **options)


if __name__ == "__main__":
    main()
