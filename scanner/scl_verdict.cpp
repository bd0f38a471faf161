#include "scl_verdict.h"

#include <string>
#include <utility>

namespace quillmoor {
namespace {

// As for disks: the weights of the signs that disagree are added up, and this
// much makes an archive doubtful. A missing or wrong sum weighs 1; a sign only
// chance gives weighs 1 when it touches few of the files and 3 when it touches
// many, so a random header (never text, mostly too long for its sectors)
// makes a one-file archive doubtful together with a sum that is not there.
constexpr int DoubtfulWeight = 4;
constexpr int SumWeight = 1;
constexpr int PastADiskWeight = 2;

int ShareWeight(int affected, int files) {
  return affected * 8 <= files ? 1 : 3;
}

struct Weighing {
  int weight = 0;
  std::vector<std::string> reasons;

  void Add(int signWeight, std::string reason) {
    weight += signWeight;
    reasons.push_back(std::move(reason));
  }

  void AddShare(int affected, int files, const std::string& what) {
    if (affected == 0) return;
    Add(ShareWeight(affected, files),
        what + " in " + std::to_string(affected) + " of " + std::to_string(files) + " files");
  }
};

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

  DiskVerdict verdict;
  verdict.verdict = weighing.weight == 0               ? Verdict::Consistent
                    : weighing.weight < DoubtfulWeight ? Verdict::Plausible
                                                       : Verdict::Doubtful;
  verdict.reasons = std::move(weighing.reasons);
  return verdict;
}

}  // namespace quillmoor
