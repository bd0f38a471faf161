#include "extract_images.h"
#include "test_support.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::Bytes;
using testing::MakeTrdImage;

// Holds back the images with one label, with a reason of its own.
class HoldingSink : public testing::RecordingSink {
 public:
  std::string HoldBack(const FoundImage& image) override {
    asked.push_back(image);
    return image.label == held ? "held (" + image.sha256.substr(0, 8) + ")" : "";
  }
  std::string held;
  std::vector<FoundImage> asked;
};

// The sink is asked with the verdict and digest known; an image it holds
// back is not written, keeps its number, and carries the sink's reason. No
// folder is made for images that are all held back.
TEST(HoldBackSink, AHeldBackImageIsNotWrittenAndKeepsItsNumber) {
  testing::TempDir dir;
  Bytes file(1'400'000, 0xE5);
  testing::PlaceAt(file, 1'000, MakeTrdImage("GAMES", 3));
  testing::PlaceAt(file, 700'000, MakeTrdImage("WORK"));
  testing::WriteFileBytes(dir / "hdd.img", file);
  ScanBuffer buffer;

  HoldingSink sink;
  sink.held = "GAMES";
  ExtractOptions withDigests;
  withDigests.digests = DigestChoice::All;
  EXPECT_EQ(ExtractImages((dir / "hdd.img").string(), sink, buffer, withDigests), 2);
  ASSERT_EQ(sink.asked.size(), 2u);
  EXPECT_EQ(sink.asked[0].verdict, Verdict::Consistent);
  EXPECT_EQ(sink.asked[0].sha256.size(), 64u);
  ASSERT_EQ(sink.images.size(), 2u);
  EXPECT_FALSE(sink.images[0].written);
  EXPECT_EQ(sink.images[0].notWritten, "held (" + sink.images[0].sha256.substr(0, 8) + ")");
  EXPECT_TRUE(sink.images[1].written);
  EXPECT_EQ(sink.images[1].notWritten, "");
  EXPECT_EQ(testing::ListFolder(dir / "hdd_extract"), std::vector<std::string>{"2_WORK.trd"});

  HoldingSink none;
  none.held = "WORK";
  testing::WriteFileBytes(dir / "work.img", MakeTrdImage("WORK"));
  ExtractImages((dir / "work.img").string(), none, buffer);
  EXPECT_FALSE(std::filesystem::exists(dir / "work_extract"));
}

// A dry run reports what a writing run would write: the sink is asked the
// same way, an image it holds back carries its reason, and nothing is
// written either way.
TEST(HoldBackSink, ADryRunAsksAsAWritingRunDoes) {
  testing::TempDir dir;
  Bytes file(1'400'000, 0xE5);
  testing::PlaceAt(file, 1'000, MakeTrdImage("GAMES", 3));
  testing::PlaceAt(file, 700'000, MakeTrdImage("WORK"));
  testing::WriteFileBytes(dir / "hdd.img", file);
  ScanBuffer buffer;
  HoldingSink sink;
  sink.held = "GAMES";
  ExtractOptions dryRun;
  dryRun.dryRun = true;
  dryRun.digests = DigestChoice::All;
  ExtractImages((dir / "hdd.img").string(), sink, buffer, dryRun);
  ASSERT_EQ(sink.asked.size(), 2u);
  ASSERT_EQ(sink.images.size(), 2u);
  EXPECT_EQ(sink.images[0].verdict, Verdict::Consistent);
  EXPECT_EQ(sink.images[0].notWritten, "held (" + sink.images[0].sha256.substr(0, 8) + ")");
  EXPECT_EQ(sink.images[1].notWritten, "");
  EXPECT_FALSE(sink.images[0].written || sink.images[1].written);
  EXPECT_FALSE(std::filesystem::exists(dir / "hdd_extract"));
}

// Digests only where the front end asks for them: none for the window, every
// image for a report of all of them, and otherwise only images that can be
// disks (ordinary data holds hundreds of chance matches a gigabyte, and a
// SHA-256 of each would cost more than reading the data).
TEST(HoldBackSink, DigestsOnlyWhereAskedFor) {
  testing::TempDir dir;
  Bytes file(2'000'000, 0);
  testing::PlaceAt(file, 1'000, MakeTrdImage("GAMES", 3));
  file[1'500'000] = 22, file[1'500'004] = 16;  // a chance match among zeros: doubtful
  testing::WriteFileBytes(dir / "hdd.img", file);
  ScanBuffer buffer;
  const struct {
    DigestChoice choice;
    std::size_t disk, chance;  // digest lengths
  } cases[] = {
      {DigestChoice::None, 0, 0}, {DigestChoice::NotDoubtful, 64, 0}, {DigestChoice::All, 64, 64}};
  for (const auto& c : cases) {
    HoldingSink sink;
    ExtractOptions options;
    options.dryRun = true;
    options.digests = c.choice;
    ExtractImages((dir / "hdd.img").string(), sink, buffer, options);
    ASSERT_EQ(sink.images.size(), 2u);
    ASSERT_EQ(sink.images[1].verdict, Verdict::Doubtful);
    EXPECT_EQ(sink.images[0].sha256.size(), c.disk);
    EXPECT_EQ(sink.images[1].sha256.size(), c.chance);
  }
}

}  // namespace
}  // namespace quillmoor
