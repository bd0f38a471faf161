#pragma once

#include "disk_verdict.h"

#include <string>
#include <utility>
#include <vector>

namespace quillmoor {

// The weights of the signs that disagree with a real disk or archive are
// added up; this much makes it doubtful. Every sign alone weighs less.
inline constexpr int DoubtfulWeight = 4;

// The signs that disagree, as they are weighed.
struct Weighing {
  int weight = 0;
  std::vector<std::string> reasons;

  void Add(int signWeight, std::string reason) {
    weight += signWeight;
    reasons.push_back(std::move(reason));
  }

  // A sign about a share of the files: light when few are affected (one in
  // eight at most), heavy when many are. "WHAT in 2 of 9 files".
  void AddShare(int affected, int files, const std::string& what) {
    if (affected == 0) return;
    Add(affected * 8 <= files ? 1 : 3,
        what + " in " + std::to_string(affected) + " of " + std::to_string(files) + " files");
  }

  DiskVerdict Result() && {
    DiskVerdict verdict;
    verdict.verdict = weight == 0               ? Verdict::Consistent
                      : weight < DoubtfulWeight ? Verdict::Plausible
                                                : Verdict::Doubtful;
    verdict.reasons = std::move(reasons);
    return verdict;
  }
};

}  // namespace quillmoor
