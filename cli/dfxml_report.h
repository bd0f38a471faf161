#pragma once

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

  // A file starts being scanned; the images added next are its own.
  void AddSource(const std::string& path);
  // Its length, once the scan knows it: a device's or a stream's only shows
  // once it has been read.
  void SetSourceLength(std::uint64_t length);
  void AddImage(const FoundImage& image);

  // The whole document, UTF-8; nothing when the XML library fails.
  std::optional<std::string> Document() const;

 private:
  struct Source {
    std::string path;
    std::uint64_t length = 0;
  };
  struct Entry {
    std::size_t source;  // index into sources_
    FoundImage image;
  };
  std::string program_;
  std::string version_;
  std::string commandLine_;
  std::vector<Source> sources_;
  std::vector<Entry> entries_;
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
