#pragma once

#include "test_support.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace quillmoor::testing {

// A small tmpfs of its own, for a disk that fills up or turns read-only.
// Mounting needs root; without it `mounted()` is false and the test skips.
class ScratchMount {
 public:
  ScratchMount(const std::filesystem::path& where, std::uint64_t bytes);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  bool mounted() const { return mounted_; }
  bool MakeReadOnly();

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

// A loop block device over a file, detached again afterwards. Needs root and
// loop devices; without them `device()` is empty and the test skips.
class LoopDevice {
 public:
  explicit LoopDevice(const std::filesystem::path& backingFile);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  // "/dev/loopN", or empty when none could be set up.
  const std::string& device() const { return device_; }

 private:
  std::string device_;
};

// A FIFO at `path` whose other end a thread of its own feeds with `bytes`
// as soon as a reader opens it, in small pieces as a pipe delivers them.
// The FIFO is removed afterwards.
class FedFifo {
 public:
  FedFifo(const std::filesystem::path& path, Bytes bytes);
  ~FedFifo();
  FedFifo(const FedFifo&) = delete;
  FedFifo& operator=(const FedFifo&) = delete;

 private:
  std::filesystem::path path_;
  std::atomic<bool> stop_ = false;  // a reader that never came is no longer awaited
  std::thread writer_;
};

}  // namespace quillmoor::testing
