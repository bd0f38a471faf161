#pragma once

#include "byte_range.h"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quillmoor::testing {

// A real failing source: a small FUSE file system, started for one test,
// that serves a copy of `backing` as a single file whose reads fail with EIO
// wherever they touch one of the `bad` byte ranges, as a disk's bad sectors
// do. Unmounted and stopped when it goes, also when the test fails.
class FailingMount {
 public:
  // Mounts on a new folder `folder`/"mnt"; the file is served as `name`.
  // Reads reach the file system as the program makes them; `cached`: through
  // the kernel's page cache, as on a disk, so a failing byte fails its page.
  FailingMount(const std::filesystem::path& backing, const std::filesystem::path& folder,
               const std::string& name, const std::vector<ByteRange>& bad, bool cached = false);
  ~FailingMount();
  FailingMount(const FailingMount&) = delete;
  FailingMount& operator=(const FailingMount&) = delete;

  // Why it could not be mounted here (no usable /dev/fuse, no fusepy...);
  // empty once the file is served. A test skips with this as its reason.
  const std::string& unavailable() const { return unavailable_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  bool Mounted() const;

  std::filesystem::path mountPoint_;
  std::filesystem::path file_;
  pid_t server_ = -1;
  std::string unavailable_;
};

}  // namespace quillmoor::testing
