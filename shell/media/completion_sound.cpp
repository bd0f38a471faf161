/*
 * Decodes an Ogg Vorbis stream held in memory into interleaved 16-bit PCM using vorbisfile. The
 * four callbacks read from a span instead of a file. MemorySource holds the bytes and a cursor
 * that all four callbacks share. VorbisFile opens the decoder over that source and clears it on
 * scope exit, so the source must outlive it, which is why it is declared first. Decoding fails if
 * a later chained link changes channel count or rate, or if nothing decodes at all.
 */
#include "completion_sound.h"

#include "embedded_bytes.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include <vorbis/vorbisfile.h>

namespace quillmoor {
namespace {

// The bytes vorbisfile reads from, with its read position.
struct MemorySource {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

// Returns whole items only. With 10 bytes left, size 4 and count 5, it copies 2 items (8 bytes)
// and leaves the last 2 bytes unread. A zero return tells vorbisfile the data has ended.
std::size_t ReadMemory(void* destination, std::size_t size, std::size_t count, void* source) {
  auto& memory = *static_cast<MemorySource*>(source);
  if (size == 0) return 0;
  const std::size_t left = memory.bytes.size() - memory.position;
  const std::size_t items = std::min(count, left / size);
  if (items == 0) return 0;
  std::memcpy(destination, memory.bytes.data() + memory.position, items * size);
  memory.position += items * size;
  return items;
}

// Targets outside the bytes fail instead of clamping. Offset 5 from SEEK_END over 100 bytes gives
// 105, so it returns -1 and leaves the position unchanged.
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto& memory = *static_cast<MemorySource*>(source);
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<ogg_int64_t>(memory.position);
      break;
    case SEEK_END:
      base = static_cast<ogg_int64_t>(memory.bytes.size());
      break;
    default:
      return -1;
  }
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(memory.bytes.size())) return -1;
  memory.position = static_cast<std::size_t>(target);
  return 0;
}

long TellMemory(void* source) {
  return static_cast<long>(static_cast<MemorySource*>(source)->position);
}

// The bytes belong to the caller; there is nothing to release.
int CloseMemory(void*) {
  return 0;
}

// vorbisfile's decoder state, cleared whatever happens.
class VorbisFile {
 public:
  VorbisFile() = default;
  ~VorbisFile() {
    if (open_) ov_clear(&file_);
  }
  VorbisFile(const VorbisFile&) = delete;
  VorbisFile& operator=(const VorbisFile&) = delete;

  // Only a successful open sets open_, so the destructor calls ov_clear exactly when vorbisfile
  // holds decoder state.
  bool Open(MemorySource& source) {
    const ov_callbacks callbacks{ReadMemory, SeekMemory, CloseMemory, TellMemory};
    open_ = ov_open_callbacks(&source, &file_, nullptr, 0, callbacks) == 0;
    return open_;
  }
  OggVorbis_File* get() { return &file_; }

 private:
  OggVorbis_File file_{};
  bool open_ = false;
};

// Passed as ov_read's endianness flag, so samples arrive in host order and can be copied without
// swapping.
constexpr int HostIsBigEndian = std::endian::native == std::endian::big ? 1 : 0;

}  // namespace

std::optional<PcmSound> DecodeOggVorbis(std::span<const std::uint8_t> ogg) {
  MemorySource source{ogg, 0};
  VorbisFile file;
  if (!file.Open(source)) return std::nullopt;
  const vorbis_info* info = ov_info(file.get(), -1);
  if (info == nullptr || info->channels < 1) return std::nullopt;

  PcmSound sound{info->channels, static_cast<int>(info->rate), {}};
  // The length in the last page's header is only a hint: a damaged or forged
  // one must not make us allocate without bound up front.
  constexpr ogg_int64_t MaxReservedFrames = ogg_int64_t{1} << 24;
  const ogg_int64_t total = ov_pcm_total(file.get(), -1);
  if (total > 0 && total <= MaxReservedFrames) {
    sound.samples.reserve(static_cast<std::size_t>(total) *
                          static_cast<std::size_t>(info->channels));
  }

  char chunk[16384];
  for (;;) {
    int link = 0;
    // Word size 2 and signed 1 request signed 16-bit samples. The link argument receives which
    // chained link produced these bytes.
    const long got = ov_read(file.get(), chunk, sizeof chunk, HostIsBigEndian, 2, 1, &link);
    if (got == 0) break;
    // A hole is a lost page in the middle: decoding goes on after it.
    if (got == OV_HOLE) continue;
    if (got < 0) return std::nullopt;
    // A chained stream whose link differs from the first would mix incompatible samples, so the
    // whole decode is rejected.
    const vorbis_info* linkInfo = ov_info(file.get(), link);
    if (linkInfo == nullptr || linkInfo->channels != sound.channels ||
        linkInfo->rate != sound.sampleRate) {
      return std::nullopt;
    }
    const std::size_t before = sound.samples.size();
    // got counts bytes, and an odd trailing byte is dropped. For example, 16383 bytes become 8191
    // samples, and 16382 bytes are copied.
    sound.samples.resize(before + static_cast<std::size_t>(got) / 2);
    std::memcpy(sound.samples.data() + before, chunk, static_cast<std::size_t>(got / 2) * 2);
  }
  // A stream that opens but yields no samples counts as a failure.
  if (sound.samples.empty()) return std::nullopt;
  return sound;
}

std::optional<PcmSound> LoadCompletionSound() {
  return DecodeOggVorbis(CompletionOgg());
}

}  // namespace quillmoor
