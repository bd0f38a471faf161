/*
 * Drives the whole shell through its own event loop, from startup to exit, with RecordingMedia
 * counting media calls and cue plays and ModalBoxCloser taking each message box as it opens. The
 * fixture builds a Shell over that media, feeds it drops and mouse presses through test helpers,
 * then advances the loop pass by pass with Step or runs it to the end with Run. Each test checks
 * what a user would see: the recorded boxes, the status bar and cue count at the moment each box
 * opened, the output folder beside the dropped file, and whether the window stays visible. Close
 * requests and SIGTERM cancel a run that is under way, and while idle they end Run with status
 * zero, as the menu's Exit item does.
 */
#include "main_window.h"
#include "scan_buffer.h"
#include "shell.h"
#include "test_support.h"
#include "window_driver.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::DropFiles;
using testing::ListFolder;
using testing::MakeTrdImage;
using testing::ModalBoxCloser;
using testing::PlaceAt;
using testing::PressAt;
using testing::RecordingMedia;
using testing::SeenBox;
using testing::TempDir;

// The scan goes through a dropped file in chunks of this size, which the five-chunk tests below
// rely on, so disk files are built as multiples of it.
constexpr std::size_t T = TrdImageSize;
// The count, label and progress fields of the status bar when no run is in progress.
const std::array<QString, 3> RestingTexts = {"", "Drop file here", ""};

class ShellLoopTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so shell_ receives an already built media_, and the
  // box closer is made last, once the window exists.
  ShellLoopTest()
      : shell_(media_), boxes_([this](SeenBox& box) {
          // Taken as each box appears, so tests see the status bar and cue count from before the
          // box opened, not after it closed.
          for (int field : {FieldCount, FieldLabel, FieldProgress}) {
            box.status[field] = window().StatusText(static_cast<StatusField>(field));
          }
          box.cuesPlayed = media_.cuesPlayed;
        }) {}

  MainWindow& window() { return shell_.Window(); }

  // Files go in the test's temporary folder, which is also where the shell creates the
  // `<name>_extract` output folder.
  fs::path WriteFile(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    testing::WriteFileBytes(path, bytes);
    return path;
  }

  // A file of `length` bytes with the given images at their offsets.
  fs::path WriteDisk(const std::string& name, std::size_t length,
                     const std::vector<std::pair<std::size_t, std::string>>& images) {
    Bytes bytes(length, 0);
    // Images are written over the zero fill; their offsets need not fall on a chunk boundary.
    for (const auto& [offset, label] : images) PlaceAt(bytes, offset, MakeTrdImage(label));
    return WriteFile(name, bytes);
  }

  // Lets the loop take what is pending: a few passes, enough for one event
  // each.
  bool StepTimes(int passes) {
    // Stops early and gives false as soon as a pass of Step returns false.
    for (int i = 0; i < passes; ++i) {
      if (!shell_.Step()) return false;
    }
    return true;
  }

  std::array<QString, 3> StatusTexts() {
    return {window().StatusText(FieldCount), window().StatusText(FieldLabel),
            window().StatusText(FieldProgress)};
  }

  // Declared first, so it is destroyed last, after the shell and the box closer.
  TempDir dir_;
  RecordingMedia media_;
  Shell shell_;
  // Fills `seen` with one SeenBox per modal box, in the order the boxes opened.
  ModalBoxCloser boxes_;
};

TEST_F(ShellLoopTest, StartsUpInOrderAndShowsTheWindowAtRest) {
  // Startup opens the sound output first, then loads the sound and the picture, all before any
  // test step.
  EXPECT_EQ(media_.calls,
            (std::vector<std::string>{"open sound output", "load sound", "load picture"}));
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(StatusTexts(), RestingTexts);
}

TEST_F(ShellLoopTest, DropOfTwoImagesWritesBothAndReportsAfterTheStatusBarRests) {
  // Distinct labels, so a swapped number or a lost image shows.
  const fs::path disk = WriteDisk("hdd.img", 3 * T, {{0, "FIRST"}, {T + 12345, "SECOND"}});
  ASSERT_TRUE(DropFiles(&window(), {disk.string()}));
  ASSERT_TRUE(StepTimes(3));

  ASSERT_EQ(boxes_.seen.size(), 1u);
  const SeenBox& box = boxes_.seen[0];
  EXPECT_EQ(box.title, "Extract is ended");
  EXPECT_EQ(box.text, "Found files: 2");
  EXPECT_FALSE(box.hasIcon);
  ASSERT_EQ(box.buttons.size(), 1u);
  // The button text may carry an '&' accelerator marker, which is stripped before comparing.
  EXPECT_EQ(QString(box.buttons[0]).remove('&'), "OK");
  // The bar was reset and the cue started before the box opened.
  EXPECT_EQ(box.status, RestingTexts);
  EXPECT_EQ(box.cuesPlayed, 1);

  // The output folder is named after the dropped file plus "_extract"; images are numbered from 1
  // in the order found and named after their labels.
  EXPECT_EQ(ListFolder(dir_ / "hdd_extract"),
            (std::vector<std::string>{"1_FIRST.trd", "2_SECOND.trd"}));
  // The written file is the image alone, byte for byte, without the surrounding bytes.
  EXPECT_EQ(testing::ReadFileBytes(dir_ / "hdd_extract" / "2_SECOND.trd"), MakeTrdImage("SECOND"));
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(StatusTexts(), RestingTexts);
}

TEST_F(ShellLoopTest, OnlyTheFirstFileOfADropIsScanned) {
  const fs::path first = WriteDisk("first.img", T, {{0, "ONE"}});
  const fs::path second = WriteDisk("second.img", 2 * T, {{0, "A"}, {T, "B"}});
  const fs::path third = WriteDisk("third.img", T, {{0, "C"}});
  ASSERT_TRUE(DropFiles(&window(), {first.string(), second.string(), third.string()}));
  ASSERT_TRUE(StepTimes(3));

  ASSERT_EQ(boxes_.seen.size(), 1u);
  EXPECT_EQ(boxes_.seen[0].text, "Found files: 1");
  EXPECT_EQ(media_.cuesPlayed, 1);
  // Only first.img got an output folder; the other two dropped files were never scanned.
  EXPECT_EQ(ListFolder(dir_.path()),
            (std::vector<std::string>{"first.img", "first_extract", "second.img", "third.img"}));
}

// `name` also serves as the test name suffix, through NameOfCase.
struct IgnoredDropCase {
  const char* name;
  // Builds the drop target in the test folder and returns its path; the target may not exist.
  std::function<fs::path(const fs::path& dir)> make;
};

class IgnoredDropTest : public ShellLoopTest,
                        public ::testing::WithParamInterface<IgnoredDropCase> {};

TEST_P(IgnoredDropTest, ChangesNothing) {
  const fs::path target = GetParam().make(dir_.path());
  // Taken after the target is made, so only changes caused by the drop count.
  const std::vector<std::string> before = ListFolder(dir_.path());
  ASSERT_TRUE(DropFiles(&window(), {target.string()}));
  ASSERT_TRUE(StepTimes(3));

  EXPECT_TRUE(boxes_.seen.empty());
  EXPECT_EQ(media_.cuesPlayed, 0);
  EXPECT_EQ(StatusTexts(), RestingTexts);
  EXPECT_EQ(ListFolder(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, IgnoredDropTest,
                         ::testing::Values(
                             // A folder holding an image file: the folder itself is no input.
                             IgnoredDropCase{"Folder",
                                             [](const fs::path& dir) {
                                               fs::create_directory(dir / "disks");
                                               testing::WriteFileBytes(dir / "disks" / "a.img",
                                                                       MakeTrdImage("IN"));
                                               return dir / "disks";
                                             }},
                             IgnoredDropCase{"EmptyFile",
                                             [](const fs::path& dir) {
                                               testing::WriteFileBytes(dir / "empty.img", {});
                                               return dir / "empty.img";
                                             }},
                             IgnoredDropCase{"MissingFile",
                                             [](const fs::path& dir) { return dir / "gone.img"; }}),
                         testing::NameOfCase<IgnoredDropCase>);

TEST_F(ShellLoopTest, FileThatCannotBeOpenedStillGetsTheReport) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file; no unreadable file can be made";
  const fs::path disk = WriteDisk("locked.img", T, {{0, "HIDDEN"}});
  // With every permission removed, opening fails for any user but root.
  fs::permissions(disk, fs::perms::none);
  ASSERT_TRUE(DropFiles(&window(), {disk.string()}));
  ASSERT_TRUE(StepTimes(3));
  ASSERT_EQ(boxes_.seen.size(), 1u);
  // Unlike an empty or missing file, an unreadable one still gets a report, with a count of zero
  // and the cue.
  EXPECT_EQ(boxes_.seen[0].text, "Found files: 0");
  EXPECT_EQ(boxes_.seen[0].cuesPlayed, 1);
}

TEST_F(ShellLoopTest, OutputThatCannotBeCreatedIsReportedInABoxAndTheRunGoesOn) {
  // The second image straddles the boundary between the two chunks, starting 1,000 bytes before
  // it.
  const fs::path disk = WriteDisk("hdd.img", 2 * T, {{0, "BLOCKED"}, {T - 1000, "FREE"}});
  // A folder where the first image's file would go: no one can create it.
  fs::create_directories(dir_ / "hdd_extract" / "1_BLOCKED.trd");
  ASSERT_TRUE(DropFiles(&window(), {disk.string()}));
  ASSERT_TRUE(StepTimes(3));

  // The error box comes first, during the run, then the report; the blocked image still counts
  // among the 2 found.
  ASSERT_EQ(boxes_.seen.size(), 2u);
  EXPECT_EQ(boxes_.seen[0].title, "Error!");
  EXPECT_EQ(boxes_.seen[0].text, "Cant create file: 1_BLOCKED.trd");
  EXPECT_FALSE(boxes_.seen[0].hasIcon);
  EXPECT_EQ(boxes_.seen[1].text, "Found files: 2");
  // The failure to write one output file does not stop the next from being written.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "hdd_extract" / "2_FREE.trd"));
}

TEST_F(ShellLoopTest, CloseRequestDuringARunEndsItEarlyAndTheWindowStays) {
  // Five chunks, an image in the first, second and fourth.
  const fs::path disk =
      WriteDisk("big.img", 5 * T, {{0, "ONE"}, {T + T / 2, "TWO"}, {3 * T, "FOUR"}});
  // Once the run is under way (the progress field is filled in), the user
  // right-clicks, which the run drops, then closes the window.
  int actions = 0;
  // With an interval of 0 the timer fires on each pass of the event loop, so it also fires while
  // the run is processing events.
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    // The filled progress field is the sign that the run has started; after its two actions the
    // timer does nothing more.
    if (window().StatusText(FieldProgress).isEmpty() || actions == 2) return;
    if (actions++ == 0) {
      PressAt(&window(), Qt::RightButton, {100, 100});
    } else {
      window().close();
    }
  });
  user.start(0);
  ASSERT_TRUE(DropFiles(&window(), {disk.string()}));
  // A single Step carries the whole run, the timer's two actions and the report box.
  ASSERT_TRUE(shell_.Step());
  user.stop();

  ASSERT_EQ(boxes_.seen.size(), 1u);
  // ONE and TWO were found before the close took effect; FOUR, in the fourth chunk, was never
  // reached.
  EXPECT_EQ(boxes_.seen[0].text, "Found files: 2");
  EXPECT_EQ(boxes_.seen[0].status, RestingTexts);
  EXPECT_EQ(ListFolder(dir_ / "big_extract"), (std::vector<std::string>{"1_ONE.trd", "2_TWO.trd"}));
  // The right-click taken during the run opened nothing, and the window is
  // still there, waiting for the next drop.
  EXPECT_FALSE(window().PopupMenu()->isVisible());
  EXPECT_TRUE(window().isVisible());
  // After the cancelled run the loop still steps normally.
  EXPECT_TRUE(StepTimes(3));

  // A second close request, now that no run is in progress, ends the program.
  window().close();
  // Run returns once it takes the close, with status zero.
  EXPECT_EQ(shell_.Run(), 0);
}

// SIGTERM (a logout, a shutdown) is a close request: during a run it cancels
// the run and the report follows, with the window staying; while idle it ends
// the program.
TEST_F(ShellLoopTest, TerminationSignalCancelsARunThenEndsTheIdleProgram) {
  const fs::path disk =
      WriteDisk("big.img", 5 * T, {{0, "ONE"}, {T + T / 2, "TWO"}, {3 * T, "FOUR"}});
  // The signal is raised once from the timer, and only after the progress field shows that the run
  // has started.
  bool sent = false;
  QTimer sender;
  QObject::connect(&sender, &QTimer::timeout, [&] {
    if (sent || window().StatusText(FieldProgress).isEmpty()) return;
    sent = true;
    std::raise(SIGTERM);
  });
  sender.start(0);
  ASSERT_TRUE(DropFiles(&window(), {disk.string()}));
  ASSERT_TRUE(shell_.Step());
  sender.stop();

  // The signal came during the first chunk's poll: the run ended there.
  ASSERT_EQ(boxes_.seen.size(), 1u);
  // Only ONE, in the first chunk, was found; TWO starts in the second chunk.
  EXPECT_EQ(boxes_.seen[0].text, "Found files: 1");
  EXPECT_EQ(boxes_.seen[0].status, RestingTexts);
  EXPECT_EQ(ListFolder(dir_ / "big_extract"), std::vector<std::string>{"1_ONE.trd"});
  EXPECT_TRUE(window().isVisible());
  EXPECT_TRUE(StepTimes(3));

  // Raised while idle, so Run ends with status zero.
  std::raise(SIGTERM);
  EXPECT_EQ(shell_.Run(), 0);
}

TEST_F(ShellLoopTest, EveryRunRestartsTheCueAndReusesTheWindow) {
  const fs::path disk = WriteDisk("hdd.img", T, {{0, "AGAIN"}});
  for (int run = 1; run <= 2; ++run) {
    ASSERT_TRUE(DropFiles(&window(), {disk.string()}));
    ASSERT_TRUE(StepTimes(3));
    // The cue count grows by one with each run.
    EXPECT_EQ(media_.cuesPlayed, run);
  }
  ASSERT_EQ(boxes_.seen.size(), 2u);
  // The second run replaced the first one's file.
  EXPECT_EQ(boxes_.seen[1].text, "Found files: 1");
  // The same name in the same folder, so the second run's file takes the place of the first's.
  EXPECT_EQ(ListFolder(dir_ / "hdd_extract"), std::vector<std::string>{"1_AGAIN.trd"});
}

struct MenuOpeningCase {
  const char* name;
  // Window coordinates of the right-button press.
  QPoint point;
};

class MenuOpeningTest : public ShellLoopTest,
                        public ::testing::WithParamInterface<MenuOpeningCase> {};

TEST_P(MenuOpeningTest, RightButtonOpensThePopupMenu) {
  PressAt(&window(), Qt::RightButton, GetParam().point);
  ASSERT_TRUE(StepTimes(2));
  QMenu* menu = window().PopupMenu();
  EXPECT_TRUE(menu->isVisible());
  // Hidden so that no open menu is carried into the fixture's teardown.
  menu->hide();
}

INSTANTIATE_TEST_SUITE_P(Places, MenuOpeningTest,
                         ::testing::Values(MenuOpeningCase{"OverThePicture", {128, 96}},
                                           MenuOpeningCase{"OverTheStatusBar", {128, 202}}),
                         testing::NameOfCase<MenuOpeningCase>);

// Opens the menu with the right button and clicks `item` with `button`.
void ChooseFromMenu(Shell& shell, MainWindow& window, const QString& item, Qt::MouseButton button) {
  // A point over the picture, as in the menu-opening cases.
  PressAt(&window, Qt::RightButton, {128, 96});
  // An ASSERT failing in a void helper returns from the helper only; the calling test goes on.
  ASSERT_TRUE(shell.Step());
  QMenu* menu = window.PopupMenu();
  ASSERT_TRUE(menu->isVisible());
  for (QAction* action : menu->actions()) {
    if (action->text() != item) continue;
    // Clicks at the centre of the item's own rectangle, with the button under test.
    QTest::mouseClick(menu, button, Qt::NoModifier, menu->actionGeometry(action).center());
    return;
  }
  // Reached only when no action's text equals `item` exactly.
  FAIL() << "no menu item " << item.toStdString();
}

class ExitTest : public ShellLoopTest, public ::testing::WithParamInterface<Qt::MouseButton> {};

TEST_P(ExitTest, ExitFromTheMenuEndsWithStatusZero) {
  ChooseFromMenu(shell_, window(), "Exit", GetParam());
  // Run ends with status zero and no box opens, so Exit asks no question first.
  EXPECT_EQ(shell_.Run(), 0);
  EXPECT_TRUE(boxes_.seen.empty());
}

// The menu answers either mouse button.
INSTANTIATE_TEST_SUITE_P(Buttons, ExitTest, ::testing::Values(Qt::LeftButton, Qt::RightButton),
                         [](const ::testing::TestParamInfo<Qt::MouseButton>& button) {
                           return std::string(button.param == Qt::LeftButton ? "Left" : "Right");
                         });

TEST_F(ShellLoopTest, CloseRequestWhileIdleEndsWithStatusZero) {
  window().close();
  EXPECT_EQ(shell_.Run(), 0);
  EXPECT_TRUE(boxes_.seen.empty());
}

TEST_F(ShellLoopTest, AboutShowsCreditsInABoxOfItsOwnAndTheLoopGoesOn) {
  ChooseFromMenu(shell_, window(), "About", Qt::LeftButton);
  ASSERT_TRUE(StepTimes(2));
  ASSERT_EQ(boxes_.seen.size(), 1u);
  const SeenBox& box = boxes_.seen[0];
  EXPECT_EQ(box.title, "About");
  EXPECT_TRUE(box.text.startsWith("Quillmoor"));
  // The credits run to at least three lines.
  EXPECT_GE(box.text.count('\n'), 2);
  EXPECT_FALSE(box.hasIcon);
  // The box has no owner, so it stands apart from the main window.
  EXPECT_FALSE(box.hasOwner);
  EXPECT_EQ(box.buttons.size(), 1u);
  // About plays no cue.
  EXPECT_EQ(media_.cuesPlayed, 0);
  EXPECT_TRUE(window().isVisible());
}

}  // namespace
}  // namespace quillmoor
