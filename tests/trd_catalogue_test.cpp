/*
 * Tests how the TRD catalogue and disk-information sector are read, along with the geometry of
 * each disk type and SHA-256 hex digests. The catalogue cases start from `MakeTrdImage` and patch
 * single bytes to expose byte order, the deleted mark, the counted-entry rule and the 128-entry
 * cap.
 */
#include "trd_catalogue.h"

#include "disk_geometry.h"
#include "image_digest.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::Bytes;
using testing::MakeTrdImage;

TEST(Catalogue, ReadsTheDiskInformationAndEveryEntryAsStored) {
  Bytes image = MakeTrdImage("GAMES", 3);
  // Little-endian words, so a swapped byte order shows.
  image[16 + 9] = 0x34, image[16 + 10] = 0x12;
  image[16 + 11] = 0x78, image[16 + 12] = 0x56;
  // 0x09ED is 2,541.
  image[FreeSectorsOffset] = 0xED, image[FreeSectorsOffset + 1] = 0x09;  // 2,541
  image[DeletedCountOffset] = 1;
  // Byte 32 is the first byte of entry 2.
  image[32] = CatalogueEntry::DeletedMark;

  const Catalogue catalogue = ReadCatalogue(image);
  EXPECT_EQ(catalogue.info.diskType, DiskType80Track2Side);
  EXPECT_EQ(catalogue.info.fileCount, 3);
  EXPECT_EQ(catalogue.info.freeSectors, 2541);
  EXPECT_EQ(catalogue.info.deletedCount, 1);
  EXPECT_EQ(std::string(catalogue.info.label.begin(), catalogue.info.label.begin() + 5), "GAMES");
  ASSERT_EQ(catalogue.entries.size(), 3u);
  const CatalogueEntry& second = catalogue.entries[1];
  EXPECT_EQ(std::string(second.name.begin(), second.name.end()), "FILE0001");
  EXPECT_EQ(second.type, 'C');
  EXPECT_EQ(second.start, 0x1234);
  EXPECT_EQ(second.length, 0x5678);
  EXPECT_EQ(second.sectors, 1);
  // `MakeTrdImage` puts file 1 at logical sector 17, which is sector 1 of track 1.
  EXPECT_EQ(second.firstSector, 1);
  EXPECT_EQ(second.firstTrack, 1);
  EXPECT_FALSE(second.Deleted());
  EXPECT_TRUE(catalogue.entries[2].Deleted());
}

TEST(Catalogue, TakesOnlyTheCountedEntriesAndKeepsAnEndMarkerAmongThem) {
  Bytes image = MakeTrdImage("", 4);
  // Entry 1 gets a zero as its first name byte.
  image[16] = 0;  // an end marker where a name should be
  image[FileCountOffset] = 2;
  const Catalogue catalogue = ReadCatalogue(image);
  ASSERT_EQ(catalogue.entries.size(), 2u);
  EXPECT_TRUE(catalogue.entries[1].EndMarker());
}

TEST(Catalogue, NeverReadsMoreThan128EntriesWhateverTheCount) {
  Bytes image = MakeTrdImage("", 0);
  image[FileCountOffset] = 255;
  // Only the catalogue area is passed in, and a count of 255 still yields 128 entries.
  EXPECT_EQ(ReadCatalogue(std::span(image).first(CatalogueBytes)).entries.size(), 128u);
}

TEST(Geometry, EachDiskTypeHasItsSizeAndFileSectors) {
  struct Case {
    std::uint8_t type;
    std::size_t size;
    int fileSectors;
  };
  // Each file-sector count is all sectors less track 0. For example, 655,360 / 256 = 2,560, and
  // 2,560 − 16 = 2,544.
  for (const Case c : {Case{22, 655'360, 2'544}, Case{23, 327'680, 1'264}, Case{24, 327'680, 1'264},
                       Case{25, 163'840, 624}}) {
    const auto geometry = GeometryOfDiskType(c.type);
    ASSERT_TRUE(geometry) << int(c.type);
    EXPECT_EQ(geometry->ImageSize(), c.size) << int(c.type);
    EXPECT_EQ(geometry->FileSectors(), c.fileSectors) << int(c.type);
  }
  // Types just outside 22..25 have no geometry.
  EXPECT_FALSE(GeometryOfDiskType(21));
  EXPECT_FALSE(GeometryOfDiskType(26));
}

TEST(Digest, Sha256OfKnownMessages) {
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace quillmoor
