#pragma once

#include "trd_catalogue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillmoor {

// One catalogued file's bytes, as views into the image that holds it. A file
// occupies whole sectors one after another from its first track and sector:
// logical track t, sector s starts at image offset (t * 16 + s) * 256.
struct TrdFile {
  // The file's sectors, as far as the image holds them.
  std::span<const std::uint8_t> sectors;
  // The file's own bytes at the front of its sectors: its length field's
  // worth, or for a BASIC file its start field's (program and variables).
  // Never more than `sectors` holds.
  std::span<const std::uint8_t> data;
  // The image ends before the file's sectors do: a cut-short or damaged
  // image, or a catalogue entry that points past the disk.
  bool cutShort = false;
};

// The bytes of `entry`'s file in `image`. Reads only inside `image`,
// whatever the entry says.
TrdFile ReadTrdFile(std::span<const std::uint8_t> image, const CatalogueEntry& entry);

// What TR-DOS keeps of a BASIC file ('B'). Its start field is the length of
// the program with its variables, its length field the program's alone; after
// those bytes, within the file's sectors, TR-DOS stores 0x80 0xAA and the line
// to run from when the file is loaded (a little-endian word).
struct BasicFile {
  std::span<const std::uint8_t> program;
  std::span<const std::uint8_t> variables;
  // Nothing when the marker is absent or the number is no line's (above
  // 9999), as when the program was saved without LINE.
  std::optional<std::uint16_t> autostartLine;
};

// The parts of a BASIC file read with ReadTrdFile. A length field larger than
// the start field (a program saved with code after it, or a damaged entry)
// gives the whole of `data` as program and no variables.
BasicFile ReadBasicFile(const TrdFile& file, const CatalogueEntry& entry);

inline constexpr std::uint8_t BasicFileType = 'B';
inline constexpr std::uint16_t LastBasicLine = 9'999;

}  // namespace quillmoor
