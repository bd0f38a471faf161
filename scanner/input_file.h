#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmoor {

// The file being scanned, opened for reading only, with 64-bit lengths and
// offsets. Besides regular files it may be a block device, a pipe, a FIFO, a
// character device, or standard input (the path "-").
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens `path` read-only ("-": standard input); returns 0 or the errno of
  // the failure.
  int Open(const std::string& path);
  // The length when it can be known before reading: a regular file's size, or
  // a block device's, which the device reports (its file status says 0).
  // Nothing for a pipe, a FIFO or a character device, which are read to their
  // end.
  std::optional<std::uint64_t> Length() const { return length_; }

  // Fills `size` bytes from the current position, stopping early only at the
  // end of the file. Returns the bytes read, or -1 on a read error.
  std::int64_t ReadFully(std::uint8_t* into, std::size_t size);

 private:
  int fd_ = -1;
  bool ownsFd_ = false;  // standard input is borrowed, never closed
  std::optional<std::uint64_t> length_;
};

// True for the path that names standard input: "-".
bool IsStandardInput(const std::string& path);

}  // namespace quillmoor
