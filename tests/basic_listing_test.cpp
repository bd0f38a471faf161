/*
 * Tests ListBasic on stored Spectrum BASIC lines built with the Line and Program helpers. The
 * tests cover how tokens are spelt and spaced, how hidden numbers and control codes are dropped,
 * the line limit with its `more` flag, the autostart mark, and stopping at damaged lines. The last
 * test lists a real loader read from a corpus disk through its catalogue.
 */
#include "basic_listing.h"

#include "test_support.h"
#include "trd_catalogue.h"
#include "trd_file.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using testing::Bytes;

// A stored line: its number (big-endian), its length (little-endian) and
// its text with the closing 0x0D.
Bytes Line(std::uint16_t number, const Bytes& text) {
  // The stored length counts the closing 0x0D, so Line(10, {'a'}) gives 00 0A 02 00 'a' 0D.
  const std::size_t length = text.size() + 1;
  Bytes line(4 + length);
  line[0] = static_cast<std::uint8_t>(number >> 8);
  line[1] = static_cast<std::uint8_t>(number & 0xFF);
  line[2] = static_cast<std::uint8_t>(length & 0xFF);
  line[3] = static_cast<std::uint8_t>(length >> 8);
  std::copy(text.begin(), text.end(), line.begin() + 4);
  line.back() = 0x0D;
  return line;
}

Bytes Program(std::initializer_list<Bytes> lines) {
  Bytes program;
  for (const Bytes& line : lines) program.insert(program.end(), line.begin(), line.end());
  return program;
}

// Each line's text followed by the hidden form of a number, as the editor
// stores one after its digits.
constexpr std::uint8_t N = 0x0E;
// The five bytes that follow an N marker in a line's text; the cases expect the marker and these
// five bytes to leave no trace in the listing.
const Bytes Hidden = {0x00, 0x00, 0x0A, 0x00, 0x00};

// Only joins byte pieces, the same way Program joins lines.
Bytes Concat(std::initializer_list<Bytes> parts) {
  return Program(parts);
}

TEST(BasicListing, ShowsALineAsTheSpectrumListsIt) {
  struct Case {
    const char* what;
    Bytes text;
    std::string listed;
  };
  // Each case is one line's stored text and its expected listing. The cut-off cases show that an N
  // marker with fewer than five bytes left, or a 0x16 code missing an operand, is dropped without
  // cutting the listing short.
  const Case cases[] = {
      {"a command and a string", {0xF5, '"', 'a', '"'}, "PRINT \"a\""},
      {"hidden numbers dropped, no space doubled before GO TO",
       Concat({{0xFA, 'a', 0xCB, 0xEC, '1', '0', N}, Hidden}), "IF a THEN GO TO 10"},
      {"functions take no leading space; RND no trailing one",
       Concat({{0xF1, 'x', '=', 0xA5, '*', '1', '0', N}, Hidden}), "LET x=RND*10"},
      {"AT and CHR$ take a trailing space",
       Concat(
           {{0xF5, 0xAC, '1', N}, Hidden, {',', '2', N}, Hidden, {';', 0xC2, '6', '5', N}, Hidden}),
       "PRINT AT 1,2;CHR$ 65"},
      {"signs are spaced as nothing, operator words as commands",
       {0xFA, 'a', 0xC9, 'b', 0xC6, 'c', 0xC7, 'd', 0xCB, 0xE2},
       "IF a<>b AND c<=d THEN STOP "},
      {"a command after a colon", Concat({{0xE7, '0', N}, Hidden, {':', 0xDA, '0', N}, Hidden}),
       "BORDER 0: PAPER 0"},
      {"INKEY$ and PI take no trailing space",
       {0xF1, 'a', '$', '=', 0xA6, '+', 0xC1, 0xA7},
       "LET a$=INKEY$+STR$ PI"},
      {"DEF FN and OPEN #",
       {0xCE, 'f', '(', ')', '=', '1', ':', 0xD3, '2'},
       "DEF FN f()=1: OPEN #2"},
      {"the 128K's keywords", {0xA3, ':', 0xA4, '"', 'a', '"'}, "SPECTRUM : PLAY \"a\""},
      {"colour codes and AT codes left out with their operands",
       {0xF5, '"', 0x10, 0x02, 'h', 0x13, 0x01, 'i', 0x16, 0x05, 0x0A, '!', 0x17, 0x20, 0x00, '"'},
       "PRINT \"hi!\""},
      {"keywords in a REM's text, and no space after a space",
       {0xEA, 'h', 'i', ' ', 0xF5, '.'},
       "REM hi PRINT ."},
      {"the pound and copyright signs, and escapes",
       {0xEA, 0x60, 0x7F, '\\', 0x80, 0x90, 0x08, 0x0C},
       "REM \xC2\xA3\xC2\xA9\\x5C\\x80\\x90\\x08\\x0C"},
      {"a hidden number cut off by the line's end", {'x', N, 0x00, 0x00}, "x"},
      {"a colour code cut off by the line's end", {'x', 0x16, 0x01}, "x"},
      {"the text ends at the first 0x0D", {'a', 0x0D, 'b'}, "a"},
      {"an empty line", {}, ""},
  };
  for (const Case& c : cases) {
    const BasicListing listing = ListBasic(Line(10, c.text), 20);
    ASSERT_EQ(listing.lines.size(), 1u) << c.what;
    EXPECT_EQ(listing.lines[0].text, c.listed) << c.what;
    EXPECT_FALSE(listing.cutShort) << c.what;
  }
}

TEST(BasicListing, NumbersAreBigEndianAndLengthsLittleEndian) {
  // A line of 300 characters has a length whose high byte counts.
  const Bytes longText(300, 'z');
  const BasicListing listing =
      ListBasic(Program({Line(1, {'a'}), Line(1000, longText), Line(9999, {'b'})}), 20);
  ASSERT_EQ(listing.lines.size(), 3u);
  EXPECT_EQ(listing.lines[0].number, 1);
  EXPECT_EQ(listing.lines[1].number, 1000);
  EXPECT_EQ(listing.lines[1].text, std::string(300, 'z'));
  EXPECT_EQ(listing.lines[2].number, 9999);
  EXPECT_EQ(listing.lines[2].text, "b");
  EXPECT_FALSE(listing.more);
}

TEST(BasicListing, GivesTheLinesAskedForAndSaysWhenThereAreMore) {
  const Bytes program = Program({Line(1, {'a'}), Line(2, {'b'}), Line(3, {'c'})});
  EXPECT_EQ(ListBasic(program, 2).lines.size(), 2u);
  EXPECT_TRUE(ListBasic(program, 2).more);
  EXPECT_FALSE(ListBasic(program, 3).more);
  // A limit of 0 still reports `more` for a non-empty program; an empty program gives no lines and
  // `more` false.
  EXPECT_TRUE(ListBasic(program, 0).lines.empty());
  EXPECT_TRUE(ListBasic(program, 0).more);
  EXPECT_FALSE(ListBasic({}, 20).more);
}

TEST(BasicListing, MarksTheLineARunOnLoadingStartsAt) {
  const Bytes program = Program({Line(1, {'a'}), Line(10, {'b'}), Line(20, {'c'})});
  struct Case {
    std::optional<std::uint16_t> autostart;
    int marked;  // index of the marked line, -1 for none
  };
  const Case cases[] = {{10, 1}, {15, 2}, {0, 0}, {1, 0}, {30, -1}, {std::nullopt, -1}};
  for (const Case& c : cases) {
    const BasicListing listing = ListBasic(program, 20, c.autostart);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(listing.lines[i].autostart, i == c.marked)
          << "autostart " << (c.autostart ? int(*c.autostart) : -1) << ", line " << i;
    }
  }
}

TEST(BasicListing, StopsCleanlyAtADamagedLine) {
  // A good first line that lists as "PRINT ", followed by a damaged tail.
  const Bytes good = Line(1, {0xF5});
  struct Case {
    const char* what;
    Bytes tail;
    bool cutShort;
  };
  // In the first tail the length is 0x0010 but only two bytes follow, so it is cut short. The tail
  // starting with 0x61 ends the listing with cutShort false.
  const Case cases[] = {
      {"a length past the end", {0x00, 0x02, 0x10, 0x00, 0xF5, 0x0D}, true},
      {"a length of 65,535", {0x00, 0x02, 0xFF, 0xFF, 0xF5}, true},
      {"a header cut short", {0x00, 0x02, 0x01}, true},
      {"variables, where a program ends", {0x61, 0x00, 0x00, 0x00}, false},
  };
  for (const Case& c : cases) {
    Bytes program = good;
    program.insert(program.end(), c.tail.begin(), c.tail.end());
    const BasicListing listing = ListBasic(program, 20);
    ASSERT_EQ(listing.lines.size(), 1u) << c.what;
    EXPECT_EQ(listing.lines[0].text, "PRINT ") << c.what;
    EXPECT_EQ(listing.cutShort, c.cutShort) << c.what;
    EXPECT_FALSE(listing.more) << c.what;
  }
}

// A real loader: its program length and autostart line come from the
// catalogue entry and the bytes TR-DOS stored after the program.
TEST(BasicListing, ListsACorpusDisksLoaderWithItsAutostartLine) {
  const std::filesystem::path corpus = testing::CorpusDir();
  // Needs the shared corpus; with no corpus directory the test is skipped rather than failed.
  if (corpus.empty()) GTEST_SKIP() << "the shared TRD corpus is not present; skipping";
  const Bytes image = testing::ReadFileBytes(corpus / "ip_mydisk16_del1.trd");
  const Catalogue catalogue = ReadCatalogue(image);
  const CatalogueEntry* found = nullptr;
  for (const CatalogueEntry& entry : catalogue.entries) {
    if (std::string(entry.name.begin(), entry.name.end()) == "IS-CHESS") found = &entry;
  }
  ASSERT_TRUE(found);
  // ReadBasicFile takes the program length and autostart line from the catalogue entry together
  // with the file's bytes.
  const BasicFile basic = ReadBasicFile(ReadTrdFile(image, *found), *found);
  EXPECT_EQ(basic.autostartLine, 10);
  const BasicListing listing = ListBasic(basic.program, 20, basic.autostartLine);
  EXPECT_FALSE(listing.cutShort);
  EXPECT_FALSE(listing.more);
  // Four lines fit within the limit of 20, so `more` is false; line index 2 is not checked.
  ASSERT_EQ(listing.lines.size(), 4u);
  EXPECT_EQ(listing.lines[0].number, 10);
  EXPECT_TRUE(listing.lines[0].autostart);
  EXPECT_EQ(listing.lines[0].text, "BORDER 0: PAPER 0: INK 0: CLEAR 24575");
  EXPECT_EQ(listing.lines[1].text, "RANDOMIZE USR 15619: REM : LOAD \"Is-Ches$\"CODE 16384");
  EXPECT_EQ(listing.lines[3].text, "RANDOMIZE USR 24576");
}

}  // namespace
}  // namespace quillmoor
