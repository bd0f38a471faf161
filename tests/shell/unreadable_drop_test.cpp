// A file with unreadable sectors dropped on the real window: the scan goes on
// to the end, then one "Error!" box gives the count, then the usual report.
// The source is a FUSE file whose reads fail with EIO on chosen ranges; it is
// read-only, so the files here hold no image to write.
#include "failing_mount.h"
#include "main_window.h"
#include "scan_buffer.h"
#include "shell.h"
#include "test_support.h"
#include "window_driver.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::DropFiles;
using testing::FailingMount;
using testing::ModalBoxCloser;
using testing::RecordingMedia;
using testing::SeenBox;
using testing::TempDir;

const std::array<QString, 3> RestingTexts = {"", "Drop file here", ""};

struct DropCase {
  const char* name;
  std::vector<ByteRange> bad;
  int sectors;
};

void PrintTo(const DropCase& c, std::ostream* out) {
  *out << c.name;
}

class UnreadableDrop : public ::testing::TestWithParam<DropCase> {
 protected:
  UnreadableDrop()
      : shell_(media_), boxes_([this](SeenBox& box) {
          for (int field : {FieldCount, FieldLabel, FieldProgress}) {
            box.status[field] = shell_.Window().StatusText(static_cast<StatusField>(field));
          }
          box.cuesPlayed = media_.cuesPlayed;
        }) {}

  TempDir dir_;
  RecordingMedia media_;
  Shell shell_;
  ModalBoxCloser boxes_;
};

TEST_P(UnreadableDrop, ShowsOneBoxWithTheCountThenTheReport) {
  testing::WriteFileBytes(dir_ / "backing.img", testing::Bytes(3 * TrdImageSize, 0xE5));
  const FailingMount mount(dir_ / "backing.img", dir_.path(), "hdd.img", GetParam().bad);
  if (!mount.unavailable().empty()) GTEST_SKIP() << mount.unavailable();

  ASSERT_TRUE(DropFiles(&shell_.Window(), {mount.file().string()}));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(shell_.Step());

  ASSERT_EQ(boxes_.seen.size(), 2u);
  EXPECT_EQ(boxes_.seen[0].title, "Error!");
  EXPECT_EQ(boxes_.seen[0].text,
            QString::fromStdString("Cant read file: " + mount.file().string() +
                                   "\nUnreadable sectors: " + std::to_string(GetParam().sectors)));
  // Shown once the scan is over: it had reached the end of the file.
  EXPECT_EQ(boxes_.seen[0].status[FieldProgress], "100%");
  EXPECT_EQ(boxes_.seen[0].cuesPlayed, 0);
  EXPECT_EQ(boxes_.seen[1].title, "Extract is ended");
  EXPECT_EQ(boxes_.seen[1].text, "Found files: 0");
  EXPECT_EQ(boxes_.seen[1].status, RestingTexts);
  EXPECT_EQ(boxes_.seen[1].cuesPlayed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableDrop,
    ::testing::Values(DropCase{"BadSectorsInTwoPlaces", {{1024, 2048}, {1'500'000, 1'500'001}}, 3},
                      DropCase{"NothingReadable", {{0, 3 * TrdImageSize}}, 3840}),
    testing::NameOfCase<DropCase>);

}  // namespace
}  // namespace quillmoor
