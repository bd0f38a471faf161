#include "output_file.h"

#include "image_naming.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

namespace quillmoor {
namespace {

constexpr int TemporaryNameAttempts = 100;

bool IsNoSpace(int error) {
  return error == ENOSPC || error == EDQUOT;
}

// A fresh hidden name beside `path`, created exclusively so that no other file
// or link can be in the way. Returns the open descriptor, or -1 with errno set.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
  const std::size_t nameStart = FolderOf(path).size();
  static unsigned counter = 0;
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    temporary = path.substr(0, nameStart) + "." + path.substr(nameStart) + "." +
                std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Returns 0 or the errno of the failure (ENOSPC for a write that stored
// nothing and gave no reason).
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return 0;
}

// Writes, flushes to stable storage and closes; 0 or the first errno.
int WriteSyncAndClose(int fd, std::span<const std::uint8_t> bytes) {
  int error = WriteAll(fd, bytes);
  if (error == 0) {
    while (::fsync(fd) != 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

void SyncPath(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

WriteOutcome WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string temporary;
  const int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) return IsNoSpace(errno) ? WriteOutcome::NoSpace : WriteOutcome::CannotCreate;
  if (const int error = WriteSyncAndClose(fd, bytes); error != 0) {
    ::unlink(temporary.c_str());
    return IsNoSpace(error) ? WriteOutcome::NoSpace : WriteOutcome::CannotWrite;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Something that is not a file holds the name, such as a folder.
    ::unlink(temporary.c_str());
    return WriteOutcome::CannotCreate;
  }
  return WriteOutcome::Written;
}

NewFileOutcome WriteNewWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string temporary;
  const int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) return NewFileOutcome::Failed;
  if (WriteSyncAndClose(fd, bytes) != 0) {
    ::unlink(temporary.c_str());
    return NewFileOutcome::Failed;
  }
  // The name is taken only if free, in one step. File systems that cannot
  // rename so (older kernels, some network ones) can still make a second
  // link, which fails just the same when the name is taken.
  int result = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    result = ::link(temporary.c_str(), path.c_str());
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
  }
  if (result == 0) return NewFileOutcome::Written;
  const bool exists = errno == EEXIST;
  ::unlink(temporary.c_str());
  return exists ? NewFileOutcome::Exists : NewFileOutcome::Failed;
}

void SyncFolder(const std::string& folder) {
  std::filesystem::path path = folder.empty() ? "." : folder;
  if (!path.has_filename()) path = path.parent_path();  // "a/b/" names "a/b"
  SyncPath(path.string());
  // The folder may be new this run: its own name lives in its parent.
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
  SyncPath(parent.string());
}

}  // namespace quillmoor
