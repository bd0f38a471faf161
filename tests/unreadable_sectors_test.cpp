// Scans of a real failing source: a FUSE file whose reads fail with EIO on
// chosen byte ranges. Unreadable sectors read as zeros, the scan goes on to
// the end, and every unreadable range is reported once.
#include "extract_images.h"
#include "failing_mount.h"
#include "scan_buffer.h"
#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FailingMount;
using testing::MakeTrdImage;
using testing::PlaceAt;
using testing::RecordingSink;
using testing::TempDir;

constexpr std::size_t T = TrdImageSize;
constexpr std::uint64_t MiB = 1024 * 1024;

// A disk whose data tracks hold no zero byte, so that every zero a bad
// sector puts in its place shows.
Bytes DiskWithData(const std::string& label) {
  Bytes disk = MakeTrdImage(label);
  for (std::size_t i = 16 * 256; i < disk.size(); ++i) {
    disk[i] = static_cast<std::uint8_t>(1 + (i * 7 + label.size()) % 251);
  }
  return disk;
}

struct Placed {
  std::uint64_t offset;
  std::string label;
};

struct DamagedCase {
  std::string name;
  std::uint64_t length;
  std::vector<Placed> images;
  std::vector<ByteRange> bad;         // where reads fail
  std::vector<ByteRange> unreadable;  // what the scan reports: whole sectors
  bool cached = false;                // reads go through the page cache
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
  *out << c.name;
}

std::string ExpectedBox(const fs::path& file, std::uint64_t sectors) {
  return "message Error! | Cant read file: " + file.string() +
         "\nUnreadable sectors: " + std::to_string(sectors);
}

std::vector<std::string> Messages(const RecordingSink& sink) {
  std::vector<std::string> messages;
  for (const std::string& call : sink.calls) {
    if (call.starts_with("message ")) messages.push_back(call);
  }
  return messages;
}

std::vector<ByteRange> Clip(const std::vector<ByteRange>& ranges, std::uint64_t start,
                            std::uint64_t end) {
  std::vector<ByteRange> inside;
  for (const ByteRange& range : ranges) {
    if (range.end > start && range.start < end) {
      inside.push_back({std::max(range.start, start), std::min(range.end, end)});
    }
  }
  return inside;
}

class UnreadableSectorsTest : public ::testing::TestWithParam<DamagedCase> {
 protected:
  // Serves `file` with the `bad` ranges failing; scans it into dir_/out.
  void Scan(const Bytes& file, const std::vector<ByteRange>& bad, bool cached = false) {
    testing::WriteFileBytes(dir_ / "backing.img", file);
    mount_.emplace(dir_ / "backing.img", dir_.path(), "disk.img", bad, cached);
    if (!mount_->unavailable().empty()) return;
    found_ = ExtractImages(mount_->file().string(), sink_, buffer_, {(dir_ / "out").string()});
  }

  TempDir dir_;
  std::optional<FailingMount> mount_;
  RecordingSink sink_;
  ScanBuffer buffer_;
  int found_ = -1;
};

TEST_P(UnreadableSectorsTest, FindsEveryImageAndWritesZerosExactlyWhereSectorsFailed) {
  const DamagedCase& c = GetParam();
  Bytes file(c.length, 0xE5);
  for (const Placed& image : c.images) PlaceAt(file, image.offset, DiskWithData(image.label));
  Scan(file, c.bad, c.cached);
  if (!mount_->unavailable().empty()) GTEST_SKIP() << mount_->unavailable();

  EXPECT_EQ(sink_.unreadable, c.unreadable);
  ASSERT_EQ(found_, static_cast<int>(c.images.size()));
  std::uint64_t sectors = 0;
  for (const ByteRange& range : c.unreadable) sectors += (range.end - range.start + 511) / 512;
  EXPECT_EQ(Messages(sink_), std::vector<std::string>{ExpectedBox(mount_->file(), sectors)});
  EXPECT_EQ(sink_.status[FieldProgress], "100%");

  for (std::size_t i = 0; i < c.images.size(); ++i) {
    const FoundImage& found = sink_.images[i];
    const std::uint64_t start = c.images[i].offset;
    EXPECT_EQ(found.fileOffset, static_cast<std::int64_t>(start));
    const std::vector<ByteRange> inside = Clip(c.unreadable, start, start + T);
    EXPECT_EQ(found.unreadable, inside) << found.label;
    std::uint64_t imageSectors = 0;
    Bytes expected(file.begin() + start, file.begin() + start + T);
    for (const ByteRange& range : inside) {
      imageSectors += (range.end - range.start + 511) / 512;
      std::fill(expected.begin() + (range.start - start), expected.begin() + (range.end - start),
                0);
    }
    EXPECT_EQ(found.unreadableSectors, imageSectors) << found.label;
    ASSERT_TRUE(found.written) << found.label;
    EXPECT_TRUE(testing::ReadFileBytes(found.outputPath) == expected) << found.label;
  }
}

const DamagedCase kDamagedCases[] = {
    {"BadSectorsBeforeAfterAndInsideImages",
     3'000'000,
     {{1'000, "GAMES"}, {1'300'000, "WORK"}, {2'200'000, "TOOLS"}},
     // Two sectors inside GAMES, two between GAMES and WORK, and one byte
     // inside TOOLS, which costs its whole sector.
     // Two sectors across the end of WORK and two across the start of TOOLS:
     // each image lists only its own part.
     {{300'032, 301'056},
      {900'096, 901'120},
      {1'955'328, 1'956'352},
      {2'199'552, 2'200'576},
      {2'500'000, 2'500'001}},
     {{300'032, 301'056},
      {900'096, 901'120},
      {1'955'328, 1'956'352},
      {2'199'552, 2'200'576},
      {2'499'584, 2'500'096}}},
    {"BadSectorsAcrossChunkBoundaries",
     2'200'000,
     {{400'000, "ACROSS"}, {1'400'000, "AFTER"}},
     {{T - 1'024, T + 1'024}, {2 * T - 512, 2 * T + 512}},
     {{T - 1'024, T + 1'024}, {2 * T - 512, 2 * T + 512}}},
    {"BadSectorsAtTheFilesStartAndEnd",
     1'500'000,
     {{0, "START"}, {1'500'000 - T, "END"}},
     // The file ends 352 bytes into its last sector.
     {{0, 512}, {1'499'136, 1'500'000}},
     {{0, 512}, {1'499'136, 1'500'000}}},
    {"AFileThatCannotBeReadAtAll", 1'000'000, {}, {{0, 1'000'000}}, {{0, 1'000'000}}},
    // Through the page cache the whole 4 KiB page fails; sectors are re-read
    // past the cache, so only the one that holds the failing byte is lost.
    {"OnlyTheFailingSectorOfACachedPageIsLost",
     1'000'000,
     {{1'000, "GAMES"}},
     {{300'100, 300'101}},
     {{300'032, 300'544}},
     true},
};

std::string CaseName(const ::testing::TestParamInfo<DamagedCase>& parameter) {
  return parameter.param.name;
}

INSTANTIATE_TEST_SUITE_P(Damaged, UnreadableSectorsTest, ::testing::ValuesIn(kDamagedCases),
                         CaseName);

TEST_F(UnreadableSectorsTest, ALongBadAreaIsSkippedAndCountedAndTheScanGoesOn) {
  // 32 MiB that never read: sector by sector it would be 65,536 failing reads.
  const ByteRange bad{4 * MiB, 36 * MiB};
  Bytes file(40 * MiB, 0);
  PlaceAt(file, 1'000'000, DiskWithData("BEFORE"));
  PlaceAt(file, 38'000'000, DiskWithData("AFTER"));
  Scan(file, {bad});
  if (!mount_->unavailable().empty()) GTEST_SKIP() << mount_->unavailable();

  ASSERT_EQ(found_, 2);
  EXPECT_TRUE(sink_.images[0].unreadable.empty());
  EXPECT_TRUE(sink_.images[1].unreadable.empty());
  // Skipping ahead may pass the end of the bad area by less than one step
  // (a hundredth of the file here): those bytes count as unreadable too.
  ASSERT_EQ(sink_.unreadable.size(), 1u);
  EXPECT_EQ(sink_.unreadable[0].start, bad.start);
  EXPECT_GE(sink_.unreadable[0].end, bad.end);
  EXPECT_LE(sink_.unreadable[0].end, bad.end + file.size() / 100);
  const std::uint64_t sectors = (sink_.unreadable[0].end - bad.start) / 512;
  EXPECT_EQ(Messages(sink_), std::vector<std::string>{ExpectedBox(mount_->file(), sectors)});
}

}  // namespace
}  // namespace quillmoor
