/*
 * Keeps, for each SHA-256 digest, the first image recorded and the first one written; both lookups
 * answer nothing for an unknown digest.
 */
#include "image_repeats.h"

namespace quillmoor::cli {

std::optional<EarlierImage> ImageRepeats::First(const std::string& sha256) const {
  const auto it = seen_.find(sha256);
  if (it == seen_.end()) return std::nullopt;
  return it->second.first;
}

std::optional<EarlierImage> ImageRepeats::Written(const std::string& sha256) const {
  const auto it = seen_.find(sha256);
  if (it == seen_.end()) return std::nullopt;
  return it->second.written;
}

void ImageRepeats::Record(const std::string& sha256, const EarlierImage& image, bool written) {
  // An image the library could not hash has no digest to compare.
  if (sha256.empty()) return;
  // try_emplace keeps the first image for a digest, and the written one is set only once, so a
  // repeat written later never replaces it.
  const auto [it, added] = seen_.try_emplace(sha256, Seen{image, std::nullopt});
  if (written && !it->second.written) it->second.written = image;
}

}  // namespace quillmoor::cli
