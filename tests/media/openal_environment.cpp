#include "openal_environment.h"

#include <cstdlib>
#include <fstream>

namespace quillmoor::testing {
namespace {

// Read by OpenAL Soft from the environment; each would change what a test
// hears or stop the process on the first error.
constexpr const char* OverridingVariables[] = {
    "ALSOFT_TRAP_ERROR",        "ALSOFT_TRAP_AL_ERROR",
    "ALSOFT_TRAP_ALC_ERROR",    "ALSOFT_DEFAULT_REVERB",
    "__ALSOFT_SUSPEND_CONTEXT", "__ALSOFT_HALF_ANGLE_CONES",
    "__ALSOFT_REVERSE_Z",       "__ALSOFT_REVERB_IGNORES_SOUND_SPEED",
};

void ClearOverridingVariables() {
  for (const char* name : OverridingVariables) unsetenv(name);
}

}  // namespace

void UseOpenAlBackend(const std::filesystem::path& folder, const std::string& backend,
                      const std::string& settings) {
  // Named so that none of the per-user places below finds it a second time.
  const std::filesystem::path config = folder / "openal-test.conf";
  std::ofstream(config) << "[general]\ndrivers=" << backend << "\n" << settings;
  // The variable wins over the configuration's "drivers" key, so it is set
  // rather than cleared: a caller's ALSOFT_DRIVERS=null is replaced.
  setenv("ALSOFT_DRIVERS", backend.c_str(), 1);
  setenv("ALSOFT_CONF", config.c_str(), 1);
  // The caller's own configuration files (~/.alsoftrc, the XDG folders) are
  // read before ALSOFT_CONF and could set keys it leaves alone.
  setenv("HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", folder.c_str(), 1);
  ClearOverridingVariables();
}

void UseSilentOpenAl() {
  setenv("ALSOFT_DRIVERS", "null", 1);
  unsetenv("ALSOFT_CONF");
  ClearOverridingVariables();
}

}  // namespace quillmoor::testing
