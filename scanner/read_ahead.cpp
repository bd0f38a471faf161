/*
 * A ring of blocks is shared by a reader thread and whoever calls Take, under one mutex and
 * condition variable. Read fills the block at its tail while fewer than all blocks are filled.
 * Take copies from head_ and hands a block back by lowering filled_ once it is wholly taken. The
 * block that ends the file is never handed back, and the reader stops after it.
 */
#include "read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace quillmoor {

ReadAhead::ReadAhead(int fd, std::size_t blockSize, std::size_t blocks) : fd_(fd), blocks_(blocks) {
  for (Block& block : blocks_) block.bytes.resize(blockSize);
  // Signals (a stop asked for with Ctrl-C) go to the thread that scans.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // Every signal is blocked while the thread starts, so the thread inherits a full mask; this
  // thread's own mask is restored just after.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  reader_ = std::thread([this] { Read(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

std::size_t ReadAhead::Take(std::uint8_t* into, std::size_t size, int& error) {
  error = 0;
  std::size_t done = 0;
  std::unique_lock lock(mutex_);
  while (done < size) {
    changed_.wait(lock, [this] { return filled_ > 0; });
    Block& block = blocks_[head_];
    const std::size_t n = std::min(size - done, block.size - taken_);
    // The reader never touches a filled block, so it is copied unlocked.
    lock.unlock();
    std::memcpy(into + done, block.bytes.data() + taken_, n);
    lock.lock();
    done += n;
    taken_ += n;
    if (taken_ < block.size) continue;
    if (block.last) {
      // Stays filled: every later call ends here at once, as the file does.
      error = block.error;
      return done;
    }
    taken_ = 0;
    // Frees the block for the reader, which waits for filled_ to fall below the block count.
    head_ = (head_ + 1) % blocks_.size();
    --filled_;
    changed_.notify_all();
  }
  return done;
}

void ReadAhead::Read() {
  std::size_t tail = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || filled_ < blocks_.size(); });
      if (stop_) return;
    }
    Block& block = blocks_[tail];
    // Reset here, unlocked: with filled_ below the block count, the block at the tail is no longer
    // the taker's.
    block.size = 0;
    block.last = false;
    block.error = 0;
    while (block.size < block.bytes.size()) {
      const ssize_t got =
          ::read(fd_, block.bytes.data() + block.size, block.bytes.size() - block.size);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        block.last = true;
        block.error = got < 0 ? errno : 0;
        break;
      }
      block.size += static_cast<std::size_t>(got);
    }
    {
      const std::lock_guard lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
    if (block.last) return;
    tail = (tail + 1) % blocks_.size();
  }
}

}  // namespace quillmoor
