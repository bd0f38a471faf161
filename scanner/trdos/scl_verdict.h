#pragma once

#include "disk_verdict.h"
#include "scl_archive.h"

namespace quillmoor {

// How far a recognised SCL archive looks like a real one rather than the word
// "SINCLAIR" in other data, in the disk verdict's three words: the sum that
// matches makes it consistent; no sum, or 4 bytes that are not it, leave it
// plausible (many tools write none, and in a byte stream other data follows);
// the signs only chance gives, names that are not text, files of no sectors,
// files longer than their sectors and a total past any disk, weigh towards
// doubtful, and no single one of them makes it so. An archive cut short by
// the end of its file cannot show its sum, and keeps its other signs.
// The reasons are short texts in a fixed order, e.g. "sum differs" or
// "unprintable name in 2 of 3 files".
DiskVerdict JudgeScl(const SclArchive& archive, SclSum sum);

}  // namespace quillmoor
