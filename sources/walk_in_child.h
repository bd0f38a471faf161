#pragma once

#include "walk_findings.h"

#include <functional>
#include <string>

namespace quillmoor::sources {

// How long a walk may go without a sign of life before it counts as stuck.
inline constexpr int WalkSilenceSeconds = 300;

// Walks the file systems of the file at `path` (WalkImageFile) in a child
// process that hands each finding back as it is made, so that a file system
// hostile enough to crash the walk or make it hang costs only the walk: what
// it found before that is kept, and a message says the walk ended early.
void WalkInChild(const std::string& path, WalkFindings& findings);

// The same for any walk: `walk` runs in the child and tells `receiver` what it
// finds; `what` names the walk in messages; a walk silent for `silenceSeconds`
// counts as stuck. The child may use at most ChildMemoryBytes of memory.
inline constexpr std::uint64_t ChildMemoryBytes = std::uint64_t{2} << 30;
void WalkInChild(const std::function<void(WalkReceiver&)>& walk, const std::string& what,
                 int silenceSeconds, WalkFindings& findings);

}  // namespace quillmoor::sources
