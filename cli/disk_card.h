#pragma once

#include "disk_contents.h"
#include "scan_sink.h"

#include <string>

namespace quillmoor::cli {

// What a card needs beyond the image: where it came from and where the page
// stands.
struct CardContext {
  std::string sourcePath;  // the FILE scanned
  std::string id;          // the card's anchor, unique in the page: "d1-17"
  std::string fileLink;    // the written image relative to the page's folder; empty: none
  bool dryRun = false;
  const DiskContents* contents = nullptr;  // nothing: no pictures or listings
};

// One disk's card as an HTML <article>: a heading with its number and label;
// where it was found, its verdict and reasons, its size and shape, the file
// written (a link) and its SHA-256; then its screens as thumbnails that show
// at twice their size when chosen, the first lines of each BASIC program, and
// its catalogue as a table with the columns --list shows.
std::string DiskCard(const FoundImage& image, const CardContext& context);

}  // namespace quillmoor::cli
