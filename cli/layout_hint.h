#pragma once

#include <string>

namespace quillmoor::cli {

// For a file in which a plain scan found nothing: a line telling which
// --layout to try when the file's first megabytes look like a dump that keeps
// its data in every other byte, or "" when they do not (or the file is not a
// regular file or device that can be read again).
std::string LayoutHint(const std::string& path);

}  // namespace quillmoor::cli
