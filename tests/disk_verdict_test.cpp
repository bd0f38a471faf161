#include "disk_verdict.h"

#include "disk_geometry.h"
#include "scan_buffer.h"
#include "test_support.h"
#include "trd_catalogue.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeTrdImage;
using testing::PlaceFile;

using testing::SetFreeSectors;

struct VerdictCase {
  const char* name;
  int files;                           // catalogue entries of the fresh disk
  std::function<void(Bytes&)> change;  // made to the fresh disk
  Verdict verdict;
  std::vector<std::string> reasons;
};

// A fresh disk with three files, or none, is consistent; each case breaks the
// signs named in its reasons, most of them one alone.
std::vector<VerdictCase> VerdictCases() {
  const auto none = [](Bytes&) {};
  return {
      {"FreshDiskWithFiles", 3, none, Verdict::Consistent, {}},
      {"FreshEmptyDisk", 0, none, Verdict::Consistent, {}},
      {"DeletedFileCounted",
       3,
       [](Bytes& d) {
         d[16] = CatalogueEntry::DeletedMark;
         d[DeletedCountOffset] = 1;
       },
       Verdict::Consistent,
       {}},
      // More sectors in files than the disk has: TR-DOS stores the negative
      // free count as its 16-bit two's complement.
      {"FreeCountWrappedBelowZero",
       11,
       [](Bytes& d) {
         for (int i = 0; i < 11; ++i) PlaceFile(d, i, 16 + i * 240, 240);
         d[FirstFreeSectorOffset] = (16 + 11 * 240) % 16;
         d[FirstFreeTrackOffset] = (16 + 11 * 240) / 16;
         SetFreeSectors(d, 2'544 - 11 * 240);
       },
       Verdict::Consistent,
       {}},
      // Each file lies in the sectors the one before it does not reach, and
      // the last one ends where the first free sector is.
      {"FilesOutOfOrder",
       3,
       [](Bytes& d) {
         PlaceFile(d, 0, 17, 1);
         PlaceFile(d, 1, 16, 1);
       },
       Verdict::Plausible,
       {"files out of order"}},
      // Boot code in the seven free sectors of track 0, the rest in order.
      {"FileOnTrackZero",
       3,
       [](Bytes& d) {
         PlaceFile(d, 0, 9, 7);
         PlaceFile(d, 1, 16, 1);
         PlaceFile(d, 2, 17, 1);
         d[FirstFreeSectorOffset] = 2;
         SetFreeSectors(d, 2'544 - 9);
       },
       Verdict::Plausible,
       {"a file on track 0"}},
      {"FirstFreeNotWhereTheFilesEnd",
       3,
       [](Bytes& d) { d[FirstFreeSectorOffset] = 9; },
       Verdict::Plausible,
       {"first free track 1 sector 9, expected track 1 sector 3"}},
      {"FreeCountWrong",
       3,
       [](Bytes& d) { SetFreeSectors(d, 2'100); },
       Verdict::Plausible,
       {"free count 2100, expected 2541"}},
      {"DeletedCountWrong",
       3,
       [](Bytes& d) { d[DeletedCountOffset] = 2; },
       Verdict::Plausible,
       {"deleted count 2, expected 0"}},
      {"EndMarkerAmongFiles",
       3,
       [](Bytes& d) { d[16] = 0; },
       Verdict::Plausible,
       {"end marker in 1 of 3 files"}},
      {"UnprintableName",
       3,
       [](Bytes& d) { d[16 + 3] = 0x80; },
       Verdict::Plausible,
       {"unprintable name in 1 of 3 files"}},
      {"UnprintableType",
       3,
       [](Bytes& d) { d[16 + 8] = 5; },
       Verdict::Plausible,
       {"unprintable name in 1 of 3 files"}},
      {"UnprintableLabel",
       3,
       [](Bytes& d) { d[LabelOffset + 9] = 0xB3; },
       Verdict::Plausible,
       {"unprintable label"}},
      {"ReservedBytesNotZero",
       3,
       [](Bytes& d) { d[2'281] = 1; },
       Verdict::Plausible,
       {"bytes 2280-2281 not zero"}},
      {"PasswordAreaNotBlank",
       3,
       [](Bytes& d) { d[2'285] = 'x'; },
       Verdict::Plausible,
       {"password area not blank"}},
      {"InfoSectorFirstByteNotZero",
       3,
       [](Bytes& d) { d[2'048] = 0x20; },
       Verdict::Plausible,
       {"byte 2048 not zero"}},
      {"EmptyDiskFirstFreeWrong",
       0,
       [](Bytes& d) { d[FirstFreeTrackOffset] = 0; },
       Verdict::Plausible,
       {"first free track 0 sector 0, expected track 1 sector 0"}},
      {"EmptyDiskFreeCountWrong",
       0,
       [](Bytes& d) { SetFreeSectors(d, 0); },
       Verdict::Plausible,
       {"free count 0, expected 2544"}},
      // A disk with files loses little by a broken layout: tools that move
      // files break several of its signs at once.
      {"LayoutBrokenEverywhere",
       3,
       [](Bytes& d) {
         PlaceFile(d, 0, 0, 1);
         PlaceFile(d, 2, 700, 1);
         SetFreeSectors(d, 9);
       },
       Verdict::Plausible,
       {"files out of order", "a file on track 0",
        "first free track 1 sector 3, expected track 43 sector 13", "free count 9, expected 2541"}},
      // The chance pattern zero runs give: 22 and 16 among zeros.
      {"EmptyDiskOfZeros",
       0,
       [](Bytes& d) {
         d[FirstFreeTrackOffset] = 0;
         SetFreeSectors(d, 0);
         std::fill_n(d.begin() + LabelOffset, LabelLength, 0);
       },
       Verdict::Doubtful,
       {"first free track 0 sector 0, expected track 1 sector 0", "free count 0, expected 2544"}},
      // Names of bytes that are not text, in most of the entries.
      {"MostNamesUnprintable",
       3,
       [](Bytes& d) {
         d[0] = 0xC3;
         d[16] = 0x90;
         d[2'285] = 7;  // in the password area
       },
       Verdict::Doubtful,
       {"unprintable name in 2 of 3 files", "password area not blank"}},
      {"UnknownDiskType",
       3,
       [](Bytes& d) { d[DiskInfoOffset] = 21; },
       Verdict::Doubtful,
       {"unknown disk type 21"}},
  };
}

void PrintTo(const VerdictCase& c, std::ostream* out) {
  *out << c.name;
}

class DiskVerdictSigns : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(DiskVerdictSigns, WeighsWhatTheCatalogueShows) {
  const VerdictCase& c = GetParam();
  Bytes image = MakeTrdImage("GAMES", c.files);
  c.change(image);
  const DiskVerdict verdict = JudgeDisk(image);
  EXPECT_EQ(VerdictName(verdict.verdict), std::string(VerdictName(c.verdict)));
  EXPECT_EQ(verdict.reasons, c.reasons);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskVerdictSigns, ::testing::ValuesIn(VerdictCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The free space of an empty disk follows its disk type.
TEST(DiskVerdict, TakesTheFreeSpaceFromTheDiskType) {
  const DiskGeometry geometry = *GeometryOfDiskType(23);
  Bytes image = MakeTrdImage("SMALL");
  image.resize(geometry.ImageSize());
  image[DiskInfoOffset] = geometry.diskType;
  EXPECT_EQ(JudgeDisk(image).reasons, std::vector<std::string>{"free count 2544, expected 1264"});
  SetFreeSectors(image, geometry.FileSectors());
  EXPECT_EQ(JudgeDisk(image).verdict, Verdict::Consistent);
}

TEST(DiskVerdict, CallsTooShortAnImageDoubtful) {
  const Bytes image = MakeTrdImage("GAMES", 1);
  EXPECT_EQ(JudgeDisk(std::span(image).first(CatalogueBytes - 1)).verdict, Verdict::Doubtful);
}

// Real disks break several signs (files moved by other tools, boot code on
// track 0, a wrapped free count, an unprintable label), yet every one the
// recogniser accepts must be worth writing.
TEST(DiskVerdict, NoRealDiskIsDoubtful) {
  const fs::path corpus = testing::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared TRD corpus is not present; skipping";
  int accepted = 0;
  int consistent = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".trd") continue;
    Bytes image = testing::ReadFileBytes(entry.path());
    // A short image reads as zeros beyond its end, as the scan gives it.
    if (image.size() < TrdImageSize) image.resize(TrdImageSize, 0);
    if (!MatchTrdAt(image, DiskInfoOffset)) continue;
    ++accepted;
    const DiskVerdict verdict = JudgeDisk(std::span(image).first(TrdImageSize));
    if (verdict.verdict == Verdict::Consistent) ++consistent;
    std::string reasons;
    for (const std::string& reason : verdict.reasons) reasons += "; " + reason;
    EXPECT_NE(verdict.verdict, Verdict::Doubtful) << entry.path().filename() << reasons;
  }
  EXPECT_GT(accepted, 0);
  // The figure for the record; a doubtful disk has failed above.
  std::cout << "corpus: " << accepted << " disks accepted, " << consistent << " consistent\n";
}

}  // namespace
}  // namespace quillmoor
