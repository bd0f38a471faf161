#pragma once

#include "archive_reader.h"
#include "extract_images.h"
#include "scan_buffer.h"
#include "scan_sink.h"

#include <optional>
#include <string>
#include <vector>

namespace quillmoor::sources {

// How deep archives and disk images inside archives are opened: a ZIP inside
// a tar.xz is two levels, a ZIP on a card image inside a ZIP three; at the
// last one, a member that is an archive or a disk image is scanned as bytes.
inline constexpr int MaxArchiveDepth = 3;
// The most a member that starts as a disk is held in memory to be taken
// whole: the longest disk image. A longer member is scanned as bytes.
// An SCL archive is held up to its own length (at most SclMaxLength).
// An archive inside an archive is held in a temporary file ($TMPDIR) up to
// NestedArchiveLimit bytes, then read from there; a larger one is stopped.
inline constexpr std::uint64_t NestedArchiveLimit = std::uint64_t{4} << 30;

// The command line's run over a FILE that is an archive (ZIP, 7z, RAR, tar,
// LHA, CAB, each in any compression) or a compressed stream (gzip, xz,
// bzip2, zstd, lz4, lzma), as its first bytes and the archive library say.
// Each member is taken whole when it starts as a disk or an SCL archive,
// opened in turn when it is an archive or compressed, walked and scanned as
// a FILE is when it is a disk image (a card image, an HDF; both to
// MaxArchiveDepth levels), and otherwise scanned as a stream of bytes; the images are
// numbered in member order and carry their member's names
// (FoundImage::container). A compressed file's stream is scanned as the dump
// it holds, at offsets in it. A member that cannot be read, or that
// inflates past the limits, gives what it could and one message
// (ScanSink::ReadFailed). Nothing when the file is neither: it is then to be
// scanned as a disk image.
std::optional<int> ScanArchiveFile(const std::string& path, ScanSink& sink, ScanBuffer& buffer,
                                   const ExtractOptions& options);

// The same for a FILE that is a stream (a pipe, standard input), open in
// `file`: its first bytes are looked at, and put back when they are no
// archive, for the scan to read. An archive format that must seek (7z) is
// not read from a stream: it is scanned as bytes, with a notice.
std::optional<int> ScanArchiveStream(InputFile& file, const std::string& path, ScanSink& sink,
                                     ScanBuffer& buffer, const ExtractOptions& options);

// The same for an archive or compressed file found as a file of a file
// system while `run` scans the disk that holds it: `bytes` are the file's
// bytes, `name` is its path ("ZXCARD/ARC/DISKS.ZIP"), which begins its
// members' names. Its images are numbered in `run` where it is taken; the
// run's own scan (its buffer, position and progress) is left as it was.
// `runs` are where its bytes lie in the scanned file (FoundImage::containerRuns).
void ScanArchiveInto(ExtractionRun& run, ByteSource& bytes, const std::string& name,
                     const std::vector<Fragment>& runs, ScanSink& sink);

// The same for one member already open in `member` (compressed data the
// byte-stream scan found by its header): its images are numbered in `run`
// where it is taken, named `names` after the run's own container.
void ScanMemberInto(ExtractionRun& run, MemberBytes& member, const std::vector<std::string>& names,
                    const std::vector<Fragment>& runs, ScanSink& sink);

// An unnamed temporary file in $TMPDIR (or /tmp), gone once closed; -1 when
// none can be made.
int TemporaryFile();

}  // namespace quillmoor::sources
