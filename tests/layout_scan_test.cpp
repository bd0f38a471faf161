// Scans of dumps whose disks lie in every other byte or in swapped byte pairs,
// against the plainest reading of what they must find: every position of each
// layout's byte stream tested once, with zeros outside the file.

#include "byte_layout.h"
#include "extract_images.h"
#include "layout_guess.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::Bytes;
using testing::RecordingSink;

constexpr std::size_t T = TrdImageSize;

// The file byte that position `q` of the layout's stream stands for.
std::size_t FileIndex(Layout layout, std::size_t q) {
  return static_cast<std::size_t>(FileByteOf(layout, static_cast<std::int64_t>(q)));
}

// How many positions the layout's stream has for a file of `fileLength`
// bytes: those that stand for a file byte. A swapped stream of an odd length
// ends with the pair whose second byte the file lacks, read as zero.
std::size_t StreamLength(Layout layout, std::size_t fileLength) {
  switch (layout) {
    case Layout::Even:
      return (fileLength + 1) / 2;
    case Layout::Odd:
      return fileLength / 2;
    case Layout::Swapped:
      return (fileLength + 1) / 2 * 2;
    case Layout::Plain:
      break;
  }
  return fileLength;
}

// The layout's stream of `file`: a byte for every position, zero where the
// position stands for no byte of the file.
Bytes StreamOf(const Bytes& file, Layout layout) {
  Bytes stream(StreamLength(layout, file.size()));
  for (std::size_t q = 0; q < stream.size(); ++q) {
    const std::size_t at = FileIndex(layout, q);
    stream[q] = at < file.size() ? file[at] : 0;
  }
  return stream;
}

struct Expected {
  std::int64_t typeByteOffset;
  Layout layout;
  std::int64_t offset;  // of the image's first byte
  Bytes bytes;
};

// What a position-by-position check of each chosen layout finds, in the order
// the scan numbers images.
std::vector<Expected> CheckEveryPosition(const Bytes& file, const std::vector<Layout>& layouts) {
  std::vector<Expected> expected;
  for (const Layout layout : layouts) {
    const Bytes stream = StreamOf(file, layout);
    Bytes padded(DiskInfoOffset, 0);
    padded.insert(padded.end(), stream.begin(), stream.end());
    padded.resize(padded.size() + T, 0);
    for (std::size_t q = 0; q < stream.size(); ++q) {
      if (!MatchTrdAt(padded, DiskInfoOffset + q)) continue;
      const auto position = static_cast<std::int64_t>(q);
      Expected image{FileOffsetOf(layout, position), layout,
                     FileOffsetOf(layout, position - static_cast<std::int64_t>(DiskInfoOffset)),
                     Bytes(T)};
      std::memcpy(image.bytes.data(), padded.data() + q, T);
      expected.push_back(std::move(image));
    }
  }
  std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
    return std::tie(a.typeByteOffset, a.layout) < std::tie(b.typeByteOffset, b.layout);
  });
  return expected;
}

// Runs the scan over `file` and checks it against the position-by-position
// check: the same images, numbered in file order, each written as its stream
// holds it.
void ExpectScanAgrees(const Bytes& file, const std::vector<Layout>& layouts, std::size_t atLeast) {
  const std::vector<Expected> expected = CheckEveryPosition(file, layouts);
  ASSERT_GE(expected.size(), atLeast) << "the fixture plants that many images";
  testing::TempDir work;
  testing::WriteFileBytes(work / "dump.img", file);
  ScanBuffer buffer;
  RecordingSink sink;
  ExtractOptions options;
  options.layouts = layouts;
  EXPECT_EQ(ExtractImages((work / "dump.img").string(), sink, buffer, options),
            static_cast<int>(expected.size()));
  ASSERT_EQ(sink.images.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const FoundImage& image = sink.images[i];
    SCOPED_TRACE("image " + std::to_string(i + 1) + " at " + std::to_string(expected[i].offset) +
                 " " + std::string(LayoutName(expected[i].layout)));
    EXPECT_EQ(image.number, static_cast<int>(i + 1));
    EXPECT_EQ(image.layout, expected[i].layout);
    EXPECT_EQ(image.fileOffset, expected[i].offset);
    ASSERT_TRUE(image.written);
    EXPECT_TRUE(testing::ReadFileBytes(image.outputPath) == expected[i].bytes);
  }
}

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// Makes stream position `q` of the layout the disk-type byte of a sector the
// recogniser accepts, with an empty catalogue.
void PlantWindow(Bytes& file, Layout layout, std::size_t q) {
  const auto put = [&](std::size_t position, std::uint8_t value) {
    const std::size_t at = FileIndex(layout, position);
    if (at < file.size()) file[at] = value;
  };
  put(q - 2, 0);  // first free sector
  put(q - 1, 1);  // first free track
  put(q, DiskType80Track2Side);
  put(q + 1, 0);  // no files: only the first catalogue entry is looked at
  put(q + 4, TrDosId);
  put(q + 17, 0);  // deleted files
  if (q >= DiskInfoOffset) {
    for (std::size_t i = 0; i < 16; ++i) put(q - DiskInfoOffset + i, 0);
  }
}

// A random file with windows of every layout near the places where the
// scan's steps (1,310,720 file bytes) and pieces (256 KiB) begin, in the
// file's terms and in each half-rate stream's, and at the file's two ends.
Bytes WindowsOfEveryLayout() {
  Bytes file = RandomBytes(3 * 2 * T + 300'001, 20261211);  // odd: the last pair is short
  const std::size_t marks[] = {3,         262'144,   524'290,   655'357,   655'360,
                               786'432,   1'310'718, 1'310'720, 1'310'725, 1'572'864,
                               1'966'080, 2'621'437, 2'621'440, 3'932'160, 4'194'304};
  std::size_t i = 0;
  for (const std::size_t mark : marks) {
    for (const Layout layout : AllLayouts) {
      // Each layout's window a little apart from the others', so that none
      // overwrites another; the plain and swapped ones in the file's terms,
      // the half-rate ones in their stream's.
      const std::size_t q = mark + 40 * (i++ % 4) + 3000 * static_cast<std::size_t>(layout);
      if (FileIndex(layout, q + 18) < file.size()) PlantWindow(file, layout, q);
    }
  }
  // Windows so close to the end that their images are cut short by it.
  PlantWindow(file, Layout::Plain, file.size() - 30);
  PlantWindow(file, Layout::Swapped, file.size() - 60);
  PlantWindow(file, Layout::Even, file.size() / 2 - 25);
  PlantWindow(file, Layout::Odd, file.size() / 2 - 45);
  return file;
}

// Near misses, their disk-type bytes last in a piece of the file that the
// scan reads and searches at once (256 KiB pieces of 636 KiB steps), the
// deleted-file count, which the recogniser reads last, too high: a scan that
// tests them before it has read that byte takes them for disks. Nothing else
// is accepted, so nothing reads those bytes early.
Bytes NearMissesAtPieceEnds() {
  Bytes file = RandomBytes(2'100'000, 31);
  const std::size_t pieceEnds[] = {262'144,   524'288,   651'264,   913'408,  1'175'552,
                                   1'302'528, 1'564'672, 1'826'816, 1'953'792};
  for (std::size_t k = 0; k < std::size(pieceEnds); ++k) {
    const Layout layout = AllLayouts[k % 4];
    const std::size_t end = pieceEnds[k];
    // The stream position whose disk-type byte is the piece's last file
    // byte (for a half-rate stream, the last of its parity).
    const std::size_t q = layout == Layout::Plain     ? end - 1
                          : layout == Layout::Swapped ? (end - 1) ^ 1
                                                      : (end - 2) / 2;
    PlantWindow(file, layout, q);
    file[FileIndex(layout, q + 17)] = 200;
  }
  return file;
}

class LayoutAgreement : public ::testing::TestWithParam<std::vector<Layout>> {};

TEST_P(LayoutAgreement, FindsWhatAPositionByPositionCheckOfEachStreamFinds) {
  ExpectScanAgrees(WindowsOfEveryLayout(), GetParam(), 8 * GetParam().size());
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutAgreement,
                         ::testing::Values(std::vector<Layout>{Layout::Even},
                                           std::vector<Layout>{Layout::Odd},
                                           std::vector<Layout>{Layout::Swapped},
                                           std::vector<Layout>{Layout::Plain, Layout::Swapped},
                                           std::vector<Layout>{Layout::Plain, Layout::Even,
                                                               Layout::Odd, Layout::Swapped}),
                         [](const auto& testCase) {
                           std::string name;
                           for (const Layout layout : testCase.param)
                             name += std::string(LayoutName(layout)) + "_";
                           name.pop_back();
                           return name;
                         });

TEST(LayoutScan, NearMissesAtPieceEndsAreTestedOnlyOnceTheirLastByteIsRead) {
  const Bytes file = NearMissesAtPieceEnds();
  for (const Layout layout : AllLayouts) ExpectScanAgrees(file, {layout}, 0);
  ExpectScanAgrees(file, {AllLayouts, AllLayouts + 4}, 0);
}

// The four layouts in one pass find exactly what the four scans of one
// layout each find between them, under numbers in file order.
TEST(LayoutScan, AllLayoutsFindTheUnionOfTheSingleLayoutScans) {
  const Bytes file = WindowsOfEveryLayout();
  testing::TempDir work;
  testing::WriteFileBytes(work / "dump.img", file);
  ScanBuffer buffer;
  std::vector<std::tuple<std::int64_t, Layout, std::string>> single;
  for (const Layout layout : AllLayouts) {
    RecordingSink sink;
    ExtractOptions options;
    options.dryRun = true;
    options.digests = DigestChoice::All;
    options.layouts = {layout};
    ExtractImages((work / "dump.img").string(), sink, buffer, options);
    for (const FoundImage& image : sink.images) {
      single.emplace_back(image.fileOffset, image.layout, image.sha256);
    }
  }
  RecordingSink all;
  ExtractOptions options;
  options.dryRun = true;
  options.digests = DigestChoice::All;
  options.layouts = {AllLayouts, AllLayouts + 4};
  ExtractImages((work / "dump.img").string(), all, buffer, options);
  std::vector<std::tuple<std::int64_t, Layout, std::string>> together;
  for (const FoundImage& image : all.images) {
    together.emplace_back(image.fileOffset, image.layout, image.sha256);
  }
  std::sort(single.begin(), single.end());
  std::sort(together.begin(), together.end());
  EXPECT_EQ(together, single);
}

// Real disks as interfaces leave them on a hard disk: each in its layout with
// the other byte of each pair 0xFF, zero or noise, one straddling the place
// where the scan's second step begins and one cut short by the file's end.
TEST(LayoutScan, RealDisksInEachLayoutAreWrittenAsTheSpectrumSawThem) {
  const auto corpus = testing::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "../shared/corpus/trd is not there";
  std::vector<Bytes> disks;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() == ".trd" && entry.file_size() == T) {
      disks.push_back(testing::ReadFileBytes(entry.path()));
    }
  }
  std::sort(disks.begin(), disks.end());
  ASSERT_GE(disks.size(), 3u);
  struct Case {
    const char* name;
    Layout layout;
    Bytes junk;  // the file before the disks go in
  };
  const std::size_t size = 3 * 2 * T;
  const Case cases[] = {{"even over 0xFF", Layout::Even, Bytes(size, 0xFF)},
                        {"even over zeros", Layout::Even, Bytes(size, 0)},
                        {"odd over noise", Layout::Odd, RandomBytes(size, 7)},
                        {"swapped", Layout::Swapped, RandomBytes(size, 8)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = c.junk;
    const std::size_t ratio = FileBytesPerStreamByte(c.layout);
    testing::PlaceInLayout(file, 2 * 1000, disks[0], c.layout);
    testing::PlaceInLayout(file, 2 * T - 2 * 2000, disks[1],
                           c.layout);  // across the second step's start
    file.resize(file.size() + 2 * T);
    testing::PlaceInLayout(file, file.size() - ratio * (T - 10'000), disks[2], c.layout);
    file.resize(file.size() - ratio * 10'000);  // cut short by the end of the file
    // Only the disks are found, all of them, each byte for byte.
    const std::vector<Expected> expected = CheckEveryPosition(file, {c.layout});
    EXPECT_GE(expected.size(), 3u);
    ExpectScanAgrees(file, {c.layout}, 3);
    ExpectScanAgrees(file, {Layout::Plain, Layout::Even, Layout::Odd, Layout::Swapped}, 3);
  }
}

// A file with plain and swapped disks together: one pass with both finds
// each in its own layout, at its own offset, byte for byte. (An empty
// catalogue also passes the recogniser in the other layout, a few bytes off:
// those finds are the position-by-position check's too.)
TEST(LayoutScan, PlainAndSwappedDisksInOneFile) {
  Bytes file = RandomBytes(4 * T, 9);
  testing::PlaceInLayout(file, 100'000, testing::MakeTrdImage("PLAIN"), Layout::Plain);
  testing::PlaceInLayout(file, 900'000, testing::MakeTrdImage("SWAPPED", 3), Layout::Swapped);
  testing::PlaceInLayout(file, 1'700'002, testing::MakeTrdImage("PLAIN2", 2), Layout::Plain);
  ExpectScanAgrees(file, {Layout::Plain, Layout::Swapped}, 3);

  testing::TempDir work;
  testing::WriteFileBytes(work / "dump.img", file);
  ScanBuffer buffer;
  RecordingSink sink;
  ExtractOptions options;
  options.dryRun = true;
  options.layouts = {Layout::Plain, Layout::Swapped};
  ExtractImages((work / "dump.img").string(), sink, buffer, options);
  std::vector<std::tuple<std::string, std::int64_t, Layout>> named;
  for (const FoundImage& image : sink.images) {
    if (image.label.size() > 1) named.emplace_back(image.label, image.fileOffset, image.layout);
  }
  const std::vector<std::tuple<std::string, std::int64_t, Layout>> expected = {
      {"PLAIN", 100'000, Layout::Plain},
      {"SWAPPED", 900'000, Layout::Swapped},
      {"PLAIN2", 1'700'002, Layout::Plain}};
  EXPECT_EQ(named, expected);
}

// Which dumps the hint for --layout takes for every-other-byte data: data in
// one byte of each pair with filler in the other, never ordinary data, blank
// space or too little to tell.
TEST(HalfLayoutGuess, TellsEveryOtherByteDataFromOrdinaryData) {
  const Bytes noise = RandomBytes(1 << 20, 11);
  const auto dump = [&](Layout layout, std::uint8_t filler) {
    Bytes file(2 * noise.size(), filler);
    testing::PlaceInLayout(file, 0, noise, layout);
    return file;
  };
  const Bytes even = dump(Layout::Even, 0);
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<Layout> guess;
  };
  const Case cases[] = {
      {"even over zeros", even, Layout::Even},
      {"even over 0xFF", dump(Layout::Even, 0xFF), Layout::Even},
      {"odd over zeros", dump(Layout::Odd, 0), Layout::Odd},
      {"ordinary data", noise, std::nullopt},
      {"swapped data", dump(Layout::Swapped, 0), std::nullopt},
      {"blank", Bytes(1 << 20, 0), std::nullopt},
      {"too little to tell", Bytes(even.begin(), even.begin() + 3000), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GuessHalfLayout(c.bytes), c.guess) << c.name;
}

}  // namespace
}  // namespace quillmoor
