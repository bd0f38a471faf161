/*
 * Checks SclToTrd, which lays an SCL archive's file headers and data out as a TR-DOS disk image.
 * Each synthetic test builds an archive with MakeSclArchive, matches it with MatchSclAt and
 * unpacks it through Unpack into a buffer prefilled with 0xEE, so bytes the conversion never wrote
 * stay recognisable. The results are checked against the disk information sector, the catalogue
 * and the data sectors, and then by MatchTrdAt and JudgeDisk, the same recogniser and verdict used
 * on real disks. The last test repeats the catalogue and data checks over a corpus of real
 * archives when one is present.
 */
#include "scl_to_trd.h"

#include "disk_verdict.h"
#include "scan_buffer.h"
#include "test_support.h"
#include "trd_catalogue.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeSclArchive;
using testing::SclFile;

constexpr std::size_t Sector = 256;
// With 16 sectors per track, track 1 begins 4,096 bytes in, just past track 0, which holds the
// catalogue and the info sector.
constexpr std::size_t FirstFileByte = 16 * Sector;  // track 1, sector 0

// The status SclToTrd returned, together with the disk buffer it was given.
struct Unpacked {
  SclUnpackError error;
  Bytes disk;
};

Unpacked Unpack(const Bytes& bytes) {
  const std::optional<SclArchive> archive = MatchSclAt(bytes, 0);
  EXPECT_TRUE(archive);
  // The 0xEE fill lets a byte left unwritten be told from one written as zero; if the match fails,
  // the error stays None and the disk keeps its fill.
  Unpacked unpacked{SclUnpackError::None, Bytes(TrdImageSize, 0xEE)};
  if (archive) unpacked.error = SclToTrd(bytes, *archive, unpacked.disk);
  return unpacked;
}

// The info sector as TR-DOS leaves it, byte for byte, after three files of 1,
// 14 and 2 sectors, the last one deleted.
TEST(SclToTrd, WritesTheDiskInformationSectorAsTrDosDoes) {
  const Bytes archive =
      MakeSclArchive({{"boot", 1, 'B', 140}, {"GAME", 14}, {"\x01gone", 2, 'C', 300}});
  const Unpacked unpacked = Unpack(archive);
  ASSERT_EQ(unpacked.error, SclUnpackError::None);
  const Bytes& disk = unpacked.disk;
  ASSERT_EQ(disk.size(), TrdImageSize);

  // The info sector is track 0 sector 8, bytes 2,048 to 2,303; every byte not set below must be
  // zero.
  Bytes info(256, 0);
  info[0xE1] = 1;                    // first free sector: 16 + 17 = track 2 sector 1
  info[0xE2] = 2;                    // first free track
  info[0xE3] = 22;                   // 80 tracks, two sides
  info[0xE4] = 3;                    // files
  // 2,527 sectors remain of 2,544, which is 9 × 256 + 223, so the low byte is 223 and the high
  // byte 9.
  info[0xE5] = (2'544 - 17) & 0xFF;  // free sectors, little-endian
  info[0xE6] = (2'544 - 17) >> 8;
  info[0xE7] = 16;                           // TR-DOS
  std::fill_n(info.begin() + 0xEA, 9, ' ');  // the password area
  // Counted because the third name begins with byte 0x01; that file still takes its 2 sectors and
  // its catalogue slot.
  info[0xF4] = 1;                            // deleted files
  std::fill_n(info.begin() + 0xF5, 8, ' ');  // the label
  EXPECT_EQ(Bytes(disk.begin() + 2'048, disk.begin() + 2'304), info);

  // The catalogue: each header as the archive holds it, then the file's place.
  const std::vector<std::pair<int, int>> places{{0, 1}, {1, 1}, {15, 1}};
  // Pairs are (first sector, first track): file 1 at sector 0 of track 1, file 2 after its 1
  // sector, file 3 after 1 + 14 = 15 sectors.
  for (std::size_t i = 0; i < 3; ++i) {
    // Archive headers are 14 bytes each after a 9-byte lead-in; catalogue entries are 16 bytes,
    // the extra two holding sector then track.
    const auto header = archive.begin() + static_cast<std::ptrdiff_t>(9 + 14 * i);
    const auto entry = disk.begin() + static_cast<std::ptrdiff_t>(16 * i);
    EXPECT_TRUE(std::equal(header, header + 14, entry)) << i;
    EXPECT_EQ((std::pair<int, int>{entry[14], entry[15]}), places[i]) << i;
  }
  // Unused catalogue slots, up to the info sector, stay zero.
  EXPECT_TRUE(std::all_of(disk.begin() + 3 * 16, disk.begin() + 2'048,
                          [](std::uint8_t b) { return b == 0; }));

  // The files' sectors one after another from track 1, nothing after them.
  const auto data = archive.begin() + 9 + 3 * 14;
  // All 17 data sectors are copied as one contiguous run, in header order.
  EXPECT_TRUE(std::equal(data, data + 17 * Sector, disk.begin() + FirstFileByte));
  EXPECT_TRUE(std::all_of(disk.begin() + FirstFileByte + 17 * Sector, disk.end(),
                          [](std::uint8_t b) { return b == 0; }));

  // The disk must also pass as one TR-DOS wrote: recognised at the info sector and judged
  // consistent.
  EXPECT_TRUE(MatchTrdAt(disk, DiskInfoOffset));
  const DiskVerdict verdict = JudgeDisk(disk);
  EXPECT_STREQ(VerdictName(verdict.verdict), "consistent");
}

TEST(SclToTrd, AnArchiveFillingTheDiskEndsAtTrack160) {
  // 9 × 255 + 249 = 2,544 sectors, exactly the free space, so the first free place is 16 + 2,544 =
  // 2,560 sectors in, which is track 160 sector 0, with none free.
  std::vector<SclFile> files(9, {"BIG", 255});
  files.push_back({"LAST", 2'544 - 9 * 255});
  const Unpacked unpacked = Unpack(MakeSclArchive(files));
  ASSERT_EQ(unpacked.error, SclUnpackError::None);
  EXPECT_EQ(unpacked.disk[FirstFreeTrackOffset], 160);
  EXPECT_EQ(unpacked.disk[FirstFreeSectorOffset], 0);
  EXPECT_EQ(unpacked.disk[FreeSectorsOffset], 0);
  EXPECT_EQ(unpacked.disk[FreeSectorsOffset + 1], 0);
  EXPECT_EQ(JudgeDisk(unpacked.disk).verdict, Verdict::Consistent);
}

TEST(SclToTrd, AnArchiveLargerThanTheDiskGivesNoDisk) {
  std::vector<SclFile> files(9, {"BIG", 255});
  // One sector more than fits, 2,545, so the conversion must refuse.
  files.push_back({"LAST", 2'545 - 9 * 255});
  const Unpacked unpacked = Unpack(MakeSclArchive(files));
  EXPECT_EQ(unpacked.error, SclUnpackError::TooLarge);
  EXPECT_STRNE(SclUnpackErrorText(unpacked.error), "");
  EXPECT_TRUE(std::all_of(unpacked.disk.begin(), unpacked.disk.end(), [](std::uint8_t b) {
    return b == 0xEE;
  })) << "the disk is left as it was";
}

// What the file lacks is written as zeros; the catalogue is whole.
TEST(SclToTrd, AnArchiveCutShortUnpacksWithZerosForWhatIsMissing) {
  Bytes archive = MakeSclArchive({{"ONE", 2}, {"TWO", 3}}, false);
  // Keeps the 37 header bytes, the first 3 of the 5 data sectors and 100 bytes of the fourth.
  const std::size_t kept = 9 + 2 * 14 + 3 * Sector + 100;
  archive.resize(kept);
  const Unpacked unpacked = Unpack(archive);
  ASSERT_EQ(unpacked.error, SclUnpackError::None);
  const auto data = archive.begin() + 9 + 2 * 14;
  // The data the truncated archive still holds lands unchanged from track 1 on.
  EXPECT_TRUE(std::equal(data, archive.end(), unpacked.disk.begin() + FirstFileByte));
  EXPECT_TRUE(std::all_of(unpacked.disk.begin() + FirstFileByte + 3 * Sector + 100,
                          unpacked.disk.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(unpacked.disk[FileCountOffset], 2);
  // The catalogue still accounts for all 5 sectors: 16 + 5 puts the first free place at track 1
  // sector 5.
  EXPECT_EQ(unpacked.disk[FirstFreeSectorOffset], 5);
}

// Every real archive unpacks to a disk whose catalogue lists its files, whose
// sectors hold them, and which the recogniser and the verdict take for a disk
// TR-DOS wrote.
TEST(SclToTrd, EveryRealArchiveUnpacksToAConsistentDisk) {
  const fs::path corpus = testing::SclCorpusDir();
  // Skipped rather than failed when no corpus directory is configured.
  if (corpus.empty()) GTEST_SKIP() << "the shared SCL corpus is not present; skipping";
  int unpacked = 0;
  for (const auto& file : fs::directory_iterator(corpus)) {
    if (file.path().extension() != ".scl") continue;
    SCOPED_TRACE(file.path().filename().string());
    const Bytes bytes = testing::ReadFileBytes(file.path());
    const std::optional<SclArchive> archive = MatchSclAt(bytes, 0);
    ASSERT_TRUE(archive);
    Bytes disk(TrdImageSize, 0xEE);
    ASSERT_EQ(SclToTrd(bytes, *archive, disk), SclUnpackError::None);
    ++unpacked;

    const Catalogue catalogue = ReadCatalogue(disk);
    const std::vector<CatalogueEntry> headers = ReadSclEntries(bytes, *archive);
    ASSERT_EQ(catalogue.entries.size(), headers.size());
    // `from` walks the archive's data in header order, since each file's sectors follow the
    // previous file's.
    std::size_t from = archive->DataOffset();
    for (std::size_t i = 0; i < headers.size(); ++i) {
      const CatalogueEntry& entry = catalogue.entries[i];
      EXPECT_EQ(entry.name, headers[i].name) << i;
      EXPECT_EQ(entry.type, headers[i].type) << i;
      EXPECT_EQ(entry.start, headers[i].start) << i;
      EXPECT_EQ(entry.length, headers[i].length) << i;
      EXPECT_EQ(entry.sectors, headers[i].sectors) << i;
      // The file's sectors, found where the catalogue says they are.
      const std::size_t at = (entry.firstTrack * 16u + entry.firstSector) * Sector;
      const std::size_t size = entry.sectors * Sector;
      EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                             bytes.begin() + static_cast<std::ptrdiff_t>(from + size),
                             disk.begin() + static_cast<std::ptrdiff_t>(at)))
          << i;
      from += size;
    }
    EXPECT_TRUE(MatchTrdAt(disk, DiskInfoOffset));
    const DiskVerdict verdict = JudgeDisk(disk);
    std::string reasons;
    // Joins the verdict's reasons so that a failure shows why the disk was not judged consistent.
    for (const std::string& reason : verdict.reasons) reasons += "; " + reason;
    EXPECT_STREQ(VerdictName(verdict.verdict), "consistent") << reasons;
  }
  // Fails when the directory held no .scl file, so an empty corpus cannot pass.
  EXPECT_GT(unpacked, 0);
}

}  // namespace
}  // namespace quillmoor
