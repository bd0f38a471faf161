#include "trd_long_disk.h"

#include "trd_recogniser.h"

#include <algorithm>
#include <array>

namespace quillmoor {
namespace {

constexpr int Sectors = DiskGeometry::SectorsPerTrack;
constexpr int LogicalTracksOf80 = Geometry80Track2Side.LogicalTracks();  // 160
constexpr int MostLogicalTracks = 2 * LongDiskMostTracks;                // 172
constexpr int MostSectors = MostLogicalTracks * Sectors;

// The tracks a side of a disk whose free and used sectors together fill
// tracks 1 on, when they make a whole disk of `least` to 86 tracks.
std::optional<int> FormattedTracks(int used, int free, int least) {
  const int total = used + free + Sectors;  // track 0 as well
  if (total % (2 * Sectors) != 0) return std::nullopt;
  const int tracks = total / (2 * Sectors);
  if (tracks < least || tracks > LongDiskMostTracks) return std::nullopt;
  return tracks;
}

}  // namespace

std::optional<LongDisk> MatchLongTrdAt(std::span<const std::uint8_t> buffer, std::size_t p) {
  const std::uint8_t* image = buffer.data() + (p - DiskInfoOffset);
  if (image[DiskInfoOffset] != DiskType80Track2Side) return std::nullopt;
  if (image[TrDosIdOffset] != TrDosId) return std::nullopt;
  if (image[FirstFreeSectorOffset] >= Sectors) return std::nullopt;
  const int files = image[FileCountOffset];
  if (files > static_cast<int>(CatalogueEntries) || image[DeletedCountOffset] > CatalogueEntries) {
    return std::nullopt;
  }

  // The end of what the disk uses: its first free sector, or the end of a
  // file that lies further on.
  int end = image[FirstFreeTrackOffset] * Sectors + image[FirstFreeSectorOffset];
  // A full 86-track disk's first free sector is track 172 sector 0, and no
  // sector past it.
  if (end > MostSectors) return std::nullopt;
  int used = 0;
  // As in MatchTrdAt, the entry after the last file is checked too.
  for (int j = 0; j <= files; ++j) {
    const std::uint8_t* entry = image + static_cast<std::size_t>(j) * CatalogueEntrySize;
    const std::uint8_t first = entry[0];
    if (first >= 2 && first <= 31) return std::nullopt;
    if (entry[EntryFirstSectorOffset] >= Sectors) return std::nullopt;
    if (entry[EntryFirstTrackOffset] >= MostLogicalTracks) return std::nullopt;
    if (j == files) break;
    const int start = entry[EntryFirstTrackOffset] * Sectors + entry[EntryFirstSectorOffset];
    const int fileEnd = start + entry[EntrySectorsOffset];
    if (fileEnd > MostSectors) return std::nullopt;
    end = std::max(end, fileEnd);
    used += entry[EntrySectorsOffset];
  }
  const int lastTrack = (end - 1) / Sectors;
  if (lastTrack < LogicalTracksOf80) return std::nullopt;

  LongDisk disk;
  disk.tracks = lastTrack / 2 + 1;
  const int free = image[FreeSectorsOffset] | image[FreeSectorsOffset + 1] << 8;
  const int formatted = FormattedTracks(used, free, disk.tracks).value_or(disk.tracks);
  disk.formatted = DiskGeometry{DiskType80Track2Side, formatted, 2};
  return disk;
}

bool StartsAsDisk(std::span<const std::uint8_t> bytes, bool longDisks) {
  std::array<std::uint8_t, DiskInfoOffset + MatchReachAfter + 1> head{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
  return MatchAnyTrdAt(head, DiskInfoOffset) ||
         (longDisks && MatchLongTrdAt(head, DiskInfoOffset).has_value());
}

}  // namespace quillmoor
