#pragma once

#include "disk_geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillmoor {

// Some drives step past track 79, and tools format 80-track double-sided
// disks (disk type 22) with up to 86 tracks a side to gain space. TR-DOS
// numbers the tracks on, so such a disk's catalogue or first free sector
// reaches past logical track 159, and its image is longer than 655,360 bytes.
inline constexpr int LongDiskMostTracks = 86;  // tracks a side: logical 0 to 171
inline constexpr std::size_t CylinderSize =
    2 * DiskGeometry::SectorsPerTrack * DiskGeometry::SectorSize;  // 8,192 bytes

struct LongDisk {
  // Tracks a side the image must hold: its last used logical track, rounded
  // up to whole cylinders. 81 to 86.
  int tracks = 0;
  // The shape the disk was formatted with: type 22, two sides, and the tracks
  // its free count names (used and free sectors fill tracks 1 to 2t - 1 of a
  // disk of t tracks), when that is a whole disk of `tracks` to 86 tracks;
  // `tracks` otherwise. For JudgeDisk, whose free count follows it.
  DiskGeometry formatted;

  std::size_t ImageSize() const { return static_cast<std::size_t>(tracks) * CylinderSize; }
};

// True for a disk-information sector and catalogue like MatchTrdAt's (disk
// type 22 at `p`, the TR-DOS identifier, sound counts and entries) whose
// disk reaches past logical track 159: a first free sector beyond it, or a
// catalogued file that starts or ends there, up to a full 86-track disk
// (first free track 172). A disk that stays within track 159 gives nothing,
// so that this adds to MatchTrdAt rather than standing in for it; a disk
// both accept (its first free track is not where its files end) is one the
// caller may write at the longer size. Reads the same bytes around `p` as
// MatchTrdAt (MatchReachBefore and MatchReachAfter), never the file data.
std::optional<LongDisk> MatchLongTrdAt(std::span<const std::uint8_t> buffer, std::size_t p);

// Whether `bytes`, from their first one, start as a disk of any geometry, or
// with `longDisks` of more than 80 tracks too: a file's or an archive
// member's first bytes. Bytes past their end read as zeros.
bool StartsAsDisk(std::span<const std::uint8_t> bytes, bool longDisks);

}  // namespace quillmoor
