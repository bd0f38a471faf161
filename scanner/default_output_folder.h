#pragma once

#include <string>

namespace quillmoor {

// The folder name a source's images are grouped under: OutputFolderName(path),
// and "stdin_extract" for standard input ("-").
std::string SourceFolderName(const std::string& path);

// True when a source's images go beside it by default: a regular file (or a
// path that names nothing, which fails when opened anyway). A device, a pipe,
// a FIFO or standard input lives in a place that is no place to write (/dev,
// /proc, a RAM-backed tree that vanishes at the next reboot).
bool WritesBesideSource(const std::string& path);

// Where a source's images go when no folder is given: beside a regular file
// ("/data/img/hdd.img" gives "/data/img/hdd_extract"); anything else gets its
// folder in the current folder ("/dev/sdb" gives "sdb_extract", "-" gives
// "stdin_extract").
std::string DefaultOutputFolder(const std::string& path);

}  // namespace quillmoor
