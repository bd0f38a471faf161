// Disks of 40 tracks or one side: found only when the run asks for every
// geometry, each written at its own size, wherever chunks begin and end.
#include "extract_images.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

constexpr std::size_t Chunk = ScanBuffer::ThirdSize;  // the positions one chunk tests
constexpr std::uint8_t Filler = 0xE5;                 // neither a disk type nor the id

// A sound disk of `geometry` with two files, its catalogue's tracks inside
// the disk, cut to the geometry's size.
Bytes MakeDisk(const DiskGeometry& geometry, const std::string& label) {
  Bytes image = testing::MakeTrdImage(label, 2);
  image[DiskInfoOffset] = geometry.diskType;
  image.resize(geometry.ImageSize());
  return image;
}

struct Placed {
  std::size_t offset;
  Bytes expected;  // what the file written must hold
};

// Three disks of one geometry: the first with its disk-type byte on the first
// position of the second chunk, the next with it on the last position of that
// chunk (so the image runs on into the third), the last cut short by the
// file's end, which lies in the middle of it.
struct Layout {
  Bytes file;
  std::vector<Placed> placed;
};

Layout ThreeDisks(const DiskGeometry& geometry) {
  Layout layout;
  const std::size_t size = geometry.ImageSize();
  const std::size_t offsets[] = {Chunk - DiskInfoOffset, 2 * Chunk - 1 - DiskInfoOffset, 4 * Chunk};
  layout.file.assign(offsets[2] + size / 2, Filler);
  const char* labels[] = {"FIRST", "SECOND", "CUT"};
  for (std::size_t i = 0; i < 3; ++i) {
    Bytes disk = MakeDisk(geometry, labels[i]);
    if (i < 2) {
      testing::PlaceAt(layout.file, offsets[i], disk);
    } else {
      std::copy_n(disk.begin(), size / 2, layout.file.begin() + static_cast<long>(offsets[i]));
      std::fill(disk.begin() + static_cast<long>(size / 2), disk.end(), 0);
    }
    layout.placed.push_back({offsets[i], disk});
  }
  return layout;
}

const DiskGeometry OtherGeometries[] = {Geometry40Track2Side, Geometry80Track1Side,
                                        Geometry40Track1Side};

std::vector<FoundImage> Scan(const fs::path& file, GeometryChoice geometry) {
  ScanBuffer buffer;
  testing::RecordingSink sink;
  ExtractOptions options;
  options.geometry = geometry;
  ExtractImages(file.string(), sink, buffer, options);
  return sink.images;
}

TEST(GeometryScan, EachGeometryIsFoundAtChunkBoundariesAndCutShortAtTheEnd) {
  for (const DiskGeometry& geometry : OtherGeometries) {
    SCOPED_TRACE(static_cast<int>(geometry.diskType));
    testing::TempDir work;
    const Layout layout = ThreeDisks(geometry);
    testing::WriteFileBytes(work / "hdd.img", layout.file);

    const std::vector<FoundImage> found = Scan(work / "hdd.img", GeometryChoice::Any);
    ASSERT_EQ(found.size(), layout.placed.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].fileOffset, static_cast<std::int64_t>(layout.placed[i].offset));
      EXPECT_EQ(found[i].geometry.diskType, geometry.diskType);
      ASSERT_TRUE(found[i].written);
      const Bytes written = testing::ReadFileBytes(found[i].outputPath);
      EXPECT_EQ(written.size(), geometry.ImageSize());
      EXPECT_TRUE(written == layout.placed[i].expected) << "image " << found[i].number;
    }
  }
}

TEST(GeometryScan, TheDefaultScanIgnoresOtherGeometries) {
  for (const DiskGeometry& geometry : OtherGeometries) {
    testing::TempDir work;
    testing::WriteFileBytes(work / "hdd.img", ThreeDisks(geometry).file);
    EXPECT_TRUE(Scan(work / "hdd.img", GeometryChoice::Only80Track2Side).empty())
        << static_cast<int>(geometry.diskType);
    EXPECT_FALSE(fs::exists(work / "hdd_extract"));
  }
}

// The same disk with its first free track one past a full disk's, or a file
// on a track the disk does not have, is not a disk of that geometry: a
// 40-track one with first free track 81, say, is no disk at all.
TEST(GeometryScan, ADiskItsOwnGeometryRejectsIsNotFound) {
  for (const DiskGeometry& geometry : OtherGeometries) {
    SCOPED_TRACE(static_cast<int>(geometry.diskType));
    const auto tracks = static_cast<std::uint8_t>(geometry.LogicalTracks());
    Bytes pastFull = MakeDisk(geometry, "PASTFULL");
    pastFull[FirstFreeTrackOffset] = static_cast<std::uint8_t>(tracks + 1);
    Bytes fileOffDisk = MakeDisk(geometry, "OFFDISK");
    fileOffDisk[1 * CatalogueEntrySize + 15] = tracks;
    Bytes full = MakeDisk(geometry, "FULL");
    full[FirstFreeTrackOffset] = tracks;

    Bytes file(100'000, Filler);
    testing::PlaceAt(file, 1'000, pastFull);
    testing::PlaceAt(file, file.size() + 7, fileOffDisk);
    testing::PlaceAt(file, file.size() + 7, full);
    testing::TempDir work;
    testing::WriteFileBytes(work / "hdd.img", file);
    const std::vector<FoundImage> found = Scan(work / "hdd.img", GeometryChoice::Any);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].label, "FULL");
  }
}

}  // namespace
}  // namespace quillmoor
