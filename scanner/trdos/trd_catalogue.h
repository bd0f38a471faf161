#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillmoor {

// One 16-byte catalogue entry, as stored.
struct CatalogueEntry {
  std::array<std::uint8_t, 8> name{};  // padded with spaces; 1 first: deleted
  std::uint8_t type = 0;               // 'B' BASIC, 'C' code, 'D' data, '#' stream ...
  std::uint16_t start = 0;             // entry bytes 9-10, little-endian
  std::uint16_t length = 0;            // entry bytes 11-12, little-endian
  std::uint8_t sectors = 0;            // size in sectors
  std::uint8_t firstSector = 0;        // 0-15
  std::uint8_t firstTrack = 0;         // logical track

  bool Deleted() const { return name[0] == DeletedMark; }
  // Its name and type print, as TR-DOS writes them; the first byte may be
  // the mark of a deleted file.
  bool NameReads() const;
  bool EndMarker() const { return name[0] == 0; }
  static constexpr std::uint8_t DeletedMark = 1;
};

// A byte that prints as itself in a name or label: 32 to 126.
inline bool PrintableByte(std::uint8_t byte) {
  return byte >= 32 && byte <= 126;
}

// The disk-information sector's fields, as stored.
struct DiskInfo {
  std::uint8_t firstFreeSector = 0;
  std::uint8_t firstFreeTrack = 0;
  std::uint8_t diskType = 0;
  std::uint8_t fileCount = 0;     // entries in use, deleted ones included
  std::uint16_t freeSectors = 0;  // little-endian word
  std::uint8_t trDosId = 0;
  std::uint8_t deletedCount = 0;
  std::array<std::uint8_t, 10> label{};
};

struct Catalogue {
  DiskInfo info;
  // The first `fileCount` entries (at most 128), in catalogue order, read as
  // they stand: an end marker among them is kept, for the caller to judge.
  std::vector<CatalogueEntry> entries;
};

// The first 14 bytes of a catalogue entry at `at`: name, type, start, length
// and size in sectors, which an SCL archive keeps as each file's header.
// The first sector and track are left 0. Reads only.
inline constexpr std::size_t CatalogueEntryHeaderSize = 14;
CatalogueEntry ReadEntryHeader(const std::uint8_t* at);

// The disk-information sector and catalogue at the start of `image`, which
// must hold at least the image's first CatalogueBytes bytes. Reads only.
inline constexpr std::size_t CatalogueBytes = 2'304;  // track 0, sectors 0-8
Catalogue ReadCatalogue(std::span<const std::uint8_t> image);

}  // namespace quillmoor
