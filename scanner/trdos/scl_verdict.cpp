#include "scl_verdict.h"

#include "verdict_weighing.h"

#include <string>
#include <utility>

namespace quillmoor {
namespace {

// As for disks, the signs' weights are added up. A missing or wrong sum
// weighs 1; a sign only chance gives weighs 1 when it touches few of the
// files and 3 when it touches many, so a random header (never text, mostly
// too long for its sectors) makes a one-file archive doubtful together with
// a sum that is not there.
constexpr int SumWeight = 1;
constexpr int PastADiskWeight = 2;

}  // namespace

DiskVerdict JudgeScl(const SclArchive& archive, SclSum sum) {
  Weighing weighing;
  switch (sum) {
    case SclSum::Matches:
      break;
    case SclSum::Differs:
      weighing.Add(SumWeight, "sum differs");
      break;
    case SclSum::Absent:
      weighing.Add(SumWeight, "no sum");
      break;
    case SclSum::CutShort:
      weighing.Add(SumWeight, "cut short before the sum");
      break;
  }
  weighing.AddShare(archive.unprintableNames, archive.files, "unprintable name");
  weighing.AddShare(archive.emptyFiles, archive.files, "empty file");
  weighing.AddShare(archive.overlongFiles, archive.files, "file longer than its sectors");
  if (!archive.FitsDisk()) {
    weighing.Add(PastADiskWeight, std::to_string(archive.sectors) +
                                      " sectors, more than a disk's " +
                                      std::to_string(SclDiskSectors));
  }

  return std::move(weighing).Result();
}

}  // namespace quillmoor
