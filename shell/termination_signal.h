#pragma once

#include <csignal>

namespace quillmoor {

// SIGTERM (a logout, a shutdown, `kill`) asks the window to close as its close
// button does: it cancels a run in progress, and ends the program while idle.
// While an object of this class lives, SIGTERM only notes the request; the
// window's event poll hands it out as a CloseRequest. The handler that was
// there before comes back when the object goes.
class TerminationSignal {
 public:
  TerminationSignal();
  ~TerminationSignal();
  TerminationSignal(const TerminationSignal&) = delete;
  TerminationSignal& operator=(const TerminationSignal&) = delete;

 private:
  struct sigaction previous_ {};
};

// True once for each SIGTERM that arrived since the last call.
bool TakeTerminationRequest();

}  // namespace quillmoor
