/*
 * Maps the buffer as private anonymous memory in the constructor and unmaps it in the destructor.
 */
#include "scan_buffer.h"

#include <new>

#include <sys/mman.h>

namespace quillmoor {

ScanBuffer::ScanBuffer() {
  void* memory = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<std::uint8_t*>(memory);
}

ScanBuffer::~ScanBuffer() {
  ::munmap(bytes_, Size);
}

}  // namespace quillmoor
