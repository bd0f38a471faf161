#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillmoor {

// Every disk image the window recognises is 80 tracks x 2 sides x 16 sectors
// x 256 bytes.
inline constexpr std::size_t TrdImageSize = 655'360;
// The longest disk the command line writes from the scanned bytes: 86 tracks
// on two sides (LongDisk).
inline constexpr std::size_t LongestTrdImageSize = 86 * 2 * 16 * 256;  // 704,512

// The shape of a TR-DOS disk, as its disk-type byte names it. Tracks are
// counted per side; TR-DOS numbers "logical" tracks across both sides, so a
// double-sided 80-track disk has logical tracks 0 to 159.
struct DiskGeometry {
  std::uint8_t diskType = 0;
  int tracks = 0;
  int sides = 0;

  static constexpr int SectorsPerTrack = 16;
  static constexpr std::size_t SectorSize = 256;

  constexpr int LogicalTracks() const { return tracks * sides; }
  constexpr std::size_t ImageSize() const {
    return static_cast<std::size_t>(LogicalTracks()) * SectorsPerTrack * SectorSize;
  }
  // Sectors a disk holds for files: everything from logical track 1 on, since
  // track 0 carries the catalogue and the disk-information sector.
  constexpr int FileSectors() const { return (LogicalTracks() - 1) * SectorsPerTrack; }
};

inline constexpr DiskGeometry Geometry80Track2Side{22, 80, 2};
inline constexpr DiskGeometry Geometry40Track2Side{23, 40, 2};
inline constexpr DiskGeometry Geometry80Track1Side{24, 80, 1};
inline constexpr DiskGeometry Geometry40Track1Side{25, 40, 1};

// Which disks a scan looks for: 80-track double-sided ones only, as the
// window does, or those of every geometry above.
enum class GeometryChoice { Only80Track2Side, Any };

// The geometry a disk-type byte stands for, or nothing for any other value.
inline std::optional<DiskGeometry> GeometryOfDiskType(std::uint8_t diskType) {
  for (const DiskGeometry& g :
       {Geometry80Track2Side, Geometry40Track2Side, Geometry80Track1Side, Geometry40Track1Side}) {
    if (g.diskType == diskType) return g;
  }
  return std::nullopt;
}

}  // namespace quillmoor
