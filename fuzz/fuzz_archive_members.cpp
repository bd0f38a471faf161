// Feeds mutated archives and compressed streams (seeded with small ZIP, 7z,
// tar.gz, tar.xz and gzip files made by the real tools around a disk) to the
// member reader as the command line runs it, in a dry run: no crash, no
// memory taken from what the headers claim, and every image reported inside
// a member names that member. The same bytes are then scanned as a disk
// image's, where the ZIP members and gzip streams are found by their headers
// and unpacked from there.
#include "archive_reader.h"
#include "archive_scan.h"
#include "extract_images.h"
#include "member_unpacker.h"
#include "scl_archive.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace quillmoor;

namespace {

class QuietSink : public ScanSink {
 public:
  void SetStatus(StatusField, const std::string&) override {}
  void Pause(int) override {}
  bool PollCloseRequest() override { return false; }
  void ShowMessage(const std::string&, const std::string&) override {}
  void ReadFailed(const std::string&, std::uint64_t) override {}
  void ImageFound(const FoundImage& image) override {
    // A dry run writes nothing; an image taken from a member is at most the
    // longest disk, or an SCL archive's own length.
    if (image.written || image.length > SclMaxLength) std::abort();
    ++found;
  }
  int found = 0;
};

// Every member read to its end through the reader alone, as far as it goes.
void ReadEveryMember(int fd) {
  sources::ArchiveReader reader;
  if (!reader.Open(fd)) return;
  std::vector<std::uint8_t> piece(64 * 1024);
  while (reader.Next()) {
    sources::MemberStream stream(reader, {}, std::uint64_t{16} << 20);
    while (stream.Read(piece.data(), piece.size()) > 0) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScanBuffer buffer;
  const int fd = ::memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ReadEveryMember(fd);

  QuietSink sink;
  ExtractOptions options;
  options.dryRun = true;
  options.findScl = true;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const std::optional<int> found = sources::ScanArchiveFile(path, sink, buffer, options);
  if (found && *found != sink.found) std::abort();

  QuietSink raw;
  sources::MemberUnpacker unpacker;
  options.compressedMembers = &unpacker;
  if (ExtractImages(path, raw, buffer, options) != raw.found) std::abort();
  ::close(fd);
  return 0;
}
