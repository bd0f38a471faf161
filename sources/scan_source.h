#pragma once

#include "extract_images.h"
#include "scan_buffer.h"
#include "scan_sink.h"

#include <string>

namespace quillmoor::sources {

// The command line's run over one FILE: the disk it holds (a plain file or
// device, or the disk inside a container the library reads: split raw,
// EnCase, AFF, VHD, VMDK) is walked for file systems first, and every file
// that holds a TR-DOS disk is recovered through its file system; then the
// byte-stream scan runs over the disk's bytes as ExtractImages makes it, and
// the two are numbered together by the offset of each disk's first byte. A
// disk the scan finds at a file's first byte is that file, written once. A
// stream (a pipe, "-") cannot be walked, which needs seeking: it is scanned as
// bytes, and the sink hears so once. Returns the number of images found.
int ScanSource(const std::string& path, ScanSink& sink, ScanBuffer& buffer,
               const ExtractOptions& options);

}  // namespace quillmoor::sources
