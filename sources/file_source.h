#pragma once

#include "byte_source.h"

#include <string>

namespace quillmoor::sources {

// A plain file or a block device, read where asked, for the disks a
// file-system walk found in it.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;

  // Opens `path` read-only: 0 or the errno of the failure.
  int Open(const std::string& path);
  std::uint64_t Length() const override { return length_; }
  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) override;

 private:
  int fd_ = -1;
  std::uint64_t length_ = 0;
};

}  // namespace quillmoor::sources
