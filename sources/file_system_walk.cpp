#include "file_system_walk.h"

#include "archive_reader.h"
#include "archive_scan.h"
#include "deleted_clusters.h"
#include "file_source.h"
#include "hdf_header.h"
#include "scl_archive.h"
#include "trd_catalogue.h"
#include "trd_long_disk.h"
#include "trd_recogniser.h"
#include "tsk_image.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace quillmoor::sources {
namespace {

// The longest file read as a disk: 86 tracks on two sides.
constexpr std::uint64_t LargestDiskBytes = 172 * 16 * 256;
// Bytes of each file read to tell what it is: a disk's catalogue and
// disk-information sector, which also hold a boot sector's and an ext
// superblock's signatures.
constexpr std::size_t HeadBytes = CatalogueBytes;
static_assert(HeadBytes > DiskInfoOffset + MatchReachAfter);
// How often a walk says it is alive, in files.
constexpr int FilesPerSign = 256;

std::string FileSystemName(TSK_FS_TYPE_ENUM type) {
  switch (type) {
    case TSK_FS_TYPE_FAT12:
      return "FAT12";
    case TSK_FS_TYPE_FAT16:
      return "FAT16";
    case TSK_FS_TYPE_FAT32:
      return "FAT32";
    case TSK_FS_TYPE_EXFAT:
      return "exFAT";
    case TSK_FS_TYPE_NTFS:
      return "NTFS";
    case TSK_FS_TYPE_EXT2:
      return "ext2";
    case TSK_FS_TYPE_EXT3:
      return "ext3";
    case TSK_FS_TYPE_EXT4:
      return "ext4";
    case TSK_FS_TYPE_ISO9660:
      return "ISO 9660";
    case TSK_FS_TYPE_HFS:
      return "HFS+";
    default: {
      const char* name = tsk_fs_type_toname(type);
      return name == nullptr ? "file system" : name;
    }
  }
}

// The number a partition goes by where people meet it: a DOS table's primary
// slots are 1 to 4 and its logical partitions 5 on, as Linux names them;
// other tables count their entries from 1.
int PartitionNumber(const TSK_VS_INFO& volumes, const TSK_VS_PART_INFO& part) {
  if (volumes.vstype == TSK_VS_TYPE_DOS && part.table_num > 0) return 4 + part.table_num;
  return part.slot_num + 1;
}

// Whether a file's name ends in `extension` (".trd"), in any case.
bool EndsWith(const char* name, const std::string& extension) {
  const std::string text = name == nullptr ? "" : name;
  if (text.size() < extension.size()) return false;
  std::string end = text.substr(text.size() - extension.size());
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == extension;
}

// A file system may claim blocks past the end of the image it is in (it is
// damaged, or made to mislead): those bytes read as zeros, and no fragment
// points outside the image.
void ClipToImage(std::vector<Fragment>& fragments, std::uint64_t imageSize) {
  std::vector<Fragment> clipped;
  for (Fragment f : fragments) {
    if (!f.sparse && f.imageOffset + f.length > imageSize) {
      const std::uint64_t inside = f.imageOffset < imageSize ? imageSize - f.imageOffset : 0;
      if (inside > 0) clipped.push_back({f.fileOffset, f.imageOffset, inside, false});
      f = {f.fileOffset + inside, 0, f.length - inside, true};
    }
    clipped.push_back(f);
  }
  JoinAdjacent(clipped);
  fragments = std::move(clipped);
}

class FileSystemWalk {
 public:
  FileSystemWalk(ByteSource& bytes, TSK_FS_INFO& fs, const FragmentMap& map, std::string volume,
                 int depth, WalkReceiver& receiver)
      : bytes_(bytes),
        fs_(fs),
        map_(map),
        volume_(std::move(volume)),
        depth_(depth),
        receiver_(receiver) {}

  void Run() {
    const auto flags = static_cast<TSK_FS_DIR_WALK_FLAG_ENUM>(
        TSK_FS_DIR_WALK_FLAG_ALLOC | TSK_FS_DIR_WALK_FLAG_UNALLOC | TSK_FS_DIR_WALK_FLAG_RECURSE);
    if (tsk_fs_dir_walk(&fs_, fs_.root_inum, flags, Visit, this) != 0) {
      const std::string error = LastLibraryError();
      receiver_.Message("Cant read file system " + volume_ + " to its end" +
                        (error.empty() ? "" : " (" + error + ")") +
                        "; its disks found so far are kept");
    }
    tsk_error_reset();
  }

 private:
  static TSK_WALK_RET_ENUM Visit(TSK_FS_FILE* file, const char* parent, void* context) {
    auto& walk = *static_cast<FileSystemWalk*>(context);
    if (file != nullptr && file->name != nullptr && file->meta != nullptr &&
        file->meta->type == TSK_FS_META_TYPE_REG && file->meta->size > 0) {
      walk.Examine(*file, parent == nullptr ? "" : parent);
    }
    if (++walk.files_ % FilesPerSign == 0) walk.receiver_.Alive();
    tsk_error_reset();
    return TSK_WALK_CONT;
  }

  // Where a file's bytes lie in the image, in file order, as its file system
  // says; nothing when they are not stored as blocks (inside the file
  // record, compressed, encrypted).
  std::optional<std::vector<Fragment>> StoredFragments(TSK_FS_FILE& file, std::uint64_t size,
                                                       bool deleted, bool& reassembled) {
    const TSK_FS_ATTR* attr = tsk_fs_file_attr_get(&file);
    if (attr == nullptr) return std::nullopt;
    if ((attr->flags & TSK_FS_ATTR_NONRES) == 0 ||
        (attr->flags & (TSK_FS_ATTR_COMP | TSK_FS_ATTR_ENC)) != 0) {
      return std::nullopt;
    }
    const std::uint64_t blockSize = fs_.block_size;
    const auto base = static_cast<std::uint64_t>(fs_.offset);
    std::vector<Fragment> fragments;
    if (deleted && TSK_FS_TYPE_ISFAT(fs_.ftype))
      return DeletedFatFragments(*attr, size, reassembled);
    const std::uint64_t skip = attr->nrd.skiplen;
    const std::uint64_t initialised = std::min<std::uint64_t>(
        size, static_cast<std::uint64_t>(std::max<TSK_OFF_T>(attr->nrd.initsize, 0)));
    for (const TSK_FS_ATTR_RUN* run = attr->nrd.run; run != nullptr; run = run->next) {
      const std::uint64_t runStart = run->offset * blockSize;
      const std::uint64_t runLength = run->len * blockSize;
      // The content starts `skip` bytes into the first run.
      if (runStart + runLength <= skip) continue;
      const std::uint64_t cut = runStart < skip ? skip - runStart : 0;
      Fragment f{runStart + cut - skip, base + run->addr * blockSize + cut, runLength - cut,
                 (run->flags & (TSK_FS_ATTR_RUN_FLAG_SPARSE | TSK_FS_ATTR_RUN_FLAG_FILLER)) != 0};
      if (f.sparse) f.imageOffset = 0;
      if (f.fileOffset >= size) break;
      f.length = std::min(f.length, size - f.fileOffset);
      // Bytes past what the file system says was written read as zeros.
      if (!f.sparse && f.fileOffset + f.length > initialised) {
        const std::uint64_t kept = initialised > f.fileOffset ? initialised - f.fileOffset : 0;
        fragments.push_back({f.fileOffset, f.imageOffset, kept, false});
        f = {f.fileOffset + kept, 0, f.length - kept, true};
      }
      fragments.push_back(f);
    }
    return fragments;
  }

  // A deleted file on FAT has lost its cluster chain: its first cluster and
  // length are all that is left. See LocateDeletedFile.
  std::optional<std::vector<Fragment>> DeletedFatFragments(const TSK_FS_ATTR& attr,
                                                           std::uint64_t size, bool& reassembled) {
    const TSK_FS_ATTR_RUN* first = attr.nrd.run;
    while (first != nullptr &&
           (first->flags & (TSK_FS_ATTR_RUN_FLAG_SPARSE | TSK_FS_ATTR_RUN_FLAG_FILLER)) != 0) {
      first = first->next;
    }
    if (first == nullptr || first->offset != 0) return std::nullopt;
    const std::uint64_t blockSize = fs_.block_size;
    const std::uint64_t needed = (size + blockSize - 1) / blockSize;
    TSK_FS_INFO& fs = fs_;
    const DeletedBlocks blocks =
        LocateDeletedFile(first->addr, needed, fs_.last_block, [&fs](std::uint64_t block) {
          const TSK_FS_BLOCK_FLAG_ENUM flags = fs.block_getflags(&fs, block);
          return (flags & TSK_FS_BLOCK_FLAG_ALLOC) != 0;
        });
    tsk_error_reset();
    if (blocks.runs.empty()) return std::nullopt;
    reassembled = blocks.reassembled;
    std::vector<Fragment> fragments;
    std::uint64_t fileOffset = 0;
    for (const BlockRun& run : blocks.runs) {
      const std::uint64_t length = std::min(run.count * blockSize, size - fileOffset);
      fragments.push_back({fileOffset,
                           static_cast<std::uint64_t>(fs_.offset) + run.first * blockSize, length,
                           false});
      fileOffset += length;
    }
    return fragments;
  }

  // Whether the archive library reads the file as an archive or a compressed
  // stream; when it finds one damaged, a message says so, as the scan would.
  bool OpensAsArchive(const std::vector<Fragment>& fragments, std::uint64_t size,
                      const std::string& path) {
    FileBytes bytes(bytes_, fragments, size);
    ArchiveReader reader;
    if (reader.Open(bytes)) return true;
    if (!reader.Error().empty()) {
      receiver_.Message(path + " is not read as an archive (" + reader.Error() + ")");
    }
    return false;
  }

  void Examine(TSK_FS_FILE& file, const std::string& parent) {
    const auto size = static_cast<std::uint64_t>(file.meta->size);
    // An SCL archive of one short file is shorter than a disk's catalogue.
    if (size < SclHeadersOffset) return;
    const bool deleted = (file.name->flags & TSK_FS_NAME_FLAG_UNALLOC) != 0 ||
                         (file.meta->flags & TSK_FS_META_FLAG_UNALLOC) != 0;
    bool reassembled = false;
    std::optional<std::vector<Fragment>> fragments =
        StoredFragments(file, size, deleted, reassembled);
    if (fragments) ClipToImage(*fragments, bytes_.Length());
    std::array<std::uint8_t, HeadBytes> head{};
    const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, HeadBytes));
    if (fragments) {
      UnreadableAreas unreadable;
      ReadFragments(bytes_, *fragments, 0, head.data(), headSize, unreadable);
      if (!unreadable.Areas().empty()) return;
    } else if (tsk_fs_file_read(&file, 0, reinterpret_cast<char*>(head.data()), headSize,
                                TSK_FS_FILE_READ_FLAG_NONE) != static_cast<ssize_t>(headSize)) {
      return;
    }
    const std::string path = parent + file.name->name;
    // A disk, of 80 tracks or up to 86; a file shorter than a catalogue
    // reads as zeros after its end.
    if (MatchAnyTrdAt(head, DiskInfoOffset) || MatchLongTrdAt(head, DiskInfoOffset)) {
      TellDisk(file, path, size, deleted, reassembled, fragments, LargestDiskBytes, ".trd");
      return;
    }
    // An SCL archive, read as far as its headers say it goes (whether the
    // run takes archives is the scan's to say).
    if (const std::optional<SclArchive> archive =
            MatchSclAt(std::span<const std::uint8_t>(head).first(headSize), 0)) {
      TellDisk(file, path, size, deleted, reassembled, fragments, archive->Length() + SclSumSize,
               ".scl");
      return;
    }
    // An archive or a compressed file, live and read through its
    // fragments: its members are read in the scan's process. Whether the
    // library reads it at all is found out here, beside the scan: a file
    // that only starts like an archive costs the scan nothing.
    if (fragments && !deleted && size <= NestedArchiveLimit &&
        ArchiveSignature(std::span<const std::uint8_t>(head).first(headSize)) &&
        OpensAsArchive(*fragments, size, path)) {
      DiskFile archive;
      archive.origin.volume = volume_;
      archive.origin.path = path;
      archive.origin.storedLength = size;
      archive.origin.fragments = map_.Map(*fragments);
      archive.archive = true;
      receiver_.Disk(std::move(archive));
    }
    if (size < HeadBytes) return;
    if (fragments && !deleted && fragments->size() > 1) {
      FileOrigin origin;
      origin.volume = volume_;
      origin.path = path;
      origin.storedLength = size;
      origin.fragments = map_.Map(*fragments);
      receiver_.FragmentedFile(std::move(origin));
    }
    if (fragments && !deleted && depth_ < MaxNesting && size >= SmallestNestedImage &&
        LooksLikeDiskImage(head)) {
      FileBytes bytes(bytes_, *fragments, size);
      if (Image nested = OpenImageOver(bytes)) {
        const FragmentMap nestedMap(map_.Map(*fragments));
        WalkImage(*nested, bytes, nestedMap, " of " + path + " in " + volume_, depth_ + 1,
                  receiver_);
      }
    }
  }

  // A disk or an archive: the first `longest` bytes of the file, whose name
  // says what it is when it ends in `extension`.
  void TellDisk(TSK_FS_FILE& file, const std::string& path, std::uint64_t size, bool deleted,
                bool reassembled, const std::optional<std::vector<Fragment>>& fragments,
                std::uint64_t longest, const std::string& extension) {
    DiskFile disk;
    disk.origin.volume = volume_;
    disk.origin.path = path;
    disk.origin.deleted = deleted;
    disk.origin.reassembled = reassembled;
    disk.origin.storedLength = size;
    disk.namedAsDisk = EndsWith(file.name->name, extension);
    const std::uint64_t read = std::min(size, longest);
    if (fragments) {
      disk.origin.fragments = map_.Map(FragmentsOf(*fragments, 0, read));
    } else {
      disk.bytes.resize(read);
      const ssize_t got = tsk_fs_file_read(&file, 0, reinterpret_cast<char*>(disk.bytes.data()),
                                           disk.bytes.size(), TSK_FS_FILE_READ_FLAG_NONE);
      if (got <= 0) return;
      disk.bytes.resize(static_cast<std::size_t>(got));
    }
    receiver_.Disk(std::move(disk));
  }

  // The image's bytes, for reading files through their fragments: read where
  // asked rather than through the library's cache, which would fetch 64 KiB
  // for each file's first few sectors.
  ByteSource& bytes_;
  TSK_FS_INFO& fs_;
  const FragmentMap& map_;
  std::string volume_;
  int depth_;
  WalkReceiver& receiver_;
  long files_ = 0;
};

void WalkFileSystemAt(TSK_IMG_INFO& image, ByteSource& bytes, TSK_OFF_T offset,
                      const FragmentMap& map, const std::string& where, int depth,
                      WalkReceiver& receiver) {
  FileSystem fs(tsk_fs_open_img(&image, offset, TSK_FS_TYPE_DETECT));
  tsk_error_reset();
  if (!fs) return;  // not one the library reads: the byte-stream scan still sees it
  FileSystemWalk(bytes, *fs, map, FileSystemName(fs->ftype) + where, depth, receiver).Run();
}

}  // namespace

bool LooksLikeDiskImage(std::span<const std::uint8_t> head) {
  const bool bootSignature = head[510] == 0x55 && head[511] == 0xAA;
  const bool extSuperblock = head[1024 + 56] == 0x53 && head[1024 + 57] == 0xEF;
  return bootSignature || extSuperblock || ReadHdfHeader(head).has_value();
}

void WalkImage(TSK_IMG_INFO& image, ByteSource& bytes, const FragmentMap& map,
               const std::string& container, int depth, WalkReceiver& receiver) {
  std::array<std::uint8_t, HdfHeaderBytes> start{};
  if (tsk_img_read(&image, 0, reinterpret_cast<char*>(start.data()), start.size()) ==
      static_cast<ssize_t>(start.size())) {
    if (const std::optional<HdfHeader> hdf = ReadHdfHeader(start)) {
      if (depth >= MaxNesting || hdf->dataOffset >= static_cast<std::uint64_t>(image.size)) return;
      SourceWindow data(bytes, hdf->dataOffset,
                        static_cast<std::uint64_t>(image.size) - hdf->dataOffset);
      if (Image inner = OpenImageOver(data)) {
        WalkImage(*inner, data, map.Window(hdf->dataOffset, data.Length()), " of HDF" + container,
                  depth + 1, receiver);
      }
      return;
    }
  }
  tsk_error_reset();
  if (VolumeSystem volumes{tsk_vs_open(&image, 0, TSK_VS_TYPE_DETECT)}) {
    for (TSK_PNUM_T i = 0; i < volumes->part_count; ++i) {
      const TSK_VS_PART_INFO* part = tsk_vs_part_get(volumes.get(), i);
      if (part == nullptr || (part->flags & TSK_VS_PART_FLAG_ALLOC) == 0) continue;
      const std::string where =
          " in partition " + std::to_string(PartitionNumber(*volumes, *part)) + container;
      WalkFileSystemAt(image, bytes, static_cast<TSK_OFF_T>(part->start * volumes->block_size), map,
                       where, depth, receiver);
    }
    return;
  }
  tsk_error_reset();
  WalkFileSystemAt(image, bytes, 0, map, container, depth, receiver);
}

void WalkImageFile(const std::string& path, WalkReceiver& receiver) {
  Image image = OpenImage(path);
  tsk_error_reset();
  if (!image) return;
  // A raw image's bytes are the file's own: read them with pread. A
  // container's are read through the library, which unpacks them.
  FileSource file;
  if (!IsContainer(*image) && file.Open(path) == 0) {
    WalkImage(*image, file, FragmentMap(), "", 0, receiver);
    return;
  }
  ImageSource bytes(*image);
  WalkImage(*image, bytes, FragmentMap(), "", 0, receiver);
}

}  // namespace quillmoor::sources
