#include "trd_recogniser.h"

namespace quillmoor {
namespace {

// A full 80-track double-sided disk has its first free track one past the
// last logical track (159), so 160 is a real value and only 161 and above are
// impossible.
constexpr auto MaxFirstFreeTrack = static_cast<std::uint8_t>(Geometry80Track2Side.LogicalTracks());
constexpr std::uint8_t SectorsPerTrack = DiskGeometry::SectorsPerTrack;
constexpr std::uint8_t MaxFileTrack = MaxFirstFreeTrack - 1;
constexpr std::uint8_t MaxCount = 128;

// Offsets within one catalogue entry.
constexpr std::size_t EntryNameStart = 0;

bool EntryIsSound(const std::uint8_t* entry, std::uint8_t maxFileTrack) {
  const std::uint8_t first = entry[EntryNameStart];
  // 0 ends the catalogue and 1 marks a deleted file; 2..31 never start a name.
  const bool nameOk = first < 2 || first > 31;
  return nameOk && entry[EntryFirstSectorOffset] < SectorsPerTrack &&
         entry[EntryFirstTrackOffset] <= maxFileTrack;
}

// Every test after the disk-type byte's, with one geometry's track limits.
// `image` is the candidate's first byte.
bool RestMatches(const std::uint8_t* image, std::uint8_t maxFirstFreeTrack,
                 std::uint8_t maxFileTrack) {
  if (image[TrDosIdOffset] != TrDosId) return false;
  if (image[FirstFreeTrackOffset] > maxFirstFreeTrack) return false;
  if (image[FirstFreeSectorOffset] >= SectorsPerTrack) return false;
  const std::uint8_t files = image[FileCountOffset];
  if (files > MaxCount) return false;
  if (image[DeletedCountOffset] > MaxCount) return false;

  // The entry after the last file is checked too: on a real disk it is the
  // end marker or a deleted entry, never junk. The catalogue starts the image.
  for (std::size_t j = 0; j <= files; ++j) {
    if (!EntryIsSound(image + j * CatalogueEntrySize, maxFileTrack)) return false;
  }
  return true;
}

}  // namespace

bool MatchTrdAt(std::span<const std::uint8_t> buffer, std::size_t p) {
  const std::uint8_t* image = buffer.data() + (p - DiskInfoOffset);
  // The disk-type compare rejects almost every position, so it comes first.
  if (image[DiskInfoOffset] != DiskType80Track2Side) return false;
  return RestMatches(image, MaxFirstFreeTrack, MaxFileTrack);
}

std::optional<DiskGeometry> MatchAnyTrdAt(std::span<const std::uint8_t> buffer, std::size_t p) {
  const std::uint8_t* image = buffer.data() + (p - DiskInfoOffset);
  const std::optional<DiskGeometry> geometry = GeometryOfDiskType(image[DiskInfoOffset]);
  if (!geometry) return std::nullopt;
  const auto logicalTracks = static_cast<std::uint8_t>(geometry->LogicalTracks());
  if (!RestMatches(image, logicalTracks, static_cast<std::uint8_t>(logicalTracks - 1))) {
    return std::nullopt;
  }
  return geometry;
}

}  // namespace quillmoor
