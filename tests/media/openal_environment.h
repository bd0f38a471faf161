#pragma once

#include <filesystem>
#include <string>

namespace quillmoor::testing {

// OpenAL Soft takes its backend and settings from the process environment and
// from configuration files, read once when the first device opens. A test
// that plays sound calls this before any device opens, so that what it hears
// is decided here and not by whoever started it: ALSOFT_DRIVERS names exactly
// `backend`, ALSOFT_CONF points at a file in `folder` holding `settings`, the
// per-user configuration folders point into `folder` too, and the variables
// that would trap, reverse or otherwise bend the output are cleared.
void UseOpenAlBackend(const std::filesystem::path& folder, const std::string& backend,
                      const std::string& settings = {});

// Where the caller's environment would pick a sound device for a program
// under test, this one plays into nothing; nothing of the caller's OpenAL
// configuration is left to override it.
void UseSilentOpenAl();

}  // namespace quillmoor::testing
