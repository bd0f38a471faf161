/*
 * Reads a TR-DOS image's catalogue. The disk-information fields come from their fixed offsets, and
 * the entries come from the start of the image, as many as the file count names. Each entry is its
 * 14-byte header, read by ReadEntryHeader, plus its first sector and track.
 */
#include "trd_catalogue.h"

#include "trd_recogniser.h"

#include <algorithm>
#include <cassert>

namespace quillmoor {
namespace {

std::uint16_t Word(const std::uint8_t* at) {
  // Little-endian: bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

CatalogueEntry ReadEntry(const std::uint8_t* at) {
  // The header covers entry bytes 0-13, and bytes 14 and 15 add where the file lies on the disk.
  CatalogueEntry entry = ReadEntryHeader(at);
  entry.firstSector = at[EntryFirstSectorOffset];
  entry.firstTrack = at[EntryFirstTrackOffset];
  return entry;
}

}  // namespace

bool CatalogueEntry::NameReads() const {
  // A deleted entry's first byte is 1, which is not printable, so only Deleted lets it pass.
  return (Deleted() || PrintableByte(name[0])) &&
         std::all_of(name.begin() + 1, name.end(), PrintableByte) && PrintableByte(type);
}

CatalogueEntry ReadEntryHeader(const std::uint8_t* at) {
  CatalogueEntry entry;
  std::copy_n(at, entry.name.size(), entry.name.begin());
  entry.type = at[EntryTypeOffset];
  entry.start = Word(at + EntryStartOffset);
  entry.length = Word(at + EntryLengthOffset);
  entry.sectors = at[EntrySectorsOffset];
  return entry;
}

Catalogue ReadCatalogue(std::span<const std::uint8_t> image) {
  assert(image.size() >= CatalogueBytes);
  const std::uint8_t* bytes = image.data();
  Catalogue catalogue;
  DiskInfo& info = catalogue.info;
  info.firstFreeSector = bytes[FirstFreeSectorOffset];
  info.firstFreeTrack = bytes[FirstFreeTrackOffset];
  info.diskType = bytes[DiskInfoOffset];
  info.fileCount = bytes[FileCountOffset];
  info.freeSectors = Word(bytes + FreeSectorsOffset);
  info.trDosId = bytes[TrDosIdOffset];
  info.deletedCount = bytes[DeletedCountOffset];
  std::copy_n(bytes + LabelOffset, info.label.size(), info.label.begin());

  // The file count is a byte that can exceed 128, and clamping it keeps the reads within the 2,048
  // catalogue bytes: a count of 200 reads 128 entries.
  const std::size_t count = std::min<std::size_t>(info.fileCount, CatalogueEntries);
  catalogue.entries.reserve(count);
  for (std::size_t j = 0; j < count; ++j) {
    catalogue.entries.push_back(ReadEntry(bytes + j * CatalogueEntrySize));
  }
  return catalogue;
}

}  // namespace quillmoor
