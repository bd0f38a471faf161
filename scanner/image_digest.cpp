#include "image_digest.h"

#include <array>

#include <nettle/sha2.h>

namespace quillmoor {

// Nettle computes the digest with the processor's SHA instructions where it
// has them, and needs no set-up: a run that hashes one image costs no more
// memory than one that hashes none.
std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  static constexpr char Hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    text += Hex[byte >> 4];
    text += Hex[byte & 0xF];
  }
  return text;
}

}  // namespace quillmoor
