#pragma once

#include "extract_images.h"
#include "scan_sink.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmoor {

// Numbers an image whose bytes are `bytes`, shows its label and the count,
// judges it, settles the output folder on the run's first image written, and
// writes it unless it carries a reason not to be (`notWritten`) or the sink
// holds it back; then reports it. `image` holds where it was found (offset,
// layout, origin), its geometry and its unreadable parts; the rest is filled
// in here.
void TakeImage(ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes,
               ScanSink& sink);

// The two halves of TakeImage, for an image judged before its number is
// known. JudgeImage reads its label, catalogue and verdict, and hashes it;
// CommitImage numbers, shows, writes and reports it.
void JudgeImage(const ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes);
void CommitImage(ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes,
                 ScanSink& sink);

// Takes a judged byte-stream hit whose disk-type byte is `diskType`: after
// the images found as files that begin before it, and as the file it
// starts or lies in says (see FileFinds::Claim), or as it stands.
void TakeRawHit(ExtractionRun& run, FoundImage& image, std::span<const std::uint8_t> bytes,
                std::uint8_t diskType, ScanSink& sink);

// Handles one accepted position: the disk-type byte at buffer position `p`,
// the image starting DiskInfoOffset bytes earlier. Numbers the image, shows
// its label and the count, judges it, settles the output folder on the run's
// first image written, and writes the image's bytes from the buffer unless the
// sink holds it back. A file that cannot be created or written is reported
// with an "Error!" box and keeps its number.
void WriteFoundImage(ExtractionRun& run, std::span<const std::uint8_t> buffer, std::size_t p,
                     ScanSink& sink);

}  // namespace quillmoor
