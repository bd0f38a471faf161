/*
 * Checks how FragmentMap carries a nested file's fragments (file offset, image offset, length,
 * sparse flag) out to offsets in the scanned image, splitting them wherever the holding file's own
 * fragments end, and how JoinAdjacent merges neighbours that continue each other.
 */
#include "fragment_map.h"

#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
// Lets gtest print a mismatched fragment as its four fields rather than as raw bytes.
void PrintTo(const Fragment& f, std::ostream* out) {
  *out << "{file " << f.fileOffset << ", image " << f.imageOffset << ", " << f.length
       << (f.sparse ? ", sparse}" : "}");
}
}  // namespace quillmoor

namespace quillmoor::sources {
namespace {

TEST(FragmentMap, TheScannedFileMapsToItself) {
  const std::vector<Fragment> inner{{0, 4096, 512, false}, {512, 9000, 100, false}};
  // A default map holds no fragments of its own, so offsets pass through unchanged.
  EXPECT_EQ(FragmentMap().Map(inner), inner);
}

TEST(FragmentMap, AWindowShiftsOffsets) {
  // An HDF's data area from byte 0x216 on.
  const FragmentMap hdf = FragmentMap().Window(0x216, 1'000'000);
  EXPECT_EQ(hdf.Map({{0, 1000, 300, false}}),
            (std::vector<Fragment>{{0, 1000 + 0x216, 300, false}}));
}

TEST(FragmentMap, ANestedFileSplitsWhereTheHoldingFileDoes) {
  // A card image stored in two fragments: its bytes 0-999 at 5000, 1000-1999 at 20000.
  const FragmentMap card(std::vector<Fragment>{{0, 5000, 1000, false}, {1000, 20000, 1000, false}});
  // A disk file inside the card, its bytes at card offsets 900-1099 then 1500-1599.
  const std::vector<Fragment> disk{{0, 900, 200, false}, {200, 1500, 100, false}};
  // Disk bytes 0-199 sit at card 900-1099, which crosses the card's edge at 1000: card 900-999
  // becomes 5900 (100 bytes) and card 1000-1099 becomes 20000. Card 1500 lies 500 into the second
  // card fragment, giving 20500.
  EXPECT_EQ(card.Map(disk),
            (std::vector<Fragment>{
                {0, 5900, 100, false}, {100, 20000, 100, false}, {200, 20500, 100, false}}));
}

TEST(FragmentMap, HolesAndBytesPastTheHoldingFileReadAsZeros) {
  const FragmentMap card(
      std::vector<Fragment>{{0, 5000, 100, false}, {100, 0, 100, true}, {200, 7000, 100, false}});
  // Card 50-349: 50-99 maps to 5050, 100-199 is the card's hole, 200-299 maps to 7000, and 300-349
  // lies past the card's 300 bytes, so it comes out sparse.
  EXPECT_EQ(
      card.Map({{0, 50, 300, false}}),
      (std::vector<Fragment>{
          {0, 5050, 50, false}, {50, 0, 100, true}, {150, 7000, 100, false}, {250, 0, 50, true}}));
}

TEST(FragmentMap, NeighboursThatContinueEachOtherAreJoined) {
  std::vector<Fragment> fragments{{0, 100, 10, false},
                                  {10, 110, 10, false},
                                  {20, 500, 10, false},
                                  {30, 0, 5, true},
                                  {35, 0, 5, true}};
  JoinAdjacent(fragments);
  // Sparse runs join on file offset alone, since both hold image offset 0.
  EXPECT_EQ(fragments,
            (std::vector<Fragment>{{0, 100, 20, false}, {20, 500, 10, false}, {30, 0, 10, true}}));
}

}  // namespace
}  // namespace quillmoor::sources
