#pragma once

#include "image_repeats.h"
#include "scan_sink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::cli {

// The verdict as a text line shows it: "[consistent]",
// "[plausible: files out of order]", "[doubtful: REASON; REASON]".
std::string VerdictTag(const FoundImage& image);

// The reasons joined for one line: "files out of order; free count 9, ...".
std::string JoinedReasons(const FoundImage& image);

// How a line names an earlier image with the same bytes: "image 3" within
// the same FILE, "image 3 of hdd.img" for another one.
std::string EarlierName(const EarlierImage& earlier, std::string_view file);

// The fields a JSON line adds for verdict, writing and repeats, each with its
// leading comma: ,"verdict":"plausible","reasons":[...],"written":true,
// "sha256":"...","same_as":3,"same_as_file":"hdd.img" (both null when the
// image is the first with its bytes).
std::string VerdictJsonFields(const FoundImage& image, const std::optional<EarlierImage>& sameAs);

// After "Found files: N" when a run held images back, counting them:
// " (1,013 doubtful, 2 repeats, not written)"; empty when it held none back.
std::string HeldBackNote(int doubtful, int repeats);

// `n` in decimal digits with a comma between each group of three: "1,013".
std::string WithThousands(std::int64_t n);

}  // namespace quillmoor::cli
