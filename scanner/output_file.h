#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillmoor {

// NoSpace: the target is full (or the user's quota is used up), so any
// further write there would fail the same way.
enum class WriteOutcome { Written, CannotCreate, CannotWrite, NoSpace };

// Writes `bytes` to `path` so that the name only ever stands for a complete
// file: the bytes go to a temporary file in the same folder, which is flushed
// to stable storage and takes the name only once it is whole and closed. A
// crash or power cut may lose the newest name, never leave it on a file that
// is short or empty. Whatever stood at the name before (a file, a symbolic
// link) is replaced, never written through. On failure nothing is left behind.
WriteOutcome WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The same for a file that must not replace anything: the whole file takes
// the name only while no file, folder or link stands there. Exists when one
// does (nothing is written then); Failed for any other failure, which leaves
// nothing behind.
enum class NewFileOutcome { Written, Exists, Failed };
NewFileOutcome WriteNewWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Flushes a folder's entries (the names given by WriteWholeFile) to stable
// storage, and its own entry in its parent. `folder` may end in '/'; empty
// means the current folder. Failures are ignored: the files themselves are
// already safe.
void SyncFolder(const std::string& folder);

}  // namespace quillmoor
