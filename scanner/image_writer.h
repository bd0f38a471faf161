#pragma once

#include "compressed_header.h"
#include "extract_images.h"
#include "scan_sink.h"
#include "scl_archive.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmoor {

// Numbers an image whose bytes are `bytes`, shows its label and the count,
// judges it, settles the output folder on the run's first image written, and
// writes it unless it carries a reason not to be (`notWritten`) or the sink
// holds it back; then reports it. `image` holds where it was found (offset,
// layout, origin), its geometry and its unreadable parts; the rest is filled
// in here. A run that looks for longer disks judges bytes longer than an
// 80-track disk that MatchLongTrdAt accepts as a disk of as many tracks as
// they hold whole cylinders.
void TakeImage(ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes,
               ScanSink& sink);

// The two halves of TakeImage, for a hit judged before its number is known.
// JudgeImage reads its label, catalogue and verdict, and hashes it;
// CommitImage numbers, shows, writes and reports it.
void JudgeImage(const ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes);
void CommitImage(ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes,
                 ScanSink& sink);

// What a recognised archive's bytes hold: what follows its files, its whole
// length, and how much of it is stored.
struct ArchiveBytes {
  SclArchive archive;
  SclSum sum = SclSum::CutShort;
  std::uint64_t wholeLength = 0;  // SclLength
  std::uint64_t stored = 0;       // wholeLength, or less when the file ends first
};
// `bytes` runs from the signature on, as far as the file holds it: cut short,
// exactly the archive, or with other data after it.
ArchiveBytes MeasureArchive(std::span<const std::uint8_t> bytes, const SclArchive& archive);

// The same as TakeImage for an SCL archive: `bytes` are its stored bytes
// (`found.stored` of them), written as they are as "N_NAME.scl" with NAME its
// first file's name; judged by JudgeScl. With ExtractOptions::sclToTrd, an
// archive written whole is also unpacked and written as the disk
// "N_NAME.trd"; one that is cut short or too large for a disk is not, and a
// notice says why.
void TakeArchive(ExtractionRun& run, FoundImage& image, const ArchiveBytes& found,
                 std::span<const std::uint8_t> bytes, ScanSink& sink);
// Its two halves, as for a disk.
void JudgeArchive(const ExtractionRun& run, FoundImage& image, const ArchiveBytes& found,
                  std::span<const std::uint8_t> bytes);
void CommitArchive(ExtractionRun& run, FoundImage& image, const ArchiveBytes& found,
                   std::span<const std::uint8_t> bytes, ScanSink& sink);

// The bytes the image whose disk-type byte is at buffer position `p` takes:
// its disk type's image size, or a longer disk's (ExtractOptions::longDisks,
// in the plain layout). Reads what MatchTrdAt reads around `p`.
std::size_t FoundImageSize(const ExtractionRun& run, std::span<const std::uint8_t> buffer,
                           std::size_t p);

// At the end of a run with images found as files: waits for the files to be
// known (a stopped run stops looking), takes the hits that waited for them,
// and, unless the run was stopped, every file not taken yet.
void FinishFileFinds(ExtractionRun& run, ScanSink& sink);

// Handles one accepted position: the disk-type byte at buffer position `p`,
// the image starting DiskInfoOffset bytes earlier and `size` bytes long
// (FoundImageSize). Numbers the image, shows its label and the count, judges
// it, settles the output folder on the run's first image written, and writes
// the image's bytes from the buffer unless the sink holds it back. A file
// that cannot be created or written is reported with an "Error!" box and
// keeps its number.
void WriteFoundImage(ExtractionRun& run, std::span<const std::uint8_t> buffer, std::size_t p,
                     std::size_t size, ScanSink& sink);

// The same for an archive the plain scan recognised at `fileOffset`: `bytes`
// run from its signature on, as far as the file holds them, at least to the
// archive's end and its sum's when the file holds those. A non-empty
// `notWritten` keeps it from being written.
void WriteFoundArchive(ExtractionRun& run, std::int64_t fileOffset, const SclArchive& archive,
                       std::span<const std::uint8_t> bytes, ScanSink& sink,
                       const std::string& notWritten = {});

// The same for compressed data whose header the plain scan found at
// `fileOffset`: once no file claims it, ExtractOptions::compressedMembers
// unpacks it and takes what it holds. It is read again from `file` when the
// file can be read out of turn; a stream's `bytes` (from the header on, as
// far as the scan holds them) are kept instead.
void WriteFoundCompressed(ExtractionRun& run, std::int64_t fileOffset,
                          const CompressedHeader& header, InputFile& file,
                          std::span<const std::uint8_t> bytes, ScanSink& sink);

}  // namespace quillmoor
