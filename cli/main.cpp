// quillmoor-scan: the command-line front end. Each FILE gets the same run as a
// file dropped on the window; the report goes to standard output.
#include "byte_layout.h"
#include "extract_images.h"
#include "layout_hint.h"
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
it, named after it with "_extract". A line per image shows its number, the
offset of its first byte in FILE, its label and the file written, and
"(inside image N)" when it starts within an earlier image of FILE; then
"Found files: " and the count.

--layout reads FILE as a disk used through another interface left it:
"even" takes bytes 0, 2, 4, ... (the data of an 8-bit interface), "odd"
bytes 1, 3, 5, ..., "swapped" exchanges the bytes of every 16-bit word, and
"all" reads the file in all four ways (with "plain", the file as it is) in
one pass; give it more than once to pick several. Images of other layouts
are marked [even], [odd] or [swapped]; their offset is that of their first
byte (of its word, when swapped) in FILE.

--json prints one object a line instead: per image "file", "number",
"offset", "label", "output" (null on a dry run), "inside" (a number or
null) and "layout"; per FILE "file" and "found". Path bytes that are not
UTF-8 appear as \udcXX.

Exit status: 0 when every FILE was scanned, 1 when a FILE could not be opened
or read or an image could not be written, 2 for a usage error.)text";

struct CommandLine {
  std::vector<std::string> files;
  std::string outputDir;
  bool dryRun = false;
  bool json = false;
  std::vector<std::string> layoutNames;
};

// The layouts named, each once, in the order images of a tie are numbered.
std::vector<quillmoor::Layout> ChosenLayouts(const std::vector<std::string>& names) {
  std::vector<quillmoor::Layout> layouts;
  for (const quillmoor::Layout layout : quillmoor::AllLayouts) {
    for (const std::string& name : names) {
      if (name == "all" || quillmoor::LayoutNamed(name) == layout) {
        layouts.push_back(layout);
        break;
      }
    }
  }
  if (layouts.empty()) layouts.push_back(quillmoor::Layout::Plain);
  return layouts;
}

void DescribeOptions(CLI::App& app, CommandLine& line) {
  app.add_flag("-n,--dry-run", line.dryRun, "List the images only: no folder, no file");
  app.add_option("-o,--output-dir", line.outputDir,
                 "Write the images into DIR (made if missing); with several FILEs, into "
                 "DIR/<name>_extract each")
      ->option_text("DIR")
      ->check([](const std::string& dir) { return dir.empty() ? "the folder name is empty" : ""; });
  app.add_option("--layout", line.layoutNames,
                 "Read FILE as plain, even, odd or swapped bytes, or all four at once")
      ->option_text("LAYOUT")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::IsMember({"plain", "even", "odd", "swapped", "all"}));
  app.add_flag("--json", line.json, "Report in JSON lines");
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
  const std::vector<quillmoor::Layout> layouts = ChosenLayouts(line.layoutNames);
  const bool plainOnly = layouts == std::vector<quillmoor::Layout>{quillmoor::Layout::Plain};
  quillmoor::ScanBuffer buffer;  // one buffer for every file
  for (std::size_t i = 0; i < line.files.size(); ++i) {
    sink.BeginFile(line.files[i]);
    const quillmoor::ExtractOptions options{folders.outputDirs[i], line.dryRun, layouts};
    const int found = quillmoor::ExtractImages(line.files[i], sink, buffer, options);
    sink.EndFile(found);
    if (found == 0 && plainOnly && !line.json) sink.Notice(LayoutHint(line.files[i]));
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
