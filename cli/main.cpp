// quillmoor-scan: the command-line front end. Each FILE gets the same run as a
// file dropped on the window; the report goes to standard output.
#include "extract_images.h"
#include "output_folders.h"
#include "progress_bar.h"
#include "report_sink.h"
#include "scan_buffer.h"

#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <unistd.h>

namespace {

constexpr int ExitScanned = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr const char* Usage = "Usage: quillmoor-scan [OPTIONS] FILE...";

constexpr const char* Explanation =
    R"text(Each FILE's images are written as "<number>_<label>.trd" into a folder beside
it, named after it with "_extract". Each image gets a verdict from its
catalogue: consistent, plausible (some signs of a real disk disagree, as on
disks other tools wrote) or doubtful (most likely a chance pattern in other
data). Doubtful images are not written unless --all is given; they keep their
numbers all the same. A line per image shows its number, the offset of its
first byte in FILE, its label and the file written, "(inside image N)" when
it starts within an earlier image of FILE, its verdict as "[consistent]",
"[plausible: REASONS]" or "[doubtful: REASONS]", "(same as image N)" when an
earlier image held the same bytes, and "not written: " and why when it was
held back; then "Found files: " and the count of images kept, with those
held back counted in brackets.

--json prints one object a line instead: per image "file", "number",
"offset", "label", "output" (null when nothing was written), "inside" (a
number or null), "verdict", "reasons", "written", "sha256", "same_as" and
"same_as_file" (null for the first image with its bytes); per FILE "file",
"found", "doubtful_not_written" and "repeats_not_written". Path bytes that
are not UTF-8 appear as \udcXX.

Exit status: 0 when every FILE was scanned, 1 when a FILE could not be opened
or read or an image could not be written, 2 for a usage error.)text";

struct CommandLine {
  std::vector<std::string> files;
  std::string outputDir;
  bool dryRun = false;
  bool json = false;
  bool all = false;
  bool unique = false;
};

void DescribeOptions(CLI::App& app, CommandLine& line) {
  app.add_flag("-n,--dry-run", line.dryRun, "List the images only: no folder, no file");
  app.add_option("-o,--output-dir", line.outputDir,
                 "Write the images into DIR (made if missing); with several FILEs, into "
                 "DIR/<name>_extract each")
      ->option_text("DIR")
      ->check([](const std::string& dir) { return dir.empty() ? "the folder name is empty" : ""; });
  app.add_flag("--json", line.json, "Report in JSON lines");
  app.add_flag("--all", line.all,
               "Write doubtful images too: every image found, as the window does");
  app.add_flag("--unique", line.unique,
               "Write each distinct image once, across all FILEs; list the repeats");
  app.add_option("FILE", line.files, "Hard-disk images to scan, in turn")->required();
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
  sink.SetHoldBack({!line.all, line.unique});
  quillmoor::ScanBuffer buffer;  // one buffer for every file
  for (std::size_t i = 0; i < line.files.size(); ++i) {
    sink.BeginFile(line.files[i]);
    const quillmoor::ExtractOptions options{folders.outputDirs[i], line.dryRun};
    sink.EndFile(quillmoor::ExtractImages(line.files[i], sink, buffer, options));
  }
  // A report that did not reach its reader must not pass for a success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("quillmoor-scan: the report could not be written to standard output\n", stderr);
    return ExitFailed;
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
