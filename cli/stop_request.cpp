#include "stop_request.h"

#include <csignal>

namespace quillmoor::cli {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

void NoteStopSignal(int /*signal*/) {
  stopRequested = 1;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes carry on where they were; the flag is looked
  // at between chunks.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
  return stopRequested != 0;
}

}  // namespace quillmoor::cli
