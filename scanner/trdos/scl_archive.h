#pragma once

#include "disk_geometry.h"
#include "trd_catalogue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillmoor {

// An SCL archive keeps TR-DOS files without a disk around them:
//   "SINCLAIR"                     8 bytes
//   file count                     1 byte, 1 to 128
//   one header per file            14 bytes: a catalogue entry's first 14
//   the files' sectors             256 bytes each, file after file
//   the sum (usually)              32-bit little-endian sum of every byte before it
inline constexpr std::array<std::uint8_t, 8> SclSignature{'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R'};
inline constexpr std::size_t SclCountOffset = 8;
inline constexpr std::size_t SclHeadersOffset = 9;
inline constexpr std::size_t SclHeaderSize = CatalogueEntryHeaderSize;  // 14
inline constexpr std::size_t SclMaxFiles = 128;  // as many as a catalogue holds
inline constexpr std::size_t SclSumSize = 4;
inline constexpr std::size_t SclSectorSize = DiskGeometry::SectorSize;
// The sectors an 80-track double-sided disk has for files: what an archive
// may hold to unpack onto one.
inline constexpr int SclDiskSectors = Geometry80Track2Side.FileSectors();  // 2,544

// How far from the signature's first byte MatchSclAt may read: the signature,
// the count and 128 headers. A caller that has these bytes (or the file ends
// sooner) never needs more to recognise an archive.
inline constexpr std::size_t SclMatchReach = SclHeadersOffset + SclHeaderSize * SclMaxFiles;

// What the headers of a recognised archive say, and the signs in them that a
// real archive does not show.
struct SclArchive {
  int files = 0;    // 1 to 128
  int sectors = 0;  // of all files together; up to 128 x 255
  // Headers whose name or type are not printable text (a deleted mark as the
  // name's first byte is fine, as on a disk).
  int unprintableNames = 0;
  int emptyFiles = 0;  // headers of 0 sectors
  // Headers whose length word needs more sectors than they have: TR-DOS
  // always gives a file room for its length.
  int overlongFiles = 0;

  // Where the first file's sectors start, counted from the signature.
  std::size_t DataOffset() const { return SclHeadersOffset + SclHeaderSize * files; }
  // The archive's length without its sum.
  std::size_t Length() const { return DataOffset() + SclSectorSize * sectors; }
  bool FitsDisk() const { return sectors <= SclDiskSectors; }
};

// The longest archive the headers can describe (128 files of 255 sectors),
// with its sum: what a caller that keeps an archive's bytes must be ready for.
inline constexpr std::size_t SclMaxLength =
    SclHeadersOffset + SclHeaderSize * SclMaxFiles + SclSectorSize * SclMaxFiles * 255 + SclSumSize;

// An archive whose signature starts at `bytes[p]`: the signature, a file count
// of 1 to 128, and all the headers the count announces inside `bytes`. Reads
// at most SclMatchReach bytes from p and never past the end of `bytes`; when
// the headers run past it, nothing (a scan gives SclMatchReach bytes wherever
// the file holds them). Everything else the headers show, printable names,
// files of at least a sector, a total that fits a disk, is described for the
// verdict to weigh, not required: a damaged real archive is still found, and
// one larger than a disk can still be kept as it is, though it unpacks onto
// none. Pure: reads only, allocates nothing.
std::optional<SclArchive> MatchSclAt(std::span<const std::uint8_t> bytes, std::size_t p);

// What follows an archive's files.
enum class SclSum {
  Matches,   // the 4 bytes after the files hold the sum
  Differs,   // 4 bytes are there but are not the sum
  Absent,    // the file ends after the files, with less than 4 bytes more
  CutShort,  // the file ends before the files do: the sum cannot be checked
};

// "matches", "differs", "absent" or "cut short".
const char* SclSumName(SclSum sum);

// Whether the sum follows the files. `archive` is the archive's bytes from its
// signature on, as many as its file holds there: cut short, exactly the
// archive, or followed by other data. Reads at most archive.Length() + 4 bytes.
SclSum CheckSclSum(std::span<const std::uint8_t> bytes, const SclArchive& archive);

// The archive's length in its file: Length(), and the sum's 4 bytes when
// they hold the sum.
inline std::size_t SclLength(const SclArchive& archive, SclSum sum) {
  return archive.Length() + (sum == SclSum::Matches ? SclSumSize : 0);
}

// The archive's headers as catalogue entries, in archive order, so that a
// report can list its files like a disk's. `bytes` starts at the signature
// and holds at least archive.DataOffset() bytes. Each entry's first sector and
// track are where the file lies once unpacked (from track 1 sector 0, file
// after file, as SclToTrd lays them out); for a file that would start past
// logical track 255 of an archive too large for a disk, both are 0.
std::vector<CatalogueEntry> ReadSclEntries(std::span<const std::uint8_t> bytes,
                                           const SclArchive& archive);

}  // namespace quillmoor
