/*
 * Wraps the disk-image library two ways. OpenImage lets the library open and detect a container
 * itself. OpenImageOver hands the library a ByteSource through three callbacks, so the library
 * reads bytes this program supplies. ImageSource turns an opened image back into a ByteSource, and
 * SourceWindow limits another source to one stretch of it.
 */
#include "tsk_image.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace quillmoor::sources {
namespace {

// The library's record of an image comes first, as it expects of an image it
// does not read itself; the source follows.
struct SourceImage {
  // Must stay the first member: the library passes back a pointer to this record, and
  // ReadSourceImage casts it to SourceImage, which only works with info at offset zero.
  TSK_IMG_INFO info;
  ByteSource* source;
};

ssize_t ReadSourceImage(TSK_IMG_INFO* image, TSK_OFF_T offset, char* into, size_t size) {
  ByteSource& source = *reinterpret_cast<SourceImage*>(image)->source;
  // A negative offset is refused before the cast to unsigned, where it would wrap to a huge
  // offset.
  if (offset < 0) return -1;
  return static_cast<ssize_t>(source.ReadAt(static_cast<std::uint64_t>(offset),
                                            reinterpret_cast<std::uint8_t*>(into), size));
}

// The record came from calloc in OpenImageOver, so free matches it; the ByteSource it points to
// belongs to the caller and is left alone.
void CloseSourceImage(TSK_IMG_INFO* image) {
  std::free(image);
}

void DescribeSourceImage(TSK_IMG_INFO* /*image*/, FILE* /*stream*/) {
}

}  // namespace

Image OpenImage(const std::string& path) {
  return Image(tsk_img_open_utf8_sing(path.c_str(), TSK_IMG_TYPE_DETECT, 0));
}

bool IsContainer(const TSK_IMG_INFO& image) {
  // Split raw counts as a container: "hdd.001" with "hdd.002" gives num_img 2.
  return image.itype != TSK_IMG_TYPE_RAW || image.num_img > 1;
}

std::string LastLibraryError() {
  const char* text = tsk_error_get();
  std::string line = text == nullptr ? "" : text;
  // Newlines become spaces and trailing spaces are trimmed; the reset below keeps the next call
  // from reporting the same error again.
  std::replace(line.begin(), line.end(), '\n', ' ');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  tsk_error_reset();
  return line;
}

Image OpenImageOver(ByteSource& source) {
  // Zeroed, as the library's own images start; it frees it through the close
  // function.
  auto* image = static_cast<SourceImage*>(std::calloc(1, sizeof(SourceImage)));
  if (image == nullptr) return nullptr;
  image->source = &source;
  return Image(tsk_img_open_external(image, static_cast<TSK_OFF_T>(source.Length()),
                                     source.SectorSize(), ReadSourceImage, CloseSourceImage,
                                     DescribeSourceImage));
}

std::int64_t ImageSource::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) {
  // Reads from the end onwards give 0; a read crossing the end is clamped, so Length 1000, offset
  // 950 and size 100 reads 50 bytes.
  if (offset >= Length()) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, Length() - offset));
  const ssize_t got =
      tsk_img_read(&image_, static_cast<TSK_OFF_T>(offset), reinterpret_cast<char*>(into), size);
  // The negative count still goes to the caller, but the library's error is cleared so it does not
  // turn up in a later LastLibraryError.
  if (got < 0) tsk_error_reset();
  return got;
}

std::int64_t SourceWindow::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) {
  if (offset >= length_) return 0;
  // The clamp keeps a read inside the window: start 512, length 1024, offset 1000 and size 100
  // reads 24 bytes at source offset 1512, and none past it.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - offset));
  return source_.ReadAt(start_ + offset, into, size);
}

}  // namespace quillmoor::sources
