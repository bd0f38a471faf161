#pragma once

#include "scl_archive.h"

#include <cstdint>
#include <span>

namespace quillmoor {

// Why an archive gives no disk.
enum class SclUnpackError {
  None,
  TooLarge,  // its files need more sectors than an 80-track double-sided disk has
};

// A text for the front end: "" for None, else e.g. "the files need more
// sectors than a disk has".
const char* SclUnpackErrorText(SclUnpackError error);

// Unpacks an archive onto the 80-track double-sided disk it stands for, as
// TR-DOS would have written its files onto a freshly formatted one: the files
// in archive order from track 1 sector 0, each catalogue entry the archive's
// header with the file's first sector and track, and a disk-information
// sector with the first free sector after the last file, disk type 22, the
// file and deleted counts, the free sectors left, the TR-DOS identifier, the
// password area of spaces and a label of spaces.
// `bytes` is the archive from its signature on, as many bytes as its file
// holds; the sectors of an archive cut short by the end of its file are
// written as zeros, as the scan writes a disk cut short. `disk` must hold
// TrdImageSize bytes and is overwritten whole. An archive too large for the
// disk leaves `disk` untouched and gives TooLarge.
SclUnpackError SclToTrd(std::span<const std::uint8_t> bytes, const SclArchive& archive,
                        std::span<std::uint8_t> disk);

}  // namespace quillmoor
