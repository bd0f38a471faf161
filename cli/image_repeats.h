#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace quillmoor::cli {

// An image of an earlier FILE, or of the same one, that held the same bytes.
struct EarlierImage {
  std::string file;  // the FILE it was found in
  int number = 0;    // its number within that FILE's run
};

// Tells repeats apart across every FILE of one command by their SHA-256
// digests: the first image with the same bytes, and the first one written.
class ImageRepeats {
 public:
  // The first image recorded with this digest, if any.
  std::optional<EarlierImage> First(const std::string& sha256) const;
  // The first image written with this digest, if any.
  std::optional<EarlierImage> Written(const std::string& sha256) const;
  // Records an image after it has been handled.
  void Record(const std::string& sha256, const EarlierImage& image, bool written);

 private:
  struct Seen {
    EarlierImage first;
    std::optional<EarlierImage> written;
  };
  std::unordered_map<std::string, Seen> seen_;
};

}  // namespace quillmoor::cli
