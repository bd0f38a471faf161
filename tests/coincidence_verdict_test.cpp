// The recogniser accepts some positions in ordinary data by chance: about 500
// a gigabyte in a system's programs and libraries. This gathers such matches
// from files every Debian system has, and from random bytes and zero runs
// with stray bytes, and checks that the verdict calls nearly all doubtful.
#include "candidate_search.h"
#include "disk_verdict.h"
#include "scan_buffer.h"
#include "test_support.h"
#include "trd_catalogue.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MiB = 1 << 20;
constexpr std::size_t MostOfOneFile = 16 * MiB;  // no single file outweighs the rest
constexpr int EnoughMatches = 1'000;             // stop reading files once found
constexpr int FewestFileMatches = 200;           // below this the figure means little

struct Tally {
  int matches = 0;
  int doubtful = 0;
  std::size_t bytes = 0;
  std::vector<std::string> notDoubtful;  // where, with the reasons, for the failure message
};

// Holds one file's bytes with a catalogue's room of zeros before them and an
// image's after them, as the scan reads a file's surroundings.
class Scratch {
 public:
  Scratch() : bytes_(Before + MostOfOneFile + TrdImageSize, 0) {}

  std::uint8_t* Data() { return bytes_.data() + Before; }

  // After `size` bytes were put at Data(): clears what an earlier, longer
  // content left beyond them.
  void Settle(std::size_t size) {
    if (size < used_) std::memset(Data() + size, 0, used_ - size);
    used_ = size;
  }

  // Judges each position of the content that the recogniser accepts.
  void JudgeMatches(const std::string& where, Tally& tally) {
    const std::span<const std::uint8_t> all(bytes_);
    tally.bytes += used_;
    for (std::size_t p = FindCandidate(all.data(), Before, Before + used_); p < Before + used_;
         p = FindCandidate(all.data(), p + 1, Before + used_)) {
      if (!MatchTrdAt(all, p)) continue;
      ++tally.matches;
      const DiskVerdict verdict = JudgeDisk(all.subspan(p - DiskInfoOffset, TrdImageSize));
      if (verdict.verdict == Verdict::Doubtful) {
        ++tally.doubtful;
        continue;
      }
      std::string line = where + " at " + std::to_string(p - Before) + ":";
      for (const std::string& reason : verdict.reasons) line += " " + reason + ";";
      tally.notDoubtful.push_back(line);
    }
  }

 private:
  static constexpr std::size_t Before = CatalogueBytes;
  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
};

// Reads the regular files under `root` (not through links) that `wanted`
// picks, until `budget` bytes or `tally` has EnoughMatches.
void JudgeFilesUnder(const fs::path& root, const std::function<bool(const fs::path&)>& wanted,
                     std::size_t budget, Scratch& scratch, Tally& tally) {
  std::error_code error;
  const auto options = fs::directory_options::skip_permission_denied;
  std::size_t read = 0;
  for (auto it = fs::recursive_directory_iterator(root, options, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (read >= budget || tally.matches >= EnoughMatches) return;
    std::error_code ignored;
    if (!it->is_regular_file(ignored) || it->is_symlink(ignored) || !wanted(it->path())) continue;
    std::ifstream in(it->path(), std::ios::binary);
    in.read(reinterpret_cast<char*>(scratch.Data()), MostOfOneFile);
    const auto size = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    scratch.Settle(size);
    scratch.JudgeMatches(it->path().string(), tally);
    read += size;
  }
}

bool Anything(const fs::path&) {
  return true;
}

bool SharedLibrary(const fs::path& path) {
  return path.filename().string().find(".so") != std::string::npos;
}

bool Compressed(const fs::path& path) {
  return path.extension() == ".gz";
}

bool Text(const fs::path& path) {
  const std::string name = path.filename().string();
  return path.extension() == ".txt" || name == "copyright" || path.extension() == ".html";
}

void JudgeRandomBytes(Scratch& scratch, Tally& tally) {
  std::mt19937_64 random(11);
  constexpr std::size_t Size = 16 * MiB;
  for (std::size_t i = 0; i < Size; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(scratch.Data() + i, &word, 8);
  }
  scratch.Settle(Size);
  scratch.JudgeMatches("random bytes", tally);
}

// Zeros with one byte in about 80 set: a disk-type byte, an identifier, or
// any value. Zero runs are where chance matches look most like empty disks.
void JudgeZeroRuns(Scratch& scratch, Tally& tally) {
  std::mt19937 random(11);
  constexpr std::size_t Size = 16 * MiB;
  std::memset(scratch.Data(), 0, Size);
  for (std::size_t i = 0; i < Size / 80; ++i) {
    const std::size_t at = random() % Size;
    const unsigned kind = random() % 3;
    scratch.Data()[at] = kind == 0   ? DiskType80Track2Side
                         : kind == 1 ? TrDosId
                                     : static_cast<std::uint8_t>(random());
  }
  scratch.Settle(Size);
  scratch.JudgeMatches("zero runs", tally);
}

TEST(CoincidenceVerdict, NearlyEveryChanceMatchInOrdinaryDataIsDoubtful) {
  Scratch scratch;
  Tally synthetic;
  JudgeRandomBytes(scratch, synthetic);
  JudgeZeroRuns(scratch, synthetic);

  // Sources in order of how many chance matches they give a megabyte, each
  // with a bound on what it reads; the .gz files and the text give none, but
  // belong to ordinary data.
  Tally files;
  JudgeFilesUnder("/usr/share/doc", Compressed, 48 * MiB, scratch, files);
  JudgeFilesUnder("/usr/share/doc", Text, 16 * MiB, scratch, files);
  JudgeFilesUnder("/usr/share/icons", Anything, 64 * MiB, scratch, files);
  JudgeFilesUnder("/usr/share/locale", Anything, 160 * MiB, scratch, files);
  JudgeFilesUnder("/usr/bin", Anything, 128 * MiB, scratch, files);
  JudgeFilesUnder("/usr/lib/x86_64-linux-gnu", SharedLibrary, 512 * MiB, scratch, files);
  JudgeFilesUnder(
      "/usr/lib/x86_64-linux-gnu", [](const fs::path& path) { return !SharedLibrary(path); },
      512 * MiB, scratch, files);

  std::cout << "chance matches: " << files.matches << " in " << files.bytes / MiB
            << " MiB of system files, " << files.doubtful << " doubtful; " << synthetic.matches
            << " in " << synthetic.bytes / MiB << " MiB of random bytes and zero runs, "
            << synthetic.doubtful << " doubtful\n";
  if (files.matches < FewestFileMatches) {
    GTEST_SKIP() << "only " << files.matches << " chance matches in this system's files (want "
                 << FewestFileMatches << "); too few for the figure to mean anything";
  }
  std::vector<std::string> notDoubtful = files.notDoubtful;
  notDoubtful.insert(notDoubtful.end(), synthetic.notDoubtful.begin(), synthetic.notDoubtful.end());
  std::string listed;
  for (std::size_t i = 0; i < std::min<std::size_t>(notDoubtful.size(), 20); ++i) {
    listed += "\n  " + notDoubtful[i];
  }
  const int matches = files.matches + synthetic.matches;
  const int doubtful = files.doubtful + synthetic.doubtful;
  EXPECT_GE(doubtful * 100, matches * 99) << doubtful << " of " << matches << listed;
}

}  // namespace
}  // namespace quillmoor
