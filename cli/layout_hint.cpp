#include "layout_hint.h"

#include "input_file.h"
#include "layout_guess.h"

#include <vector>

#include <sys/stat.h>

namespace quillmoor::cli {

std::string LayoutHint(const std::string& path) {
  // A pipe has been read to its end already; only a file or a disk can be
  // looked at again.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
    return "";
  }
  InputFile file;
  if (file.Open(path) != 0) return "";
  std::vector<std::uint8_t> start(HalfLayoutSample);
  const std::int64_t got = file.ReadFully(start.data(), start.size());
  if (got <= 0) return "";
  start.resize(static_cast<std::size_t>(got));
  const std::optional<Layout> layout = GuessHalfLayout(start);
  if (!layout) return "";
  return path + ": no image found, but its data lie in every other byte, as a disk used " +
         "through an 8-bit interface leaves them; try --layout " + std::string(LayoutName(*layout));
}

}  // namespace quillmoor::cli
