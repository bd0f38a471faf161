// quillmoor-scan --html opened in a real browser: headless Chromium, driven
// through its DevTools protocol by tests/cli/browser_check.py.
#include "html_page.h"
#include "run_program.h"
#include "test_support.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

constexpr const char* Chromium = "/usr/bin/chromium";
constexpr const char* Python = "/usr/bin/python3";
constexpr int ShotWidth = 1'000;
constexpr int ShotHeight = 800;
constexpr const char* TimeoutSeconds = "30";  // the browser's whole visit, start to close
constexpr int BrowserCannotStart = 77;
// The page's background, #f6f3ea.
constexpr std::uint8_t Background[3] = {0xF6, 0xF3, 0xEA};

// What the browser made of the page, from browser_check.py's lines.
struct Visit {
  std::vector<std::string> images;    // "WIDTH HEIGHT ALT"
  std::vector<std::string> links;     // file:// URLs
  std::vector<std::string> anchors;   // "ID found|missing"
  std::vector<std::string> messages;  // console lines
  std::string title, lang, scripts;
};

Visit ReadVisit(const std::string& output) {
  Visit visit;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    const std::size_t space = line.find(' ');
    const std::string kind = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (kind == "image") visit.images.push_back(rest);
    if (kind == "link") visit.links.push_back(rest);
    if (kind == "anchor") visit.anchors.push_back(rest);
    if (kind == "console") visit.messages.push_back(rest);
    if (kind == "title") visit.title = rest;
    if (kind == "lang") visit.lang = rest;
    if (kind == "scripts") visit.scripts = rest;
  }
  return visit;
}

bool IsBackground(const Bytes& rgb, std::size_t pixel) {
  return rgb[pixel * 3] == Background[0] && rgb[pixel * 3 + 1] == Background[1] &&
         rgb[pixel * 3 + 2] == Background[2];
}

// Two disks with screens, one of them in a FILE whose name is markup and not
// UTF-8, so that its link must be escaped to reach it.
TEST(HtmlBrowser, PicturesDecodeLinksReachTheFilesWrittenAndNothingComplains) {
  if (!fs::exists(Chromium)) GTEST_SKIP() << "chromium is not installed; skipping";
  if (!fs::exists(Python)) GTEST_SKIP() << "python3 is not installed; skipping";
  testing::TempDir work;
  const std::vector<std::pair<std::string, std::string>> disks{{"hdd.img", "GAMES"},
                                                               {"<b>\xff.img", "<i>WORK"}};
  for (const auto& [name, label] : disks) {
    Bytes file(3'000, 0);
    testing::PlaceAt(file, 3'000, testing::MakeDiskWithScreen(label, "SCREEN"));
    testing::WriteFileBytes(work / name, file);
  }
  const auto scan = testing::RunProgram(
      QUILLMOOR_SCAN_PROGRAM, {"--html", "report.html", "hdd.img", "<b>\xff.img"}, work.path());
  ASSERT_EQ(scan.status, 0) << scan.errors;

  const auto check =
      testing::RunProgram(Python,
                          {QUILLMOOR_BROWSER_CHECK, Chromium, "report.html", "shot.png",
                           std::to_string(ShotWidth), std::to_string(ShotHeight), TimeoutSeconds},
                          work.path());
  if (check.status == BrowserCannotStart) {
    GTEST_SKIP() << "chromium cannot start here: " << check.errors;
  }
  ASSERT_EQ(check.status, 0) << check.errors;
  const Visit visit = ReadVisit(check.output);
  EXPECT_EQ(visit.title, "TR-DOS disks in 2 files");
  EXPECT_EQ(visit.lang, "en");
  EXPECT_EQ(visit.scripts, "0");
  EXPECT_EQ(visit.images, (std::vector<std::string>{"256 192 SCREEN <C>", "256 192 SCREEN <C>"}));
  const std::vector<std::string> written{(work / "hdd_extract/1_GAMES.trd").string(),
                                         (work / "<b>\xff_extract/1_i WORK.trd").string()};
  ASSERT_EQ(visit.links.size(), written.size()) << check.output;
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(testing::PercentDecoded(visit.links[i]), "file://" + written[i]);
    EXPECT_TRUE(fs::is_regular_file(written[i])) << written[i];
  }
  EXPECT_EQ(visit.anchors.size(), 4u);  // each picture's own, and its card's
  for (const std::string& anchor : visit.anchors) {
    EXPECT_TRUE(anchor.ends_with(" found")) << anchor;
  }
  EXPECT_EQ(visit.messages, std::vector<std::string>{});

  // The screenshot, loosely: the page's background at every corner, and the
  // page drawn on it (headings, cards, pictures), not a blank.
  testing::PngSize size;
  const Bytes rgb = testing::DecodedPngRgb(testing::ReadFileBytes(work / "shot.png"), size);
  ASSERT_EQ(size.width, static_cast<unsigned>(ShotWidth));
  ASSERT_EQ(size.height, static_cast<unsigned>(ShotHeight));
  const std::size_t w = size.width, h = size.height;
  for (const std::size_t corner : {std::size_t{0}, w - 1, (h - 1) * w, h * w - 1}) {
    EXPECT_TRUE(IsBackground(rgb, corner)) << "corner pixel " << corner;
  }
  std::size_t drawn = 0;
  for (std::size_t pixel = 0; pixel < w * h; ++pixel) drawn += IsBackground(rgb, pixel) ? 0 : 1;
  EXPECT_GT(drawn, w * h / 10) << "the page looks blank";
}

}  // namespace
}  // namespace quillmoor
