#include "termination_signal.h"

namespace quillmoor {
namespace {

volatile std::sig_atomic_t terminationRequested = 0;

void NoteTermination(int /*signal*/) {
  terminationRequested = 1;
}

}  // namespace

TerminationSignal::TerminationSignal() {
  struct sigaction action {};
  action.sa_handler = NoteTermination;
  sigemptyset(&action.sa_mask);
  // Reads, writes and the toolkit's own waits carry on; the request is looked
  // at on the next event poll, which comes at least once a chunk.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &previous_);
}

TerminationSignal::~TerminationSignal() {
  sigaction(SIGTERM, &previous_, nullptr);
}

bool TakeTerminationRequest() {
  if (terminationRequested == 0) return false;
  terminationRequested = 0;
  return true;
}

}  // namespace quillmoor
