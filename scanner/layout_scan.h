#pragma once

#include "extract_images.h"
#include "input_file.h"
#include "scan_sink.h"

namespace quillmoor {

// The run of ExtractImages for any choice of layouts other than the plain one
// alone: one pass over `file` feeds the byte stream of every layout in
// `run.options.layouts`, each tested at every position once with zeros
// outside the file. Images are numbered in the order of the file offsets of
// their disk-type bytes, a tie going to the layout listed first in
// AllLayouts, and written as their layout's stream holds them. The file's
// bytes pass through `buffer`. False when a read error that is not the
// medium's ended the scan.
bool ScanLayouts(InputFile& file, ExtractionRun& run, ScanSink& sink, ScanBuffer& buffer);

}  // namespace quillmoor
