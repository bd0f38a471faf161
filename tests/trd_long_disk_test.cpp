#include "trd_long_disk.h"

#include "disk_verdict.h"
#include "scan_buffer.h"
#include "test_support.h"
#include "trd_catalogue.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeTrdImage;
using testing::PlaceFile;
using testing::SetFreeSectors;

void SetFirstFree(Bytes& image, int track, int sector) {
  image[FirstFreeTrackOffset] = static_cast<std::uint8_t>(track);
  image[FirstFreeSectorOffset] = static_cast<std::uint8_t>(sector);
}

struct LongCase {
  const char* name;
  std::function<void(Bytes&)> change;  // made to a fresh disk with three files
  int tracks;                          // tracks a side the image needs; 0: not recognised
};

std::vector<LongCase> LongCases() {
  return {
      {"OrdinaryDisk", [](Bytes&) {}, 0},
      // A full 80-track disk ends on track 159: MatchTrdAt's business.
      {"Full80TrackDisk", [](Bytes& d) { SetFirstFree(d, 160, 0); }, 0},
      {"FirstFreeOneSectorIntoTrack160", [](Bytes& d) { SetFirstFree(d, 160, 1); }, 81},
      {"FirstFreeTrack161", [](Bytes& d) { SetFirstFree(d, 161, 0); }, 81},
      {"FirstFreeTrack162", [](Bytes& d) { SetFirstFree(d, 162, 0); }, 81},
      {"FirstFreeTrack162Sector1", [](Bytes& d) { SetFirstFree(d, 162, 1); }, 82},
      // Files ending on track 165 need 83 tracks a side.
      {"FilesEndOnTrack165", [](Bytes& d) { SetFirstFree(d, 165, 3); }, 83},
      {"FilesFillTrack165", [](Bytes& d) { SetFirstFree(d, 166, 0); }, 83},
      {"Full86TrackDisk", [](Bytes& d) { SetFirstFree(d, 172, 0); }, 86},
      {"FirstFreePast86Tracks", [](Bytes& d) { SetFirstFree(d, 172, 1); }, 0},
      {"FirstFreeTrack200", [](Bytes& d) { SetFirstFree(d, 200, 0); }, 0},
      // The catalogue alone can reach past track 159, whatever the first free
      // sector says.
      {"FileStartsOnTrack163", [](Bytes& d) { PlaceFile(d, 2, 163 * 16 + 4, 1); }, 82},
      {"FileRunsFromTrack159IntoTrack161", [](Bytes& d) { PlaceFile(d, 2, 159 * 16 + 15, 20); },
       81},
      {"FileEndsOnTrack171", [](Bytes& d) { PlaceFile(d, 2, 171 * 16, 16); }, 86},
      {"FileEndsPast86Tracks", [](Bytes& d) { PlaceFile(d, 2, 171 * 16, 17); }, 0},
      {"FileStartsOnTrack172", [](Bytes& d) { PlaceFile(d, 2, 172 * 16, 1); }, 0},
      // The other signs of a disk, as MatchTrdAt tests them.
      {"OtherDiskType",
       [](Bytes& d) {
         SetFirstFree(d, 166, 0);
         d[DiskInfoOffset] = 23;
       },
       0},
      {"NoTrDosId",
       [](Bytes& d) {
         SetFirstFree(d, 166, 0);
         d[TrDosIdOffset] = 0;
       },
       0},
      {"FirstFreeSector16", [](Bytes& d) { SetFirstFree(d, 165, 16); }, 0},
      {"NameByte5",
       [](Bytes& d) {
         SetFirstFree(d, 166, 0);
         d[16] = 5;
       },
       0},
      {"EntryAfterLastFileOnTrack172",
       [](Bytes& d) {
         SetFirstFree(d, 166, 0);
         d[3 * 16 + 15] = 172;
       },
       0},
      {"Files129",
       [](Bytes& d) {
         SetFirstFree(d, 166, 0);
         d[FileCountOffset] = 129;
       },
       0},
  };
}

void PrintTo(const LongCase& c, std::ostream* out) {
  *out << c.name;
}

class LongDiskRecogniser : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongDiskRecogniser, TellsTheTracksTheImageMustHold) {
  Bytes image = MakeTrdImage("LONG", 3);
  GetParam().change(image);
  const std::optional<LongDisk> disk = MatchLongTrdAt(image, DiskInfoOffset);
  ASSERT_EQ(disk.has_value(), GetParam().tracks != 0);
  if (!disk) return;
  EXPECT_EQ(disk->tracks, GetParam().tracks);
  EXPECT_EQ(disk->ImageSize(), static_cast<std::size_t>(GetParam().tracks) * 8'192);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongDiskRecogniser, ::testing::ValuesIn(LongCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The free count says how many tracks the disk was formatted with, which may
// be more than its files reach; a count that names no such disk leaves the
// tracks the files need.
TEST(LongDisk, TakesTheFormattedTracksFromTheFreeCount) {
  Bytes image = MakeTrdImage("LONG", 3);
  SetFirstFree(image, 166, 0);
  for (const int formatted : {83, 84, 86}) {
    SetFreeSectors(image, (2 * formatted - 1) * 16 - 3);
    const std::optional<LongDisk> disk = MatchLongTrdAt(image, DiskInfoOffset);
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->tracks, 83);
    EXPECT_EQ(disk->formatted.tracks, formatted);
    EXPECT_EQ(disk->formatted.sides, 2);
    EXPECT_EQ(disk->formatted.diskType, 22);
  }
  for (const int free : {(2 * 82 - 1) * 16 - 3, (2 * 87 - 1) * 16 - 3, 2'544 - 3, 100}) {
    SetFreeSectors(image, free);
    EXPECT_EQ(MatchLongTrdAt(image, DiskInfoOffset)->formatted.tracks, 83) << free;
  }
}

// Files appended to a real disk until they end on track 165, as a tool that
// formats 83 tracks would have written them: an image of 679,936 bytes whose
// verdict, with the tracks it has, is that of the disk it came from.
TEST(LongDisk, ARealDiskGrownTo83TracksComesOutAt679936Bytes) {
  const fs::path corpus = testing::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared TRD corpus is not present; skipping";
  int grown = 0;
  for (const auto& file : fs::directory_iterator(corpus)) {
    if (file.path().extension() != ".trd") continue;
    Bytes image = testing::ReadFileBytes(file.path());
    if (image.size() != TrdImageSize || !MatchTrdAt(image, DiskInfoOffset)) continue;
    if (JudgeDisk(image).verdict != Verdict::Consistent) continue;
    SCOPED_TRACE(file.path().filename().string());

    Catalogue catalogue = ReadCatalogue(image);
    int next = image[FirstFreeTrackOffset] * 16 + image[FirstFreeSectorOffset];
    int files = catalogue.info.fileCount;
    int used = 2'544 - catalogue.info.freeSectors;
    const int end = 166 * 16;  // track 165 full
    image.resize(83 * 8'192, 0);
    for (; next < end; ++files) {
      ASSERT_LT(files, 128);
      const int sectors = std::min(255, end - next);
      std::uint8_t* entry = image.data() + files * CatalogueEntrySize;
      std::fill_n(entry, CatalogueEntrySize, 0);
      const std::string name = "GROWN" + std::to_string(files);
      std::copy(name.begin(), name.end(), entry);
      std::fill(entry + name.size(), entry + 8, ' ');
      entry[8] = 'C';
      entry[12] = static_cast<std::uint8_t>(sectors - 1);  // the length word's high byte
      PlaceFile(image, files, next, sectors);
      std::fill_n(image.begin() + next * 256, sectors * 256, static_cast<std::uint8_t>(files));
      next += sectors;
      used += sectors;
    }
    image[FileCountOffset] = static_cast<std::uint8_t>(files);
    SetFirstFree(image, 166, 0);
    SetFreeSectors(image, (2 * 83 - 1) * 16 - used);

    EXPECT_FALSE(MatchTrdAt(image, DiskInfoOffset)) << "an 80-track disk cannot hold it";
    const std::optional<LongDisk> disk = MatchLongTrdAt(image, DiskInfoOffset);
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->ImageSize(), 679'936u);
    EXPECT_EQ(disk->formatted.tracks, 83);
    catalogue = ReadCatalogue(image);
    const DiskVerdict verdict = JudgeDisk(image, catalogue, disk->formatted);
    std::string reasons;
    for (const std::string& reason : verdict.reasons) reasons += "; " + reason;
    EXPECT_STREQ(VerdictName(verdict.verdict), "consistent") << reasons;
    // Judged as an 80-track disk, only its free count disagrees.
    const DiskVerdict asEighty = JudgeDisk(image, catalogue);
    ASSERT_EQ(asEighty.reasons.size(), 1u);
    EXPECT_EQ(asEighty.reasons[0].rfind("free count", 0), 0u) << asEighty.reasons[0];
    ++grown;
  }
  EXPECT_GT(grown, 0);
}

// A real disk in the corpus whose files reach track 163: the 80-track
// recogniser rejects it, this one tells its size, and with the tracks its
// free count names the verdict is not doubtful.
TEST(LongDisk, TheRealDiskReachingTrack163IsRecognised) {
  const fs::path corpus = testing::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared TRD corpus is not present; skipping";
  const fs::path path = corpus / "neg_ip_mafia96_track163.trd";
  if (!fs::exists(path)) GTEST_SKIP() << "neg_ip_mafia96_track163.trd is not in the corpus";
  Bytes image = testing::ReadFileBytes(path);
  ASSERT_FALSE(MatchTrdAt(image, DiskInfoOffset));
  const std::optional<LongDisk> disk = MatchLongTrdAt(image, DiskInfoOffset);
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->tracks, 82);
  EXPECT_EQ(disk->ImageSize(), 671'744u);
  EXPECT_EQ(disk->formatted.tracks, 85);
  const DiskVerdict verdict = JudgeDisk(image, ReadCatalogue(image), disk->formatted);
  std::string reasons;
  for (const std::string& reason : verdict.reasons) reasons += "; " + reason;
  EXPECT_NE(verdict.verdict, Verdict::Doubtful) << reasons;
}

}  // namespace
}  // namespace quillmoor
