/*
 * Recognises SCL archives and reads what their headers say. MatchSclAt checks the signature and
 * file count, then tallies sector totals and suspicious header signs. CheckSclSum adds up every
 * byte up to Length() and compares the total with the stored little-endian word. ReadSclEntries
 * turns the headers into catalogue entries placed as the files would lie once unpacked.
 */
#include "scl_archive.h"

#include <algorithm>
#include <cassert>

namespace quillmoor {
namespace {

// The first file of an unpacked archive starts at track 1 sector 0.
constexpr int FirstFileSector = DiskGeometry::SectorsPerTrack;
// A track number must fit an entry's one byte. A file starting past this track keeps the position
// ReadEntryHeader gave it.
constexpr int LastByteTrack = 255;

// Header i starts at byte 9 + 14 × i from the signature, so header 2 starts at byte 37.
const std::uint8_t* Header(const std::uint8_t* archive, int i) {
  return archive + SclHeadersOffset + SclHeaderSize * static_cast<std::size_t>(i);
}

}  // namespace

std::optional<SclArchive> MatchSclAt(std::span<const std::uint8_t> bytes, std::size_t p) {
  // Testing p against the size first keeps size − p from wrapping.
  if (p > bytes.size() || bytes.size() - p < SclHeadersOffset) return std::nullopt;
  const std::uint8_t* at = bytes.data() + p;
  if (!std::equal(SclSignature.begin(), SclSignature.end(), at)) return std::nullopt;
  SclArchive archive;
  archive.files = at[SclCountOffset];
  if (archive.files < 1 || archive.files > static_cast<int>(SclMaxFiles)) return std::nullopt;
  // Every announced header must lie inside bytes before any is read; 3 files need 9 + 42 = 51
  // bytes.
  if (bytes.size() - p < archive.DataOffset()) return std::nullopt;

  for (int i = 0; i < archive.files; ++i) {
    const CatalogueEntry header = ReadEntryHeader(Header(at, i));
    archive.sectors += header.sectors;
    if (!header.NameReads()) ++archive.unprintableNames;
    if (header.sectors == 0) ++archive.emptyFiles;
    // Length 600 with 2 sectors (512 bytes) counts as overlong.
    if (header.length > header.sectors * SclSectorSize) ++archive.overlongFiles;
  }
  return archive;
}

const char* SclSumName(SclSum sum) {
  switch (sum) {
    case SclSum::Matches:
      return "matches";
    case SclSum::Differs:
      return "differs";
    case SclSum::Absent:
      return "absent";
    case SclSum::CutShort:
      return "cut short";
  }
  return "cut short";
}

SclSum CheckSclSum(std::span<const std::uint8_t> bytes, const SclArchive& archive) {
  const std::size_t length = archive.Length();
  // Checked before Absent, so a file ending inside the data reads as cut short.
  if (bytes.size() < length) return SclSum::CutShort;
  if (bytes.size() < length + SclSumSize) return SclSum::Absent;
  // Unsigned arithmetic wraps as the stored 32-bit sum does.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += bytes[i];
  const std::uint8_t* stored = bytes.data() + length;
  const std::uint32_t word =
      static_cast<std::uint32_t>(stored[0]) | static_cast<std::uint32_t>(stored[1]) << 8 |
      static_cast<std::uint32_t>(stored[2]) << 16 | static_cast<std::uint32_t>(stored[3]) << 24;
  return word == sum ? SclSum::Matches : SclSum::Differs;
}

std::vector<CatalogueEntry> ReadSclEntries(std::span<const std::uint8_t> bytes,
                                           const SclArchive& archive) {
  assert(bytes.size() >= archive.DataOffset());
  std::vector<CatalogueEntry> entries;
  entries.reserve(static_cast<std::size_t>(archive.files));
  int next = FirstFileSector;
  for (int i = 0; i < archive.files; ++i) {
    CatalogueEntry entry = ReadEntryHeader(Header(bytes.data(), i));
    // next counts sectors from track 0 sector 0; for example, 18 gives track 1 sector 2.
    const int track = next / DiskGeometry::SectorsPerTrack;
    if (track <= LastByteTrack) {
      entry.firstSector = static_cast<std::uint8_t>(next % DiskGeometry::SectorsPerTrack);
      entry.firstTrack = static_cast<std::uint8_t>(track);
    }
    next += entry.sectors;
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace quillmoor
