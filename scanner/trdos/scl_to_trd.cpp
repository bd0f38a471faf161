#include "scl_to_trd.h"

#include "disk_geometry.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <cassert>

namespace quillmoor {
namespace {

constexpr int Sectors = DiskGeometry::SectorsPerTrack;
constexpr std::size_t SectorSize = DiskGeometry::SectorSize;
constexpr int FirstFileSector = Sectors;  // track 1, sector 0

// The info sector's bytes as TR-DOS leaves them when it formats a disk: two
// zero bytes after the identifier, spaces where a password would go (the
// byte after them and the three after the label stay zero), and a label of
// eight spaces.
constexpr std::size_t FormattedLabelLength = 8;

void PutEntry(const CatalogueEntry& entry, std::uint8_t* at) {
  std::copy(entry.name.begin(), entry.name.end(), at);
  at[EntryTypeOffset] = entry.type;
  at[EntryStartOffset] = static_cast<std::uint8_t>(entry.start & 0xFF);
  at[EntryStartOffset + 1] = static_cast<std::uint8_t>(entry.start >> 8);
  at[EntryLengthOffset] = static_cast<std::uint8_t>(entry.length & 0xFF);
  at[EntryLengthOffset + 1] = static_cast<std::uint8_t>(entry.length >> 8);
  at[EntrySectorsOffset] = entry.sectors;
  at[EntryFirstSectorOffset] = entry.firstSector;
  at[EntryFirstTrackOffset] = entry.firstTrack;
}

void PutDiskInfo(const SclArchive& archive, int deleted, std::uint8_t* disk) {
  const int firstFree = FirstFileSector + archive.sectors;
  const int free = SclDiskSectors - archive.sectors;
  disk[FirstFreeSectorOffset] = static_cast<std::uint8_t>(firstFree % Sectors);
  disk[FirstFreeTrackOffset] = static_cast<std::uint8_t>(firstFree / Sectors);
  disk[DiskInfoOffset] = DiskType80Track2Side;
  disk[FileCountOffset] = static_cast<std::uint8_t>(archive.files);
  disk[FreeSectorsOffset] = static_cast<std::uint8_t>(free & 0xFF);
  disk[FreeSectorsOffset + 1] = static_cast<std::uint8_t>(free >> 8);
  disk[TrDosIdOffset] = TrDosId;
  std::fill_n(disk + PasswordOffset, PasswordLength, std::uint8_t{' '});
  disk[DeletedCountOffset] = static_cast<std::uint8_t>(deleted);
  std::fill_n(disk + LabelOffset, FormattedLabelLength, std::uint8_t{' '});
}

}  // namespace

const char* SclUnpackErrorText(SclUnpackError error) {
  switch (error) {
    case SclUnpackError::None:
      return "";
    case SclUnpackError::TooLarge:
      return "the files need more sectors than a disk has";
  }
  return "";
}

SclUnpackError SclToTrd(std::span<const std::uint8_t> bytes, const SclArchive& archive,
                        std::span<std::uint8_t> disk) {
  assert(disk.size() >= TrdImageSize);
  assert(bytes.size() >= archive.DataOffset());
  if (!archive.FitsDisk()) return SclUnpackError::TooLarge;

  std::fill_n(disk.begin(), TrdImageSize, std::uint8_t{0});
  const std::vector<CatalogueEntry> entries = ReadSclEntries(bytes, archive);
  int deleted = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PutEntry(entries[i], disk.data() + i * CatalogueEntrySize);
    if (entries[i].Deleted()) ++deleted;
  }
  PutDiskInfo(archive, deleted, disk.data());

  // The files' sectors lie in the archive as they lie on the disk: one after
  // another, the first at track 1 sector 0. What the file lacks stays zero.
  const std::size_t data = archive.DataOffset();
  const std::size_t have = std::min(bytes.size(), archive.Length()) - data;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(data), have,
              disk.begin() + static_cast<std::ptrdiff_t>(FirstFileSector * SectorSize));
  return SclUnpackError::None;
}

}  // namespace quillmoor
