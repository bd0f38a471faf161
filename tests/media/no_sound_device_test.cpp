// Runs in a process of its own: OpenAL Soft reads its configuration once, and
// here that configuration offers no backend at all, as on a machine without
// any sound device, whatever backend the caller's environment names.
#include "openal_environment.h"
#include "sound_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

TEST(NoSoundDevice, OpenGivesNothingAndTheCueStillDecodes) {
  const testing::TempDir folder;
  testing::UseOpenAlBackend(folder.path(), "no-such-backend");
  EXPECT_EQ(SoundOutput::Open(), nullptr);
  EXPECT_TRUE(LoadCompletionSound().has_value());
}

}  // namespace
}  // namespace quillmoor
