#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmoor {

// Reads a file descriptor from its current offset to its end on a thread of
// its own, a few blocks ahead of the one who takes the bytes, so that the
// next stretch of the file is being read while the last one is searched.
// Meant for regular files and block devices, whose reads never wait on
// anyone else. The first read that fails ends the reading; the bytes before
// it are still taken, then the failure is told.
class ReadAhead {
 public:
  ReadAhead(int fd, std::size_t blockSize, std::size_t blocks);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops the reading, waiting for a read under way.
  ~ReadAhead();

  // Copies the next `size` bytes into `into`, waiting for them; fewer at the
  // end of the file or where a read failed. `error` is 0, or the errno of
  // the failed read once every byte before it has been taken: the
  // descriptor's offset then stands anywhere.
  std::size_t Take(std::uint8_t* into, std::size_t size, int& error);

 private:
  struct Block {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;  // bytes read into it
    bool last = false;     // the file ended or a read failed after these bytes
    int error = 0;         // the failed read's errno
  };
  void Read();

  int fd_;
  std::vector<Block> blocks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0;    // the block taken from next
  std::size_t taken_ = 0;   // bytes of it taken already
  std::size_t filled_ = 0;  // blocks read and not wholly taken
  bool stop_ = false;
  std::thread reader_;
};

}  // namespace quillmoor
