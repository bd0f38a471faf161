/*
 * Gives tests three fixtures that need root: a size-limited tmpfs that can be remounted read-only,
 * a read-only loop device made with `losetup`, and a FIFO fed from a background thread. Each
 * constructor takes its resource and each destructor gives it back. A failed mount or loop setup
 * leaves a state that tests can check, while a failed `mkfifo` throws. The FIFO's writer thread
 * and destructor share `stop_`, so a writer still waiting for a reader gives up before the join.
 */
#include "system_fixtures.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::testing {

ScratchMount::ScratchMount(const std::filesystem::path& where, std::uint64_t bytes)
    : where_(where) {
  std::filesystem::create_directories(where_);
  const std::string options = "size=" + std::to_string(bytes);
  // Any failed mount, such as one made without privileges, leaves `mounted_` false, so the
  // destructor unmounts nothing.
  mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

ScratchMount::~ScratchMount() {
  // `MNT_DETACH` unmounts lazily, so it succeeds even while a file inside is still open.
  if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

bool ScratchMount::MakeReadOnly() {
  return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

LoopDevice::LoopDevice(const std::filesystem::path& backingFile) {
  if (::geteuid() != 0) return;
  const std::string command =
      "losetup --find --show --read-only '" + backingFile.string() + "' 2>/dev/null";
  std::FILE* answer = ::popen(command.c_str(), "r");
  if (answer == nullptr) return;
  char line[256] = {};
  if (std::fgets(line, sizeof line, answer) != nullptr) device_ = line;
  ::pclose(answer);
  while (!device_.empty() && (device_.back() == '\n' || device_.back() == ' ')) device_.pop_back();
  // Empty output or error text does not start with "/dev/" and counts as no device, so the
  // destructor detaches nothing.
  if (device_.rfind("/dev/", 0) != 0) device_.clear();
}

LoopDevice::~LoopDevice() {
  if (device_.empty()) return;
  const std::string command = "losetup --detach '" + device_ + "' 2>/dev/null";
  [[maybe_unused]] const int status = std::system(command.c_str());
}

FedFifo::FedFifo(const std::filesystem::path& path, Bytes bytes) : path_(path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  writer_ = std::thread([this, path, bytes = std::move(bytes)] {
    // Waits for the reader, or for the end of the test when none comes.
    int fd = -1;
    // A non-blocking open of the write end fails with `ENXIO` while no reader has the FIFO open.
    // Polling every millisecond keeps the thread able to see `stop_`, where a blocking open would
    // hang the join.
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (errno != ENXIO || stop_) return;
      ::usleep(1000);
    }
    ::fcntl(fd, F_SETFL, 0);     // from here, writes wait for the reader
    ::signal(SIGPIPE, SIG_IGN);  // a reader that stops early only ends the feed
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t put =
          ::write(fd, bytes.data() + at, std::min<std::size_t>(65'536, bytes.size() - at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    ::close(fd);
  });
}

FedFifo::~FedFifo() {
  // This must be set before the join, or a writer still polling for a reader would never return.
  stop_ = true;
  writer_.join();
  std::filesystem::remove(path_);
}

}  // namespace quillmoor::testing
