#include "trd_recogniser.h"

#include "test_support.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::Bytes;
using testing::MakeTrdImage;

struct RecogniserCase {
  std::string name;
  int files;  // catalogue entries the base image has
  std::function<void(Bytes&)> change;
  bool accepted;
};

// Each case changes one field of a sound image to a value just inside or just
// outside what a real disk can hold.
const RecogniserCase kCases[] = {
    {"FreshlyFormattedDisk", 0, [](Bytes&) {}, true},
    {"DiskWithFiles", 5, [](Bytes&) {}, true},
    {"OtherDiskType", 0, [](Bytes& b) { b[DiskInfoOffset] = 23; }, false},
    {"NoTrDosId", 0, [](Bytes& b) { b[TrDosIdOffset] = 15; }, false},
    {"FirstFreeTrack159", 0, [](Bytes& b) { b[FirstFreeTrackOffset] = 159; }, true},
    // A full disk has every track in use: its first free track is 160.
    {"FullDiskFirstFreeTrack160", 0, [](Bytes& b) { b[FirstFreeTrackOffset] = 160; }, true},
    {"FirstFreeTrack161", 0, [](Bytes& b) { b[FirstFreeTrackOffset] = 161; }, false},
    {"FirstFreeTrack200ReadUnsigned", 0, [](Bytes& b) { b[FirstFreeTrackOffset] = 200; }, false},
    {"FirstFreeSector15", 0, [](Bytes& b) { b[FirstFreeSectorOffset] = 15; }, true},
    {"FirstFreeSector16", 0, [](Bytes& b) { b[FirstFreeSectorOffset] = 16; }, false},
    {"Deleted128", 0, [](Bytes& b) { b[DeletedCountOffset] = 128; }, true},
    {"Deleted129", 0, [](Bytes& b) { b[DeletedCountOffset] = 129; }, false},
    // With 128 files the entry after the last is the first 16 bytes of the
    // disk-information sector, zero on a fresh disk.
    {"Files128", 128, [](Bytes&) {}, true},
    {"Files129", 128, [](Bytes& b) { b[FileCountOffset] = 129; }, false},
    {"Files200ReadUnsigned", 128, [](Bytes& b) { b[FileCountOffset] = 200; }, false},
    {"DeletedEntryName", 3, [](Bytes& b) { b[0] = 1; }, true},
    {"NameByte2", 3, [](Bytes& b) { b[0] = 2; }, false},
    {"NameByte31", 3, [](Bytes& b) { b[16] = 31; }, false},
    {"NameByte32", 3, [](Bytes& b) { b[16] = 32; }, true},
    {"NameByte255", 3, [](Bytes& b) { b[16] = 255; }, true},
    {"EntrySector15Track159", 3, [](Bytes& b) { b[14] = 15, b[15] = 159; }, true},
    {"EntrySector16", 3, [](Bytes& b) { b[14] = 16; }, false},
    {"EntryTrack160", 3, [](Bytes& b) { b[15] = 160; }, false},
    // Entry N, the one after the last file, is checked as well ...
    {"EntryAfterLastFileSector16", 3, [](Bytes& b) { b[3 * 16 + 14] = 16; }, false},
    {"EntryAfterLastFileTrack160", 3, [](Bytes& b) { b[3 * 16 + 15] = 160; }, false},
    {"EntryAfterLastFileName5", 3, [](Bytes& b) { b[3 * 16] = 5; }, false},
    // ... but nothing beyond it.
    {"JunkTwoEntriesAfterLastFile", 3, [](Bytes& b) { b[4 * 16] = 5, b[4 * 16 + 15] = 200; }, true},
    {"FileDataIsNeverLookedAt", 0,
     [](Bytes& b) { std::fill(b.begin() + 4096, b.end(), std::uint8_t{0xFF}); }, true},
};

class RecogniserTest : public ::testing::TestWithParam<RecogniserCase> {};

TEST_P(RecogniserTest, DecidesAsARealDiskWould) {
  Bytes image = MakeTrdImage("CASE", GetParam().files);
  GetParam().change(image);
  EXPECT_EQ(MatchTrdAt(image, DiskInfoOffset), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Fields, RecogniserTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

// Every case above is for a type-22 disk, and the any-geometry test decides it
// the same way, except that type 23 is a sound 40-track disk there.
TEST_P(RecogniserTest, AnyGeometryDecidesA22DiskTheSameWay) {
  Bytes image = MakeTrdImage("CASE", GetParam().files);
  GetParam().change(image);
  const bool accepted = GetParam().accepted || GetParam().name == "OtherDiskType";
  EXPECT_EQ(MatchAnyTrdAt(image, DiskInfoOffset).has_value(), accepted);
}

// Each geometry with its track limits at their edges: the first free track
// at most the logical track count (a full disk), a file's first track below it.
TEST(Recogniser, AnyGeometryScalesTheTrackLimitsToTheDisk) {
  for (const DiskGeometry& geometry :
       {Geometry80Track2Side, Geometry40Track2Side, Geometry80Track1Side, Geometry40Track1Side}) {
    const auto tracks = static_cast<std::uint8_t>(geometry.LogicalTracks());
    SCOPED_TRACE(static_cast<int>(tracks));
    Bytes image = MakeTrdImage("SHAPE", 3);
    image[DiskInfoOffset] = geometry.diskType;
    const auto match = [&image] { return MatchAnyTrdAt(image, DiskInfoOffset); };

    ASSERT_TRUE(match().has_value());
    EXPECT_EQ(match()->diskType, geometry.diskType);
    EXPECT_EQ(match()->ImageSize(), geometry.ImageSize());
    image[FirstFreeTrackOffset] = tracks;
    EXPECT_TRUE(match()) << "a full disk";
    image[FirstFreeTrackOffset] = static_cast<std::uint8_t>(tracks + 1);
    EXPECT_FALSE(match()) << "first free track past the full disk's";
    image[FirstFreeTrackOffset] = 1;
    image[1 * 16 + 15] = static_cast<std::uint8_t>(tracks - 1);
    EXPECT_TRUE(match()) << "a file on the last track";
    image[3 * 16 + 15] = tracks;
    EXPECT_FALSE(match()) << "the entry after the last file on a track the disk lacks";
  }
  for (const std::uint8_t otherType : {21, 26}) {
    Bytes image = MakeTrdImage("OTHER");
    image[DiskInfoOffset] = otherType;
    EXPECT_FALSE(MatchAnyTrdAt(image, DiskInfoOffset)) << static_cast<int>(otherType);
  }
}

TEST(Recogniser, FindsTheDiskTypeByteAtAnyPosition) {
  // The same image one byte further along is found one byte further along.
  Bytes buffer(DiskInfoOffset + 1 + TrdImageSize, 0x55);
  testing::PlaceAt(buffer, 1, MakeTrdImage("SHIFTED"));
  EXPECT_FALSE(MatchTrdAt(buffer, DiskInfoOffset));
  EXPECT_TRUE(MatchTrdAt(buffer, DiskInfoOffset + 1));
}

}  // namespace
}  // namespace quillmoor
