#pragma once

namespace quillmoor::cli {

// SIGINT and SIGTERM ask a run to stop after its current chunk, as closing the
// window does, instead of killing the program in the middle of a write.
// Installs the handlers (without SA_RESETHAND: a second signal asks again and
// never cuts a write short).
void CatchStopSignals();

// True once SIGINT or SIGTERM has arrived.
bool StopRequested();

}  // namespace quillmoor::cli
