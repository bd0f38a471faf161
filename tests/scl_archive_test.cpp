/*
 * Tests SCL archive handling on archives built by MakeSclArchive and then altered. MatchSclAt
 * counts files, sectors and odd headers into an SclArchive; CheckSclSum looks at what follows the
 * files; SclLength and JudgeScl turn the archive and that sum into a length and a verdict.
 * ReadSclEntries turns the headers into catalogue entries placed on an unpacked disk. When the
 * shared corpus is present, its real archives are checked with the same calls and found by
 * FindSclCandidate among random bytes. Archives with "SINCLAIR" planted in text or noise must be
 * judged doubtful.
 */
#include "scl_archive.h"

#include "candidate_search.h"
#include "scl_verdict.h"
#include "test_support.h"

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeSclArchive;
using testing::SclFile;

// Offsets of the first header's fields, counted from the signature.
constexpr std::size_t FirstName = SclHeadersOffset;
// A header is 14 bytes: an 8-byte name, the type at 8, two bytes at 9 and 10 that no case here
// changes, the length at 11 and the sector count at 13.
constexpr std::size_t FirstType = SclHeadersOffset + 8;
// The length is stored low byte first: setting bytes 0 and 1 gives 256, and bytes 1 and 1 give
// 257.
constexpr std::size_t FirstLength = SclHeadersOffset + 11;
constexpr std::size_t FirstSectors = SclHeadersOffset + 13;

// Read as name, sectors, type, length, these hold 1 + 5 + 2 = 8 sectors, which is the `sound`
// case's total.
std::vector<SclFile> ThreeFiles() {
  // Sizes that differ, so that a total or a place taken from the wrong
  // header shows.
  return {{"boot", 1, 'B', 140}, {"GAME", 5}, {"music", 2, 'C', 300}};
}

// The counts that MatchSclAt is expected to report for a case.
struct Signs {
  int files;
  int sectors;
  int unprintableNames;
  int emptyFiles;
  int overlongFiles;
};

// `make` builds the bytes only when the test runs.
struct RecogniserCase {
  const char* name;
  std::function<Bytes()> make;
  std::optional<Signs> expected;  // nothing: not recognised
};

// Takes the bytes by value, so the caller's archive is left untouched.
Bytes Changed(Bytes bytes, const std::function<void(Bytes&)>& change) {
  change(bytes);
  return bytes;
}

// Used only to shorten a copy, which cuts off whatever follows `count`.
Bytes FirstBytes(Bytes bytes, std::size_t count) {
  bytes.resize(count);
  return bytes;
}

std::vector<RecogniserCase> RecogniserCases() {
  // Captures `change` by value, so the generator can run after RecogniserCases has returned.
  const auto three = [](const std::function<void(Bytes&)>& change) {
    return [change] { return Changed(MakeSclArchive(ThreeFiles()), change); };
  };
  const Signs sound{3, 8, 0, 0, 0};
  return {
      {"SoundArchive", three([](Bytes&) {}), sound},
      {"SignatureLastByteWrong", three([](Bytes& b) { b[7] = 'r'; }), std::nullopt},
      {"SignatureFirstByteWrong", three([](Bytes& b) { b[0] = 's'; }), std::nullopt},
      {"NoFiles", three([](Bytes& b) { b[SclCountOffset] = 0; }), std::nullopt},
      {"OneFile",
       [] {
         // One file of 3 sectors gives Signs{1, 3, ...}.
         return MakeSclArchive({{"ONE", 3}});
       },
       Signs{1, 3, 0, 0, 0}},
      // A full catalogue's worth of files.
      {"Files128",
       [] {
         // 128 one-sector files are still accepted; 129 are refused.
         return MakeSclArchive(std::vector<SclFile>(128, {"F", 1}));
       },
       Signs{128, 128, 0, 0, 0}},
      {"Files129",
       [] {
         return MakeSclArchive(std::vector<SclFile>(129, {"F", 1}));
       },
       std::nullopt},
      {"Files255ReadUnsigned", three([](Bytes& b) { b[SclCountOffset] = 255; }), std::nullopt},
      // The count announces more headers than the bytes hold.
      {"HeadersCutShort", [] { return FirstBytes(MakeSclArchive(ThreeFiles()), 9 + 3 * 14 - 1); },
       std::nullopt},
      {"HeadersExactlyThere", [] { return FirstBytes(MakeSclArchive(ThreeFiles()), 9 + 3 * 14); },
       sound},
      {"SignatureOnly", [] { return FirstBytes(MakeSclArchive(ThreeFiles()), 8); }, std::nullopt},
      {"UnprintableName", three([](Bytes& b) { b[FirstName + 2] = 0x8F; }), Signs{3, 8, 1, 0, 0}},
      {"NameStartingWithAControlByte", three([](Bytes& b) { b[FirstName] = 2; }),
       Signs{3, 8, 1, 0, 0}},
      {"DeletedMarkIsNoUnprintableName", three([](Bytes& b) { b[FirstName] = 1; }), sound},
      {"UnprintableType", three([](Bytes& b) { b[FirstType] = 0; }), Signs{3, 8, 1, 0, 0}},
      {"EmptyFile", three([](Bytes& b) { b[FirstSectors] = 0, b[FirstLength] = 0; }),
       Signs{3, 7, 0, 1, 0}},
      // 140 bytes need one sector; 257 need two.
      {"LengthFillingItsSector",
       three([](Bytes& b) { b[FirstLength] = 0, b[FirstLength + 1] = 1; }), sound},
      {"LengthOneByteLongerThanItsSectors",
       three([](Bytes& b) { b[FirstLength] = 1, b[FirstLength + 1] = 1; }), Signs{3, 8, 0, 0, 1}},
      // As many sectors as a disk has, and one more.
      {"FillsADisk",
       [] {
         // Nine files of 255 sectors make 2,295, and the last adds 249, for exactly 2,544 sectors.
         std::vector<SclFile> files(9, {"BIG", 255});
         files.push_back({"LAST", 2'544 - 9 * 255});
         return MakeSclArchive(files);
       },
       Signs{10, 2'544, 0, 0, 0}},
      {"OneSectorPastADisk",
       [] {
         // Here the last file has 250 sectors, for 2,545 in all. The archive is still recognised,
         // but FitsDisk turns false.
         std::vector<SclFile> files(9, {"BIG", 255});
         files.push_back({"LAST", 2'545 - 9 * 255});
         return MakeSclArchive(files);
       },
       Signs{10, 2'545, 0, 0, 0}},
  };
}

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const RecogniserCase& c, std::ostream* out) {
  *out << c.name;
}

class SclRecogniser : public ::testing::TestWithParam<RecogniserCase> {};

TEST_P(SclRecogniser, DescribesWhatTheHeadersSay) {
  const Bytes bytes = GetParam().make();
  const std::optional<SclArchive> archive = MatchSclAt(bytes, 0);
  const std::optional<Signs>& expected = GetParam().expected;
  // Recognition has to match whether the case expects counts at all.
  ASSERT_EQ(archive.has_value(), expected.has_value());
  if (!archive) return;
  EXPECT_EQ(archive->files, expected->files);
  EXPECT_EQ(archive->sectors, expected->sectors);
  EXPECT_EQ(archive->unprintableNames, expected->unprintableNames);
  EXPECT_EQ(archive->emptyFiles, expected->emptyFiles);
  EXPECT_EQ(archive->overlongFiles, expected->overlongFiles);
  // FitsDisk holds exactly when the sectors stay within 2,544.
  EXPECT_EQ(archive->FitsDisk(), expected->sectors <= 2'544);
  // The length counts 9 bytes of signature and count, 14 per header and 256 per sector: the sound
  // archive gives 9 + 42 + 2,048 = 2,099.
  EXPECT_EQ(archive->Length(), 9 + 14u * expected->files + 256u * expected->sectors);
}

INSTANTIATE_TEST_SUITE_P(Headers, SclRecogniser, ::testing::ValuesIn(RecogniserCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SclRecogniser, FindsTheSignatureAtItsPositionAndNeverReadsPastTheBytes) {
  const Bytes archive = MakeSclArchive(ThreeFiles());
  // Five 'S' bytes before the archive, so its signature starts at 5 and a match shifted by one
  // byte either way must fail.
  Bytes bytes(5, 'S');
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  EXPECT_FALSE(MatchSclAt(bytes, 4));
  EXPECT_TRUE(MatchSclAt(bytes, 5));
  EXPECT_FALSE(MatchSclAt(bytes, 6));
  // Positions at and near the end: too few bytes for a signature and count.
  const std::span<const std::uint8_t> head = std::span(bytes).first(5 + 8);
  for (std::size_t p = 0; p <= head.size(); ++p) EXPECT_FALSE(MatchSclAt(head, p)) << p;
}

// The bytes each case leaves after the archive's files.
struct SumCase {
  const char* name;
  std::function<void(Bytes&)> change;  // made to the archive with its sum
  SclSum sum;
};

std::vector<SumCase> SumCases() {
  // Removes the four-byte sum that MakeSclArchive puts after the files.
  const auto dropSum = [](Bytes& b) { b.erase(b.end() - 4, b.end()); };
  return {
      {"SumFollows", [](Bytes&) {}, SclSum::Matches},
      {"SumFollowedByOtherData", [](Bytes& b) { b.insert(b.end(), 100, 0x5A); }, SclSum::Matches},
      {"SumOneOff", [](Bytes& b) { b.back() ^= 1; }, SclSum::Differs},
      // The sum covers the signature and headers too.
      {"HeaderChangedAfterSumWasTaken", [](Bytes& b) { b[FirstName] = 'X'; }, SclSum::Differs},
      {"OtherDataWhereTheSumWouldBe",
       [&](Bytes& b) {
         // Four zero bytes stand where the sum was, so something follows the files but does not
         // match.
         dropSum(b);
         b.insert(b.end(), 4, 0);
       },
       SclSum::Differs},
      {"FileEndsAfterTheFiles", dropSum, SclSum::Absent},
      {"FileEndsThreeBytesIntoTheSum", [](Bytes& b) { b.pop_back(); }, SclSum::Absent},
      {"FileEndsOneByteBeforeTheFilesDo",
       [&](Bytes& b) {
         // Without the sum and one byte more, the files themselves end one byte short.
         dropSum(b);
         b.pop_back();
       },
       SclSum::CutShort},
  };
}

void PrintTo(const SumCase& c, std::ostream* out) {
  *out << c.name;
}

class SclSumCheck : public ::testing::TestWithParam<SumCase> {};

TEST_P(SclSumCheck, TellsWhatFollowsTheFiles) {
  Bytes bytes = MakeSclArchive(ThreeFiles());
  GetParam().change(bytes);
  const std::optional<SclArchive> archive = MatchSclAt(bytes, 0);
  ASSERT_TRUE(archive);
  const SclSum sum = CheckSclSum(bytes, *archive);
  // Compares by name so that a failure prints readable values.
  EXPECT_STREQ(SclSumName(sum), SclSumName(GetParam().sum));
  // 9 + 3 × 14 + 8 × 256 = 2,099 bytes. SclLength adds the four sum bytes only when the sum
  // matches.
  const std::size_t length = 9 + 3 * 14 + 8 * 256;
  EXPECT_EQ(SclLength(*archive, sum), sum == SclSum::Matches ? length + 4 : length);
}

INSTANTIATE_TEST_SUITE_P(Ends, SclSumCheck, ::testing::ValuesIn(SumCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SclEntries, ReadsEachHeaderWithTheFilesPlaceOnTheUnpackedDisk) {
  // 15 sectors before the third file, so that it starts at track 1 sector 15
  // and the fourth on track 2.
  const Bytes bytes = MakeSclArchive(
      {{"boot", 1, 'B', 140}, {"GAME", 14}, {"music", 2, 'C', 300}, {"\x01gone", 1, 'D'}});
  const std::optional<SclArchive> archive = MatchSclAt(bytes, 0);
  ASSERT_TRUE(archive);
  const std::vector<CatalogueEntry> entries = ReadSclEntries(bytes, *archive);
  ASSERT_EQ(entries.size(), 4u);
  // Names come back padded with spaces to eight bytes.
  EXPECT_EQ(std::string(entries[0].name.begin(), entries[0].name.end()), "boot    ");
  EXPECT_EQ(entries[0].type, 'B');
  EXPECT_EQ(entries[0].start, 0x8000);
  EXPECT_EQ(entries[0].length, 140);
  EXPECT_EQ(entries[2].length, 300);
  EXPECT_EQ(entries[1].sectors, 14);
  // A first name byte of 1 marks the entry as deleted.
  EXPECT_TRUE(entries[3].Deleted());
  const std::vector<std::pair<int, int>> places{{1, 0}, {1, 1}, {1, 15}, {2, 1}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ((std::pair<int, int>{entries[i].firstTrack, entries[i].firstSector}), places[i]) << i;
  }
}

// 16 × 255 = 4,080 sectors fill tracks 1 to 255 at 16 per track.
TEST(SclEntries, FilesPastTrack255OfAnArchiveTooLargeForADiskHaveNoPlace) {
  // 16 files of 255 sectors fill tracks 1 to 255; the 17th would start on 256.
  std::vector<SclFile> files(16, {"BIG", 255});
  files.push_back({"PAST", 1});
  const Bytes bytes = MakeSclArchive(files);
  const std::optional<SclArchive> archive = MatchSclAt(bytes, 0);
  ASSERT_TRUE(archive);
  const std::vector<CatalogueEntry> entries = ReadSclEntries(bytes, *archive);
  // Entry 15 starts 15 × 255 = 3,825 sectors in: track 1 + 3,825 / 16 = 240, sector 3,825 % 16 =
  // 1.
  EXPECT_EQ(entries[15].firstTrack, 240);
  EXPECT_EQ(entries[15].firstSector, 1);
  // The 17th file would start on track 256, so both of its fields are reported as 0.
  EXPECT_EQ(entries[16].firstTrack, 0);
  EXPECT_EQ(entries[16].firstSector, 0);
}

struct VerdictCase {
  const char* name;
  SclArchive archive;
  SclSum sum;
  Verdict verdict;
  std::vector<std::string> reasons;
};

// Builds an archive with only the counts that JudgeScl weighs.
SclArchive Archive(int files, int sectors, int unprintable = 0, int empty = 0, int overlong = 0) {
  SclArchive archive;
  archive.files = files;
  archive.sectors = sectors;
  archive.unprintableNames = unprintable;
  archive.emptyFiles = empty;
  archive.overlongFiles = overlong;
  return archive;
}

std::vector<VerdictCase> VerdictCases() {
  return {
      {"SumMatches", Archive(3, 8), SclSum::Matches, Verdict::Consistent, {}},
      {"SumDiffers", Archive(3, 8), SclSum::Differs, Verdict::Plausible, {"sum differs"}},
      {"NoSum", Archive(3, 8), SclSum::Absent, Verdict::Plausible, {"no sum"}},
      {"CutShort",
       Archive(3, 8),
       SclSum::CutShort,
       Verdict::Plausible,
       {"cut short before the sum"}},
      {"OneUnprintableNameOfEight",
       Archive(8, 8, 1),
       SclSum::Absent,
       Verdict::Plausible,
       {"no sum", "unprintable name in 1 of 8 files"}},
      // A real one-file archive with a sum survives one odd header ...
      {"OnlyNameUnprintableSumMatches",
       Archive(1, 8, 1),
       SclSum::Matches,
       Verdict::Plausible,
       {"unprintable name in 1 of 1 files"}},
      // ... but random bytes after "SINCLAIR" with no sum after them do not.
      {"OnlyNameUnprintableSumDiffers",
       Archive(1, 8, 1),
       SclSum::Differs,
       Verdict::Doubtful,
       {"sum differs", "unprintable name in 1 of 1 files"}},
      {"MostFilesEmpty",
       Archive(3, 8, 0, 2),
       SclSum::Absent,
       Verdict::Doubtful,
       {"no sum", "empty file in 2 of 3 files"}},
      // Being cut short by the end of the file keeps the other signs.
      {"CutShortWithAnOverlongFile",
       Archive(1, 8, 0, 0, 1),
       SclSum::CutShort,
       Verdict::Doubtful,
       {"cut short before the sum", "file longer than its sectors in 1 of 1 files"}},
      {"PastADiskWithItsSum",
       Archive(20, 3'000),
       SclSum::Matches,
       Verdict::Plausible,
       {"3000 sectors, more than a disk's 2544"}},
      {"PastADiskNoSum",
       Archive(20, 3'000),
       SclSum::Absent,
       Verdict::Plausible,
       {"no sum", "3000 sectors, more than a disk's 2544"}},
      {"PastADiskNoSumOneOddName",
       Archive(20, 3'000, 1),
       SclSum::Absent,
       Verdict::Doubtful,
       {"no sum", "unprintable name in 1 of 20 files", "3000 sectors, more than a disk's 2544"}},
      {"EverySign",
       Archive(4, 3'000, 4, 1, 2),
       SclSum::Differs,
       Verdict::Doubtful,
       {"sum differs", "unprintable name in 4 of 4 files", "empty file in 1 of 4 files",
        "file longer than its sectors in 2 of 4 files", "3000 sectors, more than a disk's 2544"}},
  };
}

void PrintTo(const VerdictCase& c, std::ostream* out) {
  *out << c.name;
}

class SclVerdictSigns : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(SclVerdictSigns, WeighsTheSumAndWhatOnlyChanceGives) {
  const VerdictCase& c = GetParam();
  const DiskVerdict verdict = JudgeScl(c.archive, c.sum);
  // Compares by name so that a failure prints readable values.
  EXPECT_STREQ(VerdictName(verdict.verdict), VerdictName(c.verdict));
  // The reasons must match in order as well as in wording.
  EXPECT_EQ(verdict.reasons, c.reasons);
}

INSTANTIATE_TEST_SUITE_P(Cases, SclVerdictSigns, ::testing::ValuesIn(VerdictCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct CorpusArchive {
  std::string name;
  Bytes bytes;
  int files;
  int sectors;
  std::string checksum;  // matches, absent or differs
};

// Each provenance row has six columns: column 0 is the file name, 3 the file count, 4 the sector
// count and 5 the sum's name. std::stoi throws if a count column is not a number.
std::vector<CorpusArchive> LoadSclCorpus(const fs::path& dir) {
  std::vector<CorpusArchive> archives;
  for (const std::vector<std::string>& columns : testing::ProvenanceRows(dir, 6)) {
    archives.push_back({columns[0], testing::ReadFileBytes(dir / columns[0]), std::stoi(columns[3]),
                        std::stoi(columns[4]), columns[5]});
  }
  return archives;
}

TEST(SclCorpus, EveryRealArchiveIsRecognisedWithTheVerdictItsSumGives) {
  const fs::path corpus = testing::SclCorpusDir();
  // When the corpus folder is not there, the test is skipped instead of failing.
  if (corpus.empty()) GTEST_SKIP() << "the shared SCL corpus is not present; skipping";
  const std::vector<CorpusArchive> archives = LoadSclCorpus(corpus);
  ASSERT_FALSE(archives.empty());
  for (const CorpusArchive& real : archives) {
    SCOPED_TRACE(real.name);
    const std::optional<SclArchive> archive = MatchSclAt(real.bytes, 0);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->files, real.files);
    EXPECT_EQ(archive->sectors, real.sectors);
    const SclSum sum = CheckSclSum(real.bytes, *archive);
    EXPECT_EQ(SclSumName(sum), real.checksum);
    const DiskVerdict verdict = JudgeScl(*archive, sum);
    // Only a matching sum makes a real archive consistent; every other sum leaves it plausible.
    EXPECT_STREQ(VerdictName(verdict.verdict),
                 real.checksum == "matches" ? "consistent" : "plausible");
    // When the sum differs, four trailing bytes are in the file but not counted; otherwise the
    // length is the whole file.
    EXPECT_EQ(SclLength(*archive, sum),
              sum == SclSum::Differs ? real.bytes.size() - 4 : real.bytes.size());
  }
}

// Among other data the search finds each archive where it was put, at an odd
// offset, and the recogniser accepts it there; the bytes that follow decide
// the sum.
TEST(SclCorpus, TheSearchFindsEveryRealArchiveAmongOtherData) {
  const fs::path corpus = testing::SclCorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared SCL corpus is not present; skipping";
  std::mt19937 random(2027);
  Bytes data;
  std::vector<std::size_t> placed;
  for (const CorpusArchive& real : LoadSclCorpus(corpus)) {
    // Gaps are odd, from 1 to 9,999 bytes, so archives land at odd offsets of many sizes.
    const std::size_t gap = 1 + 2 * (random() % 5'000);
    for (std::size_t i = 0; i < gap; ++i) data.push_back(static_cast<std::uint8_t>(random()));
    placed.push_back(data.size());
    data.insert(data.end(), real.bytes.begin(), real.bytes.end());
  }
  // Zero padding lets FindSclCandidate read SclCandidateBytes past every position up to `to`, the
  // end of the real data.
  data.resize(data.size() + SclCandidateBytes, 0);
  const std::size_t to = data.size() - SclCandidateBytes;
  std::vector<std::size_t> found;
  // Each search starts one byte after the last candidate, and the loop ends once a result reaches
  // `to`.
  for (std::size_t p = FindSclCandidate(data.data(), 0, to); p < to;
       p = FindSclCandidate(data.data(), p + 1, to)) {
    if (MatchSclAt(data, p)) found.push_back(p);
  }
  // Only the planted offsets may match, so nothing in the random gaps may pass MatchSclAt.
  EXPECT_EQ(found, placed);
}

// Produces at least 2^18 bytes of space-separated words. They include "SINCLAIR", so the signature
// turns up followed by a space.
Bytes TextAboutTheMachine(std::mt19937& random) {
  const std::vector<std::string> words{"the",   "SINCLAIR", "Spectrum", "ZX", "128K",  "was",
                                       "sold",  "in",       "1982",     "by", "a",     "disk",
                                       "drive", "TR-DOS",   "with",     "of", "BASIC", "and\n"};
  Bytes text;
  while (text.size() < (1 << 18)) {
    const std::string& word = words[random() % words.size()];
    text.insert(text.end(), word.begin(), word.end());
    text.push_back(' ');
  }
  return text;
}

// Prefixes each reason with "; " for the failure message.
std::string Reasons(const DiskVerdict& verdict) {
  std::string text;
  for (const std::string& reason : verdict.reasons) text += "; " + reason;
  return text;
}

// Text and random bytes, each with "SINCLAIR", a random count and random
// headers put in, the files and the sum whatever the data holds after them.
// None may pass as an archive worth keeping.
TEST(SclVerdict, SinclairPlantedInOrdinaryDataWithRandomHeadersIsDoubtful) {
  std::mt19937 random(1982);
  Bytes text = TextAboutTheMachine(random);
  Bytes noise(1 << 18);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());

  for (Bytes* data : {&text, &noise}) {
    for (int round = 0; round < 500; ++round) {
      // Leaves SclMatchReach bytes after p, so the planted headers fit. Later rounds may overwrite
      // earlier plants.
      const std::size_t p = random() % (data->size() - SclMatchReach);
      const auto at = data->begin() + static_cast<std::ptrdiff_t>(p);
      std::copy(SclSignature.begin(), SclSignature.end(), at);
      // From 1 to SclMaxFiles files, so the count alone never rules a match out.
      const auto count = static_cast<std::size_t>(1 + random() % SclMaxFiles);
      at[SclCountOffset] = static_cast<std::uint8_t>(count);
      for (std::size_t i = 0; i < SclHeaderSize * count; ++i) {
        at[static_cast<std::ptrdiff_t>(SclHeadersOffset + i)] = static_cast<std::uint8_t>(random());
      }
      // The span starts at the plant, so the match is made at position 0 of it.
      const std::span<const std::uint8_t> from = std::span(*data).subspan(p);
      const std::optional<SclArchive> archive = MatchSclAt(from, 0);
      ASSERT_TRUE(archive);
      const DiskVerdict verdict = JudgeScl(*archive, CheckSclSum(from, *archive));
      EXPECT_EQ(verdict.verdict, Verdict::Doubtful)
          << (data == &text ? "text" : "noise") << " at " << p << Reasons(verdict);
    }
  }
}

// The word as text holds it, followed by a space: 32 headers of text, whose
// names read, but whose lengths mostly need more sectors than the text's
// bytes give them.
TEST(SclVerdict, TheWordInTextIsDoubtful) {
  std::mt19937 random(1984);
  const Bytes text = TextAboutTheMachine(random);
  // Candidates stop SclMatchReach bytes before the end of the text.
  const std::size_t to = text.size() - SclMatchReach;
  int matches = 0;
  for (std::size_t p = FindSclCandidate(text.data(), 0, to); p < to;
       p = FindSclCandidate(text.data(), p + 1, to)) {
    const std::span<const std::uint8_t> from = std::span(text).subspan(p);
    const std::optional<SclArchive> archive = MatchSclAt(from, 0);
    if (!archive) continue;
    ++matches;
    const DiskVerdict verdict = JudgeScl(*archive, CheckSclSum(from, *archive));
    EXPECT_EQ(verdict.verdict, Verdict::Doubtful) << "at " << p << Reasons(verdict);
  }
  // Requires enough matches that the verdict check above has actually run.
  EXPECT_GT(matches, 100) << "the text should hold the word often";
}

}  // namespace
}  // namespace quillmoor
