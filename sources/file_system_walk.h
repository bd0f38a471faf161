#pragma once

#include "fragment_map.h"
#include "walk_findings.h"

#include <cstdint>
#include <span>
#include <string>

#include <tsk/libtsk.h>

namespace quillmoor::sources {

// How deep disk images stored as files are opened in turn: a card image in a
// PC disk's file system is one level, an HDF inside that card another.
inline constexpr int MaxNesting = 3;
// A disk image stored as a file is at least this long.
inline constexpr std::uint64_t SmallestNestedImage = 64 * 1024;

// True when a file's first bytes (at least LargestDiskImageProbe of them)
// look like the start of a disk image: a boot sector or partition table, an
// ext superblock, an HDF header.
inline constexpr std::size_t LargestDiskImageProbe = 1'082;
bool LooksLikeDiskImage(std::span<const std::uint8_t> head);

// Walks every volume of `image` and every file system the library reads there
// (a partition table's partitions, a file system filling the image, the data
// area of an HDF container), and in each every regular file, allocated or
// deleted, orphans included. A file whose content starts as a TR-DOS disk is
// told to `receiver` with where its bytes lie; a file that holds a disk image
// of its own (a card image, an HDF) is walked in turn, to MaxNesting levels.
// `map` places the image's bytes in the scanned file; `container` ends the
// names of its volumes (" of data/card.img in ext4"). A file system whose walk
// fails is told as a message and left; the others are still walked. `bytes`
// are the image's bytes, which the walk reads files' contents from; the
// library reads the file systems' records through `image`.
void WalkImage(TSK_IMG_INFO& image, ByteSource& bytes, const FragmentMap& map,
               const std::string& container, int depth, WalkReceiver& receiver);

// The same for the file at `path`, opened through the library's image layer;
// nothing when the library cannot open it.
void WalkImageFile(const std::string& path, WalkReceiver& receiver);

}  // namespace quillmoor::sources
