#pragma once

#include "byte_source.h"

#include <cstdint>
#include <memory>
#include <string>

#include <tsk/libtsk.h>

namespace quillmoor::sources {

struct ImageCloser {
  void operator()(TSK_IMG_INFO* image) const { tsk_img_close(image); }
};
struct VolumeSystemCloser {
  void operator()(TSK_VS_INFO* volumes) const { tsk_vs_close(volumes); }
};
struct FileSystemCloser {
  void operator()(TSK_FS_INFO* fs) const { tsk_fs_close(fs); }
};
struct FsFileCloser {
  void operator()(TSK_FS_FILE* file) const { tsk_fs_file_close(file); }
};
using Image = std::unique_ptr<TSK_IMG_INFO, ImageCloser>;
using VolumeSystem = std::unique_ptr<TSK_VS_INFO, VolumeSystemCloser>;
using FileSystem = std::unique_ptr<TSK_FS_INFO, FileSystemCloser>;
using FsFile = std::unique_ptr<TSK_FS_FILE, FsFileCloser>;

// Opens `path` through the library's image layer, which tells the container
// by its content: raw (a file or device, or split raw named by its first
// segment, "hdd.001"), EnCase, AFF, VHD, VMDK. Nothing when it cannot.
Image OpenImage(const std::string& path);

// True when the image is a container: anything but one raw file, whose bytes
// are the disk's bytes as they stand.
bool IsContainer(const TSK_IMG_INFO& image);

// What the library's last error says, on one line.
std::string LastLibraryError();

// An image the library reads through `source`, which must outlive it: the
// data area of an HDF container, or a disk image stored as a file.
Image OpenImageOver(ByteSource& source);

// The bytes of an image opened through the library, for the byte-stream scan
// and for reading found images.
class ImageSource : public ByteSource {
 public:
  explicit ImageSource(TSK_IMG_INFO& image) : image_(image) {}
  std::uint64_t Length() const override { return static_cast<std::uint64_t>(image_.size); }
  std::uint32_t SectorSize() const override { return image_.sector_size; }
  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) override;

 private:
  TSK_IMG_INFO& image_;
};

// A stretch of another source: `length` bytes from `start` (an HDF's data area).
class SourceWindow : public ByteSource {
 public:
  SourceWindow(ByteSource& source, std::uint64_t start, std::uint64_t length)
      : source_(source), start_(start), length_(length) {}
  std::uint64_t Length() const override { return length_; }
  std::uint32_t SectorSize() const override { return source_.SectorSize(); }
  std::int64_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) override;

 private:
  ByteSource& source_;
  std::uint64_t start_;
  std::uint64_t length_;
};

}  // namespace quillmoor::sources
