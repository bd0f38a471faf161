/*
 * Tests the helpers that turn a disk's label field and the input path into output names.
 * CleanLabel keeps printable ASCII up to '}', turns other characters into spaces ("DISK~1" gives
 * "DISK 1") and trims only the ends, so a label with no kept characters comes out empty. ReadLabel
 * takes at most ten bytes, stopping at a zero. The path helpers split a path at its last separator
 * and its last dot, and the separator set depends on the platform.
 */
#include "image_naming.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

// Each case pairs an input with its exact expected output; the loops stream the input after a
// failure so the failing case shows.
struct TextCase {
  std::string input;
  std::string expected;
};

TEST(CleanLabel, KeepsPrintableAsciiAndTrimsSpaces) {
  const TextCase cases[] = {
      {"GAMES", "GAMES"},
      {"A/B:C*D?E", "A B C D E"},
      {"  X  ", "X"},
      {"DISK~1", "DISK 1"},
      {"50%.B", "50%.B"},
      {"<|>\"\\", ""},
      {"          ", ""},
      {"", ""},
      {"a{b}c", "a{b}c"},  // '}' (125) is the last byte kept
      {std::string("\x01"
                   "CTRL\x7f",
                   6),
       "CTRL"},
      {"DEJA_VU#0\xb3", "DEJA_VU#0"},
      {"ADVENTUR7/", "ADVENTUR7"},
      {"ENL'97  ", "ENL'97"},
      {"IN  SIDE", "IN  SIDE"},  // only the ends are trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(CleanLabel(c.input), c.expected) << c.input;
}

// The eleven-byte field proves the ten-byte cap, and the field that starts with zero proves
// nothing after a zero is read.
TEST(ReadLabel, StopsAtZeroOrAfterTenBytes) {
  using Field = std::vector<std::uint8_t>;
  const Field games = {'G', 'A', 'M', 'E', 'S', 0, 'X', 'X', 'X', 'X', 'X'};
  const Field eleven = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'Z'};
  const Field empty = {0, 'N', 'O'};
  EXPECT_EQ(ReadLabel(games), "GAMES");
  EXPECT_EQ(ReadLabel(eleven), "0123456789") << "an eleventh byte is never read";
  EXPECT_EQ(ReadLabel(empty), "");
}

// Only the last dot of the file name is cut: "name." loses its bare dot, and ".raw" is all
// extension, leaving just "_extract".
TEST(OutputFolderName, IsTheFileNameWithoutItsLastExtension) {
  const TextCase cases[] = {
      {"/data/img/hdd.img", "hdd_extract"},
      {"games.set.hdf", "games.set_extract"},
      {"hddimage", "hddimage_extract"},
      {"name.", "name_extract"},
      {".raw", "_extract"},
      {"/data/v1.2/disk", "disk_extract"},  // a dot in a folder is not an extension
#ifdef _WIN32
      {"C:\\img\\hdd.img", "hdd_extract"},
#else
      // A backslash is an ordinary character in a Linux file name.
      {"/data/my\\disk.img", "my\\disk_extract"},
      {"C:\\img\\hdd.img", "C:\\img\\hdd_extract"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(OutputFolderName(c.input), c.expected) << c.input;
}

// The separator is kept in the result, so appending a file name needs no extra slash; a bare name
// gives an empty folder.
TEST(FolderOf, KeepsEverythingUpToTheLastSeparator) {
  const TextCase cases[] = {
      {"/data/img/hdd.img", "/data/img/"},
      {"hdd.img", ""},
      {"/hdd.img", "/"},
      {"rel/dir/hdd.img", "rel/dir/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderOf(c.input), c.expected) << c.input;
}

// An empty label still leaves the underscore, and a third argument replaces the "trd" extension.
TEST(OutputFileName, IsNumberUnderscoreLabelTrd) {
  EXPECT_EQ(OutputFileName(1, "GAMES"), "1_GAMES.trd");
  EXPECT_EQ(OutputFileName(3, ""), "3_.trd");
  EXPECT_EQ(OutputFileName(12345, "A B"), "12345_A B.trd");
  EXPECT_EQ(OutputFileName(7, "BOOT", "scl"), "7_BOOT.scl");
}

}  // namespace
}  // namespace quillmoor
