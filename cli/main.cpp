// quillmoor-scan: the command-line front end. Each FILE gets the same run as a
// file dropped on the window; the report goes to standard output.
#include "default_output_folder.h"
#include "extract_images.h"
#include "output_folders.h"
#include "progress_bar.h"
#include "report_sink.h"
#include "scan_buffer.h"
#include "stop_request.h"

#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <unistd.h>

namespace {

constexpr int ExitScanned = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;  // as a shell reports a command ended by SIGINT

constexpr const char* Usage = "Usage: quillmoor-scan [OPTIONS] FILE...";

constexpr const char* Explanation =
    R"text(Each FILE's images are written as "<number>_<label>.trd" into a folder beside
it, named after it with "_extract". A FILE that is not a regular file (a
block device such as /dev/sdb, a FIFO, a character device, or "-" for standard
input) has its folder in the current folder instead: "sdb_extract",
"stdin_extract"; standard error says "Writing into ./sdb_extract". A device
is scanned over its whole size; a pipe is read to its end, and its progress
shows bytes read without a percentage. Each image is flushed to the disk
before it takes its name, and the folder once the run is over.

A line per image shows its number, the offset of its first byte in FILE, its
label and the file written, and "(inside image N)" when it starts within an
earlier image of FILE; then "Found files: " and the count. When the target
fills up, the rest of FILE is still scanned and listed, each further image
ending in "not written: no space".

SIGINT (Ctrl-C) or SIGTERM stops the scan after the current chunk: the image
being written is finished, the report so far is printed, "Interrupted" goes to
standard error, and further FILEs are not scanned.

--json prints one object a line instead: per image "file", "number",
"offset", "label", "output" (null when not written) and "inside" (a number or
null); per FILE "file" and "found". Path bytes that are not UTF-8 appear
as \udcXX.

Exit status: 0 when every FILE was scanned, 1 when a FILE could not be opened
or read or an image could not be written, 2 for a usage error, 130 when
interrupted.)text";

struct CommandLine {
  std::vector<std::string> files;
  std::string outputDir;
  bool dryRun = false;
  bool json = false;
};

void DescribeOptions(CLI::App& app, CommandLine& line) {
  app.add_flag("-n,--dry-run", line.dryRun, "List the images only: no folder, no file");
  app.add_option("-o,--output-dir", line.outputDir,
                 "Write the images into DIR (made if missing); with several FILEs, into "
                 "DIR/<name>_extract each")
      ->option_text("DIR")
      ->check([](const std::string& dir) { return dir.empty() ? "the folder name is empty" : ""; });
  app.add_flag("--json", line.json, "Report in JSON lines");
  app.add_option("FILE", line.files, "Hard-disk images to scan, in turn (\"-\": standard input)")
      ->required();
  app.set_version_flag("--version", "quillmoor-scan " QUILLMOOR_VERSION);
  app.footer(Explanation);
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "quillmoor-scan: %s\n%s\nRun 'quillmoor-scan --help' for more.\n",
               message.c_str(), Usage);
  return ExitUsage;
}

int Scan(const CommandLine& line) {
  using namespace quillmoor::cli;
  const OutputFolders folders = PlanOutputFolders(line.files, line.outputDir, line.dryRun);
  if (!folders.conflict.empty()) return UsageError(folders.conflict);

  ProgressBar progress(stderr, ::isatty(STDERR_FILENO) == 1);
  ReportSink sink(stdout, stderr, progress, line.json ? ReportFormat::Json : ReportFormat::Text,
                  line.dryRun, line.files.size() > 1);
  CatchStopSignals();
  quillmoor::ScanBuffer buffer;  // one buffer for every file
  for (std::size_t i = 0; i < line.files.size() && !StopRequested(); ++i) {
    const std::string& file = line.files[i];
    sink.BeginFile(file);
    if (folders.outputDirs[i].empty() && !quillmoor::WritesBesideSource(file)) {
      sink.AnnounceFolder("./" + quillmoor::DefaultOutputFolder(file));
    }
    const quillmoor::ExtractOptions options{folders.outputDirs[i], line.dryRun};
    sink.EndFile(quillmoor::ExtractImages(file, sink, buffer, options));
  }
  // A report that did not reach its reader must not pass for a success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("quillmoor-scan: the report could not be written to standard output\n", stderr);
    return ExitFailed;
  }
  if (StopRequested()) {
    // What was found so far has been reported; the rest was never scanned.
    std::fputs("Interrupted\n", stderr);
    return ExitInterrupted;
  }
  return sink.HadFailure() ? ExitFailed : ExitScanned;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Finds TR-DOS disk images (TRD) inside raw hard-disk images and writes each out.",
               "quillmoor-scan");
  CommandLine line;
  DescribeOptions(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end parsing too, with status 0.
    if (error.get_exit_code() == 0) return app.exit(error);
    return UsageError(error.what());
  }
  return Scan(line);
}
