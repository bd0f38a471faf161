#pragma once

#include "scan_sink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillmoor::sources {

// A file whose content starts as a TR-DOS disk or an SCL archive, or as an
// archive of files, as a file-system walk finds it.
struct DiskFile {
  // Where it is stored; its fragments are offsets in the scanned file.
  FileOrigin origin;
  // Its bytes, for a file whose fragments cannot be read as they lie
  // (stored inside its file record, or compressed); empty otherwise.
  std::vector<std::uint8_t> bytes;
  bool namedAsDisk = false;
  // Not a disk but an archive or a compressed file (ArchiveSignature), whole
  // in its fragments: its members are read when its turn comes.
  bool archive = false;
};

// What a walk tells as it goes.
class WalkReceiver {
 public:
  virtual ~WalkReceiver() = default;
  virtual void Disk(DiskFile disk) = 0;
  // A live file that is no disk and whose bytes lie in more than one
  // fragment: a disk pattern the byte-stream scan finds in it is read on
  // through the file, not from the other files' bytes that follow a fragment.
  virtual void FragmentedFile(FileOrigin file) = 0;
  // A volume whose walk could not go on, in a sentence for the person running
  // the scan.
  virtual void Message(const std::string& text) = 0;
  // Now and then while the walk goes on: it is not stuck.
  virtual void Alive() {}
};

// Everything a walk told, collected.
struct WalkFindings : WalkReceiver {
  void Disk(DiskFile disk) override { disks.push_back(std::move(disk)); }
  void FragmentedFile(FileOrigin file) override { fragmentedFiles.push_back(std::move(file)); }
  void Message(const std::string& text) override { messages.push_back(text); }

  std::vector<DiskFile> disks;
  std::vector<FileOrigin> fragmentedFiles;
  std::vector<std::string> messages;
};

}  // namespace quillmoor::sources
