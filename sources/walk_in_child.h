#pragma once

#include "walk_findings.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

namespace quillmoor::sources {

// How long a walk may go without a sign of life before it counts as stuck.
inline constexpr int WalkSilenceSeconds = 300;

// Walks the file systems of the file at `path` (WalkImageFile) in a child
// process that hands each finding back as it is made, so that a file system
// hostile enough to crash the walk or make it hang costs only the walk: what
// it found before that is kept, and a message says the walk ended early.
void WalkInChild(const std::string& path, WalkFindings& findings);

// The same for any walk: `walk` runs in the child and tells `receiver` what it
// finds; `what` names the walk in messages; a walk silent for `silenceSeconds`
// counts as stuck. The child may use at most ChildMemoryBytes of memory.
inline constexpr std::uint64_t ChildMemoryBytes = std::uint64_t{2} << 30;
void WalkInChild(const std::function<void(WalkReceiver&)>& walk, const std::string& what,
                 int silenceSeconds, WalkFindings& findings);

class RecordReader;

// A walk going on in a child process while the caller does other work: it
// starts at construction, and its findings gather as the caller polls or waits
// for its end. Destroying it stops a walk still going.
class ChildWalk {
 public:
  ChildWalk(const std::function<void(WalkReceiver&)>& walk, std::string what, int silenceSeconds);
  ChildWalk(const ChildWalk&) = delete;
  ChildWalk& operator=(const ChildWalk&) = delete;
  ~ChildWalk();

  // Takes what the walk has told so far without waiting: true once it has
  // ended (finished, failed or stuck) and told everything.
  bool Poll();
  // Waits for the walk's end.
  void Wait();
  // Ends the walk now, keeping what it found so far.
  void Stop();
  // True when Stop ended it before it had finished.
  bool Stopped() const { return stopped_; }
  // What it has told so far: complete once it has ended.
  WalkFindings& Findings() { return findings_; }

 private:
  void Read(int timeoutMilliseconds);
  void End(bool stuck);

  std::string what_;
  std::chrono::steady_clock::duration silence_;
  std::chrono::steady_clock::time_point lastSign_;
  WalkFindings findings_;
  std::unique_ptr<RecordReader> reader_;
  pid_t child_ = -1;
  int fd_ = -1;  // the pipe from the child while it runs
  bool stopped_ = false;
};

}  // namespace quillmoor::sources
