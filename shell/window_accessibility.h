#pragma once

namespace quillmoor {

// Teaches Qt's accessibility layer two things about this program's window
// that plain widgets do not say: the main window is a window (not an anonymous
// "filler"), and each status field, named for what it shows, still gives its
// shown text through the text interface. Safe to call more than once; takes
// effect from the first call on, which needs a QApplication.
void InstallWindowAccessibility();

}  // namespace quillmoor
