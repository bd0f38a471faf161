/*
 * Checks the report's text helpers: digit grouping, the note on images held back as doubtful or
 * repeated, and the verdict tag and JSON fields with their reasons.
 */
#include "verdict_format.h"

#include <string>

#include <gtest/gtest.h>

namespace quillmoor::cli {
namespace {

TEST(VerdictFormat, GroupsThousandsWithCommas) {
  const std::pair<int, const char*> cases[] = {
      {0, "0"},           {999, "999"},         {1'000, "1,000"},
      {1'013, "1,013"},   {100'000, "100,000"}, {1'234'567, "1,234,567"},
      {-1'000, "-1,000"}, {-999, "-999"},
  };
  // The minus sign stays outside the grouping, so -1,000 gets one comma and -999 gets none.
  for (const auto& [n, text] : cases) EXPECT_EQ(WithThousands(n), text) << n;
}

TEST(VerdictFormat, CountsWhatWasHeldBackOnlyWhenSomethingWas) {
  // A count appears only when it is nonzero, and 1 takes the singular "repeat" while 3 takes
  // "repeats"; with both zero the note is empty.
  EXPECT_EQ(HeldBackNote(0, 0), "");
  EXPECT_EQ(HeldBackNote(1'013, 0), " (1,013 doubtful, not written)");
  EXPECT_EQ(HeldBackNote(0, 1), " (1 repeat, not written)");
  EXPECT_EQ(HeldBackNote(2, 3), " (2 doubtful, 3 repeats, not written)");
}

TEST(VerdictFormat, TagsTheVerdictWithItsReasons) {
  FoundImage image;
  // A default FoundImage shows as consistent with no reasons listed.
  EXPECT_EQ(VerdictTag(image), "[consistent]");
  image.verdict = Verdict::Plausible;
  image.reasons = {"files out of order", "free count 9, expected 2541"};
  EXPECT_EQ(VerdictTag(image), "[plausible: files out of order; free count 9, expected 2541]");
  image.verdict = Verdict::Doubtful;
  image.reasons = {"a \"quoted\" reason"};
  // The reason's quotes come out escaped, and the fields of EarlierImage{"a.img", 3} become
  // same_as and same_as_file.
  EXPECT_EQ(VerdictJsonFields(image, EarlierImage{"a.img", 3}),
            R"(,"verdict":"doubtful","reasons":["a \"quoted\" reason"],"written":false,)"
            R"("sha256":"","same_as":3,"same_as_file":"a.img")");
}

}  // namespace
}  // namespace quillmoor::cli
