// quillmoor-scan --html and --screens: the page read back with an HTML
// parser and checked against the files the run wrote and the text report.
#include "html_page.h"
#include "run_program.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::HtmlPage;

testing::ProgramResult Scan(const std::vector<std::string>& arguments,
                            const testing::TempDir& work) {
  return testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, arguments, work.path());
}

// The number and verdict of each line of a text report, in order.
struct Line {
  std::string number;
  bool doubtful = false;
};
std::vector<Line> ImageLines(const std::string& output) {
  std::vector<Line> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    if (line.empty() || line.rfind("Found files", 0) == 0) continue;
    lines.push_back({line.substr(0, line.find(' ')), line.find("[doubtful") != std::string::npos});
  }
  return lines;
}

// Every file in `folder` and below, by path relative to it.
std::map<std::string, Bytes> FilesUnder(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(folder).string()] =
          testing::ReadFileBytes(entry.path());
    }
  }
  return files;
}

// Every picture of the page, each a 256 x 192 PNG, and the set of their
// bytes (held as strings, which compare without GCC 12's false warning on
// sorting byte vectors).
std::vector<std::string> PagePictures(const HtmlPage& page) {
  std::vector<std::string> pictures;
  for (const HtmlPage::Picture& picture : page.pictures) {
    SCOPED_TRACE(picture.alt);
    const Bytes png = testing::DataUrlBytes(picture.src);
    const testing::PngSize size = testing::DecodedPngSize(png);
    EXPECT_EQ(size.width, 256u);
    EXPECT_EQ(size.height, 192u);
    EXPECT_FALSE(picture.alt.empty());
    pictures.emplace_back(png.begin(), png.end());
  }
  std::sort(pictures.begin(), pictures.end());
  return pictures;
}

std::vector<std::string> SortedContents(const std::map<std::string, Bytes>& files) {
  std::vector<std::string> contents;
  for (const auto& [name, bytes] : files) contents.emplace_back(bytes.begin(), bytes.end());
  std::sort(contents.begin(), contents.end());
  return contents;
}

// Real disks with screens and BASIC programs, and one of them whose copy of
// its own catalogue makes a doubtful image inside it.
TEST(HtmlCommand, ACardPerDiskInNumberOrderWithPicturesAndLinksToTheFilesWritten) {
  const fs::path corpus = testing::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "the shared TRD corpus is not present; skipping";
  testing::TempDir work;
  Bytes hdd(3'000, 0xE5);
  for (const char* name : {"gmx_p4.trd", "ip_mydisk05_117f.trd", "ip_advent7_slash.trd"}) {
    testing::PlaceAt(hdd, hdd.size() + 1'000, testing::ReadFileBytes(corpus / name));
  }
  testing::WriteFileBytes(work / "hdd.img", hdd);
  fs::create_directory(work / "pages");  // links must climb out of the page's folder
  const auto result = Scan({"--html", "pages/report.html", "--screens", "shots", "hdd.img"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;

  const HtmlPage page = testing::ReadHtmlPage(work / "pages/report.html");
  ASSERT_TRUE(page.parsed);
  EXPECT_EQ(page.lang, "en");
  EXPECT_EQ(page.title, "TR-DOS disks in hdd.img");
  EXPECT_EQ(page.scripts, 0);
  // The disks in number order, then the doubtful ones in their own section.
  std::vector<std::string> expected;
  std::vector<std::string> expectedDoubtful;
  for (const Line& line : ImageLines(result.output)) {
    (line.doubtful ? expectedDoubtful : expected).push_back("d1-" + line.number);
  }
  ASSERT_FALSE(expectedDoubtful.empty()) << result.output;
  expected.insert(expected.end(), expectedDoubtful.begin(), expectedDoubtful.end());
  std::vector<std::string> ids;
  for (const HtmlPage::Card& card : page.cards) {
    ids.push_back(card.id);
    const bool listedDoubtful = std::find(expectedDoubtful.begin(), expectedDoubtful.end(),
                                          card.id) != expectedDoubtful.end();
    EXPECT_EQ(card.doubtful, listedDoubtful) << card.id;
  }
  EXPECT_EQ(ids, expected);

  // Each link other than an anchor reaches a file the run wrote, from the
  // page's folder, and every file written has one.
  std::vector<std::string> linked;
  for (const std::string& link : page.links) {
    if (link.rfind("#", 0) == 0) continue;
    EXPECT_EQ(link.rfind("../hdd_extract/", 0), 0u) << link;
    linked.push_back(fs::path(testing::PercentDecoded(link)).lexically_normal().string());
    EXPECT_TRUE(fs::is_regular_file(work / "pages" / testing::PercentDecoded(link))) << link;
  }
  std::vector<std::string> written;
  for (const auto& [name, bytes] : FilesUnder(work / "hdd_extract")) {
    written.push_back("../hdd_extract/" + name);
  }
  std::sort(linked.begin(), linked.end());
  EXPECT_EQ(linked, written);

  // The pictures are the screens written, byte for byte.
  const std::map<std::string, Bytes> shots = FilesUnder(work / "shots");
  EXPECT_GE(shots.size(), 9u);  // gmx_p4 holds 3, ip_mydisk05_117f 6
  EXPECT_TRUE(shots.contains("1_GMXPV-xecutor$.png"));
  EXPECT_TRUE(PagePictures(page) == SortedContents(shots));  // bytes: no dump of them
  // The loader's BASIC, its autostart line marked.
  EXPECT_NE(page.text.find("\u2190 autostart"), std::string::npos);
}

// Names are bytes from the disk and the command line: a label and a file
// named as markup, and a FILE whose name is not UTF-8, must stay text. The
// unprintable bytes make the disk doubtful: --all writes it all the same,
// and its card is the doubtful section's.
TEST(HtmlCommand, HostileLabelsAndNamesAreEscaped) {
  testing::TempDir work;
  const std::string source = "<b>\xff.img";
  Bytes hdd(2'000, 0);
  Bytes disk = testing::MakeDiskWithScreen("<script>\xff", "<script>");
  disk[CatalogueEntrySize + 2] = 0x01;  // "bo\x01t": a name shown as --list shows it, once
  testing::PlaceAt(hdd, 2'000, disk);
  testing::WriteFileBytes(work / source, hdd);
  const auto result = Scan({"--all", "--html", "report.html", "--screens", "shots", source}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output.rfind("1 2000 \"script\" <b>\xFF_extract/1_script.trd [doubtful", 0), 0u)
      << result.output;

  const Bytes bytes = testing::ReadFileBytes(work / "report.html");
  const std::string html(bytes.begin(), bytes.end());
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("\xff"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt; &lt;C&gt;"), std::string::npos);
  const HtmlPage page = testing::ReadHtmlPage(work / "report.html");
  ASSERT_TRUE(page.parsed);
  EXPECT_EQ(page.scripts, 0);
  EXPECT_EQ(page.title, "TR-DOS disks in <b>\\xFF.img");
  ASSERT_EQ(page.cards.size(), 1u);
  EXPECT_TRUE(page.cards[0].doubtful);
  ASSERT_EQ(page.pictures.size(), 1u);
  EXPECT_EQ(page.pictures[0].alt, "<script> <C>");
  EXPECT_NE(page.text.find("bo\\x01t <B>, runs from line 20"), std::string::npos) << page.text;
  EXPECT_EQ(page.text.find("x5C"), std::string::npos);
  EXPECT_EQ(FilesUnder(work / "shots"),
            (std::map<std::string, Bytes>{
                {"1_script-script.png", testing::DataUrlBytes(page.pictures[0].src)}}));
  // The link reaches the folder whose name holds the byte 0xFF.
  const std::vector<std::string> links{"%3Cb%3E%FF_extract/1_script.trd", "#d1-1-s1", "#d1-1"};
  EXPECT_EQ(page.links, links);
  EXPECT_TRUE(fs::is_regular_file(work / testing::PercentDecoded(links[0])));
}

// A dry run writes no image but still shows every picture and listing, from
// the bytes a writing run would write; with several FILEs the screens go
// into a folder for each, as -o puts their images.
TEST(HtmlCommand, ADryRunShowsPicturesWithoutLinks) {
  testing::TempDir work;
  for (const char* name : {"a.img", "b.img"}) {
    Bytes file(1'000, 0);
    testing::PlaceAt(file, 1'000, testing::MakeDiskWithScreen("DISK", "SCREEN"));
    testing::WriteFileBytes(work / name, file);
  }
  const auto result =
      Scan({"-n", "--html", "report.html", "--screens", "shots", "a.img", "b.img"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(testing::ListFolder(work.path()),
            (std::vector<std::string>{"a.img", "b.img", "report.html", "shots"}));
  const HtmlPage page = testing::ReadHtmlPage(work / "report.html");
  ASSERT_EQ(page.cards.size(), 2u);
  EXPECT_EQ(page.cards[0].id, "d1-1");
  EXPECT_EQ(page.cards[1].id, "d2-1");
  for (const std::string& link : page.links) EXPECT_EQ(link.rfind("#", 0), 0u) << link;
  EXPECT_NE(page.text.find("a dry run writes nothing"), std::string::npos);
  EXPECT_NE(page.text.find("To be written"), std::string::npos);
  EXPECT_NE(page.text.find("20 PRINT \"BYE\"  \u2190 autostart"), std::string::npos) << page.text;
  const std::map<std::string, Bytes> shots = FilesUnder(work / "shots");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(shots.contains("a_extract/1_DISK-SCREEN.png"));
  EXPECT_TRUE(shots.contains("b_extract/1_DISK-SCREEN.png"));
  EXPECT_TRUE(PagePictures(page) == SortedContents(shots));  // bytes: no dump of them
}

// A picture file already there is kept: the same picture again is no
// failure (the same command run twice), another one is refused and said.
TEST(HtmlCommand, AScreenFileAlreadyThereIsNeverReplaced) {
  testing::TempDir work;
  Bytes hdd(1'000, 0);
  testing::PlaceAt(hdd, 1'000, testing::MakeDiskWithScreen("DISK", "SCREEN"));
  testing::WriteFileBytes(work / "hdd.img", hdd);
  ASSERT_EQ(Scan({"-n", "--screens", "shots", "hdd.img"}, work).status, 0);
  const auto again = Scan({"-n", "--screens", "shots", "hdd.img"}, work);
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(again.errors, "");

  const Bytes other(10, 'x');
  testing::WriteFileBytes(work / "shots/1_DISK-SCREEN.png", other);
  const auto refused = Scan({"-n", "--screens", "shots", "hdd.img"}, work);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors,
            "quillmoor-scan: shots/1_DISK-SCREEN.png is there already and holds "
            "another picture; the screen was not written\n");
  EXPECT_EQ(testing::ReadFileBytes(work / "shots/1_DISK-SCREEN.png"), other);
  EXPECT_EQ(testing::ListFolder(work / "shots"), std::vector<std::string>{"1_DISK-SCREEN.png"});
}

// The page is written whole or not at all, after every image; a name that
// is a file to scan is refused before anything is read.
TEST(HtmlCommand, APageThatCannotBeWrittenFailsAndOneThatWouldReplaceASourceIsRefused) {
  testing::TempDir work;
  Bytes hdd(1'000, 0);
  testing::PlaceAt(hdd, 1'000, testing::MakeDiskWithScreen("DISK", "SCREEN"));
  testing::WriteFileBytes(work / "hdd.img", hdd);
  const auto missing = Scan({"--html", "missing/report.html", "hdd.img"}, work);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.errors,
            "quillmoor-scan: the HTML report could not be written: missing/report.html\n");
  EXPECT_EQ(testing::ListFolder(work.path()), (std::vector<std::string>{"hdd.img", "hdd_extract"}));

  const auto refused = Scan({"--html", "./hdd.img", "hdd.img"}, work);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(
      refused.errors.rfind(
          "quillmoor-scan: the HTML report would replace hdd.img, which is to be scanned\n", 0),
      0u)
      << refused.errors;
  EXPECT_EQ(testing::ReadFileBytes(work / "hdd.img"), hdd);
}

// A card says what an SCL archive is, and which member of an archive a disk
// was, as the text report does.
TEST(HtmlCommand, ACardNamesAnArchiveAndTheMemberADiskCameFrom) {
  const fs::path zip = "/usr/bin/zip";
  if (!fs::exists(zip)) GTEST_SKIP() << "zip is not installed";
  testing::TempDir work;
  testing::WriteFileBytes(work / "GAMES.TRD", testing::MakeDiskWithScreen("GAMES", "SCREEN"));
  testing::WriteFileBytes(work / "BOOT.SCL",
                          testing::MakeSclArchive({{"boot", 2, 'B'}, {"game", 3, 'C'}}));
  const auto zipped =
      testing::RunProgram(zip.string(), {"-q", "disks.zip", "GAMES.TRD", "BOOT.SCL"}, work.path());
  ASSERT_EQ(zipped.status, 0) << zipped.errors;
  const auto result = Scan({"-n", "--html", "report.html", "disks.zip"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  const HtmlPage page = testing::ReadHtmlPage(work / "report.html");
  ASSERT_EQ(page.cards.size(), 2u) << result.output;
  EXPECT_NE(page.text.find("member disks.zip:GAMES.TRD"), std::string::npos) << page.text;
  EXPECT_NE(page.text.find("member disks.zip:BOOT.SCL"), std::string::npos) << page.text;
  EXPECT_NE(page.text.find("an SCL archive of 2 files"), std::string::npos) << page.text;
  EXPECT_EQ(page.pictures.size(), 1u);
}

}  // namespace
}  // namespace quillmoor
