#pragma once

#include "run_report.h"
#include "scan_sink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::cli {

// A run's findings as a Digital Forensics XML 2.0 report: who made it and how
// it was called, every file scanned, and per image the file written, its size,
// where its bytes lay in the scanned file and its SHA-256 digest. Images that
// were not written are listed as well, with an empty file name.
class DfxmlReport {
 public:
  DfxmlReport(std::string program, std::string version, std::string commandLine);

  // The whole document for `report`, UTF-8; nothing when the XML library fails.
  std::optional<std::string> Document(const RunReport& report) const;

 private:
  std::string program_;
  std::string version_;
  std::string commandLine_;
};

// Where an image's bytes lay in the file scanned: the part of
// [fileOffset, fileOffset + size) inside [0, fileLength), as a byte run.
// An image that starts before the file or runs past its end has a run for the
// bytes in the file only; `imageOffset` is where the run starts in the image.
struct ByteRun {
  std::uint64_t fileOffset = 0;   // in the scanned file
  std::uint64_t imageOffset = 0;  // in the image
  std::uint64_t length = 0;
};
std::optional<ByteRun> ImageByteRun(std::int64_t fileOffset, std::uint64_t size,
                                    std::uint64_t fileLength);

// Text made fit for an XML document: well-formed UTF-8 of characters XML
// allows passes through; any other byte becomes \xNN (upper-case
// hexadecimal). Paths need not be UTF-8, and XML holds no control characters.
std::string XmlText(const std::string& bytes);

}  // namespace quillmoor::cli
