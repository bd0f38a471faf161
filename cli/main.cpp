// quillmoor-scan: the command-line front end. Each FILE gets the same run as a
// file dropped on the window; the report goes to standard output.
#include "byte_layout.h"
#include "default_output_folder.h"
#include "dfxml_report.h"
#include "disk_contents.h"
#include "extract_images.h"
#include "html_report.h"
#include "layout_hint.h"
#include "mapfile.h"
#include "member_unpacker.h"
#include "output_file.h"
#include "output_folders.h"
#include "progress_bar.h"
#include "report_sink.h"
#include "run_report.h"
#include "scan_buffer.h"
#include "scan_source.h"
#include "screen_files.h"
#include "stop_request.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <unistd.h>

namespace {

// The exit statuses that Scan and main return; Scan picks among them once every FILE and report
// has been handled.
constexpr int ExitScanned = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;  // as a shell reports a command ended by SIGINT

// Printed under every usage error, followed by a pointer to --help.
constexpr const char* Usage = "Usage: quillmoor-scan [OPTIONS] FILE...";

constexpr const char* Explanation =
    R"text(FILE is opened as the disk it holds (a raw image or device, or split raw,
EnCase E01, AFF, VHD or VMDK), its volumes are walked (partition tables, a file
system filling it, an HDF's data area, a disk image stored as a file), and
every file of every file system, allocated or deleted, that holds a TR-DOS
disk is recovered through its file system: whole when fragmented, completed
with zeros when cut short, a deleted FAT file read on through free clusters
where live files cross its run ("reassembled"). Then FILE's bytes are scanned
for disks outside every file. Images are numbered by the offset of their first
byte; a disk found both ways is one image. --raw makes the byte-stream scan
alone, as the window does.

Each FILE's images are written as "<number>_<label>.trd" into a folder beside
it, named after it with "_extract". A FILE that is not a regular file (a
block device such as /dev/sdb, a FIFO, a character device, or "-" for standard
input) has its folder in the current folder instead: "sdb_extract",
"stdin_extract"; standard error says "Writing into ./sdb_extract". A device
is scanned over its whole size; a pipe is read to its end, and its progress
shows bytes read without a percentage. Each image is flushed to the disk
before it takes its name, and the folder once the run is over.

Each image gets a verdict from its catalogue: consistent, plausible (some
signs of a real disk disagree, as on disks other tools wrote) or doubtful
(most likely a chance pattern in other data). Doubtful images are not written
unless --all is given; they keep their numbers all the same. A line per image
shows its number, the offset of its first byte in FILE, its label and the file
written, "(inside image N)" when it starts within an earlier image of FILE,
its verdict as "[consistent]", "[plausible: REASONS]" or "[doubtful:
REASONS]", "(same as image N)" when an earlier image held the same bytes, and
"not written: " and why when it was held back or the target was full; then
"Found files: " and the count of images kept (written, or in a dry run to be
written: the same count either way), with those held back counted in
brackets. An image found as a file adds "file PATH in VOLUME" and, where they
apply, "(deleted, reassembled, cut short: N bytes stored)". When the target fills up, the rest of FILE is still scanned and
listed, each further image ending in "not written: no space".

A FILE that is an archive (ZIP, 7z, RAR, tar, LHA, CAB) or compressed (gzip,
xz, bzip2, zstd, lz4, lzma), as its first bytes say, is read member by
member: a member that starts as a disk or an SCL archive is written whole
(completed with zeros when shorter than its disk), a member that is itself an
archive or compressed is opened in turn, one that is a disk image (a card
image, an HDF) is walked and scanned as a FILE is (three levels in all), and
any other member is scanned as bytes. Its images are numbered in member order; their
lines add "member ARCHIVE:MEMBER" (games.zip:DISKS/ELITE.TRD, every level
joined with ':'), their offset is in the member, and JSON gives the names as
"container". A compressed dump (hdd.img.xz) is scanned as the dump inside it,
at its own offsets, without walking its file systems; its images are named
"member hdd.img.xz". An archive stored as a
file of a file system is read the same way, its path first in the names. A member that cannot be
read, or that unpacks to more than 1000 times its packed size past 64 MiB,
ends with one error line and what it gave so far. A FILE that holds more than
the archive it starts with has the bytes after it scanned too. On a pipe or
standard input an archive or a compressed dump is read as it comes, named
"stdin"; a 7z archive, which must be read out of order, is scanned as bytes.

The byte-stream scan also finds the headers of ZIP members and gzip streams
wherever they lie (a deleted archive's bytes in free space) and unpacks those
that can hold a disk or an archive, by their stored name or their first
unpacked bytes; their images are named after the place ("member ZIP member at
OFFSET:ELITE.TRD", "member gzip stream at OFFSET"). Their CRC-32 and sizes are
checked: damaged data gives what it can and one error line. Headers inside an
archive found as a file are left to that file. From a pipe, the data is
unpacked from what the scan holds of it, at least 688 KiB.

SIGINT (Ctrl-C) or SIGTERM stops the scan after the current chunk: the image
being written is finished, the report so far is printed, "Interrupted" goes to
standard error, and further FILEs are not scanned.

--layout reads FILE as a disk used through another interface left it:
"even" takes bytes 0, 2, 4, ... (the data of an 8-bit interface), "odd"
bytes 1, 3, 5, ..., "swapped" exchanges the bytes of every 16-bit word, and
"all" reads the file in all four ways (with "plain", the file as it is) in
one pass; give it more than once to pick several. Images of other layouts
are marked [even], [odd] or [swapped]; their offset is that of their first
byte (of its word, when swapped) in FILE.

--json prints one object a line instead: per image "file", "number", "kind"
("trd" or "scl"), "offset", "label", "output" (null when nothing was written),
"inside" (a number or null), "tracks" and "sides" (null for an archive),
"size" (the bytes written), "cut_short", "unpacked" (the disk written from an
archive, or null), "not_unpacked", "files", "layout", "unreadable",
"verdict", "reasons", "written", "sha256", "same_as" and "same_as_file" (null
for the first image with its bytes), "source" (null, or "volume", "path",
"state", "reassembled", "stored", "offset_in_file" and "fragments" of the file
it was found as), "container" (null, or the names from FILE to the member of
an archive it was found in); per FILE "file", "found", "unreadable",
"doubtful_not_written" and "repeats_not_written". Path bytes that are not UTF-8 appear as \udcXX.

--list prints each image's catalogue under its line, a file a line: name and
type letter, start, length, size in sectors, first track and sector, and
"deleted"; bytes that are not printable appear as \xNN.

--geometry any also finds 40-track and single-sided disks, each written at its
own size; their lines show the shape, as in [40 tracks, 2 sides].

An 80-track double-sided disk formatted with more tracks, whose catalogue
reaches past the 80th cylinder (up to 86), is written at the size its last
used track needs in whole cylinders of 8,192 bytes; its line shows the tracks
that size holds, as in [83 tracks, 2 sides].

SCL archives (TR-DOS files without a disk around them) are found in FILE's
bytes as it is and as files of its file systems, numbered among the disks by
their first byte, and written byte for byte at their own length as
"<number>_<name>.scl", NAME the first file's name cleaned as labels are. An
archive's verdict comes from its sum and its headers; its line shows [scl],
and "(cut short: N bytes stored)" when FILE ends first; --list lists its files
where they would lie once unpacked. --scl-to-trd also writes the disk each
archive written unpacks to, "<number>_<name>.trd" beside it, and says "unpacked
to PATH"; an archive too large for a disk or cut short is not unpacked, with one
line on standard error ("not unpacked: REASON" on its line). Archives are not
looked for with --layout other than plain.

--dfxml writes a Digital Forensics XML 2.0 report of the whole call: every
FILE scanned and per image the file written, its size, where its bytes lay in
FILE (for a member of an archive, where the archive's bytes lay) and its
SHA-256 digest.

--html writes the whole call as one self-contained web page, readable offline
and printable: a summary, then a card per disk in number order with where it
was found, its verdict, size, the file written (a link relative to the page),
its SHA-256 when known, its catalogue, its screens as pictures (chosen, one is
shown at twice its size) and the first 20 lines of each BASIC program, the
autostart line marked; doubtful images in a collapsed section at the end.
--screens writes the same pictures into DIR as PNG files,
"<number>_<label>-<file name>.png" (with several FILEs, in a folder for each
named as -o names them); a file already there is never replaced. Both read
the bytes of each image as it is written, so a dry run has them too.

Sectors that cannot be read do not end the scan: they read as zeros, each
unreadable range gets a line "Cant read bytes A-B of FILE" (end exclusive)
on standard error, an image that holds some ends in "(N unreadable sectors)",
and "unreadable" lists them as [start,end] file offsets. With --mapfile, the
areas that GNU ddrescue's map does not mark finished count as unreadable.

Exit status: 0 when every FILE was scanned, 1 when a FILE could not be opened
or read in whole, an image, a report or a screen could not be written, 2 for a
usage error, 130 when interrupted.)text";

// The options as CLI11 fills them in DescribeOptions; Scan reads them once parsing has succeeded.
// An empty string means the option was not given, as for outputDir, mapfile, dfxml, html and
// screens.
struct CommandLine {
  std::vector<std::string> files;
  std::string outputDir;
  std::string mapfile;
  bool dryRun = false;
  bool json = false;
  // The --layout values as given, possibly repeated or "all"; ChosenLayouts turns them into
  // layouts.
  std::vector<std::string> layoutNames;
  bool list = false;
  // Stays at 80 tracks and 2 sides unless --geometry any is given.
  quillmoor::GeometryChoice geometry = quillmoor::GeometryChoice::Only80Track2Side;
  std::string dfxml;
  std::string html;
  std::string screens;
  std::string invocation;  // the whole command line, for the DFXML report
  bool all = false;
  bool unique = false;
  bool raw = false;
  bool sclToTrd = false;
};

// The layouts named, each once, in the order images of a tie are numbered.
std::vector<quillmoor::Layout> ChosenLayouts(const std::vector<std::string>& names) {
  // The outer loop runs over AllLayouts, so the layouts come in that order whatever order they
  // were named in, and each appears at most once even when named twice; "all" matches every one.
  std::vector<quillmoor::Layout> layouts;
  for (const quillmoor::Layout layout : quillmoor::AllLayouts) {
    for (const std::string& name : names) {
      if (name == "all" || quillmoor::LayoutNamed(name) == layout) {
        layouts.push_back(layout);
        break;
      }
    }
  }
  // No --layout given means FILE is read as it is.
  if (layouts.empty()) layouts.push_back(quillmoor::Layout::Plain);
  return layouts;
}

void DescribeOptions(CLI::App& app, CommandLine& line) {
  app.add_flag("-n,--dry-run", line.dryRun, "List the images only: no folder, no file");
  // Empty folder names are refused at parsing, so an empty outputDir later means the option was
  // not given.
  app.add_option("-o,--output-dir", line.outputDir,
                 "Write the images into DIR (made if missing); with several FILEs, into "
                 "DIR/<name>_extract each")
      ->option_text("DIR")
      ->check([](const std::string& dir) { return dir.empty() ? "the folder name is empty" : ""; });
  // expected(1) with allow_extra_args(false) makes each --layout take exactly one value, so a FILE
  // after it is not swallowed. TakeAll keeps every repetition, so "--layout even --layout odd"
  // gives both.
  app.add_option("--layout", line.layoutNames,
                 "Read FILE as plain, even, odd or swapped bytes, or all four at once")
      ->option_text("LAYOUT")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::IsMember({"plain", "even", "odd", "swapped", "all"}));
  app.add_flag("--json", line.json, "Report in JSON lines");
  app.add_flag("--all", line.all,
               "Write doubtful images too: every image found, as the window does");
  app.add_flag("--unique", line.unique,
               "Write each distinct image once, across all FILEs; list the repeats");
  app.add_flag("-l,--list", line.list, "List each image's files under its line");
  app.add_flag("--scl-to-trd", line.sclToTrd,
               "Also write the disk each SCL archive unpacks to, <number>_<name>.trd beside it");
  app.add_flag("--raw", line.raw,
               "Scan FILE's bytes alone, exactly as the window does: no containers, partitions "
               "or file systems, no SCL archives or disks of more than 80 tracks");
  // Maps the --geometry words to choices. CheckedTransformer with ignore_case also accepts "ANY"
  // or "Trd" and refuses any other word, and the empty description keeps the map out of the help
  // text.
  const std::map<std::string, quillmoor::GeometryChoice> geometries{
      {"trd", quillmoor::GeometryChoice::Only80Track2Side},
      {"any", quillmoor::GeometryChoice::Any}};
  app.add_option("--geometry", line.geometry,
                 "Disks to find: trd (80 tracks, 2 sides; the default) or any (also 40 tracks "
                 "and single-sided)")
      ->option_text("KIND")
      ->transform(CLI::CheckedTransformer(geometries, CLI::ignore_case).description(""));
  app.add_option("--dfxml", line.dfxml, "Write a Digital Forensics XML report of the run to FILE")
      ->option_text("FILE")
      ->check([](const std::string& file) { return file.empty() ? "the file name is empty" : ""; });
  app.add_option("--html", line.html,
                 "Write the run as one self-contained web page to FILE: a card per disk with "
                 "its catalogue, screens and BASIC")
      ->option_text("FILE")
      ->check([](const std::string& file) { return file.empty() ? "the file name is empty" : ""; });
  app.add_option("--screens", line.screens,
                 "Write every screen on the disks found as a PNG file into DIR (made if missing)")
      ->option_text("DIR")
      ->check([](const std::string& dir) { return dir.empty() ? "the folder name is empty" : ""; });
  // An empty name is not refused here; Scan takes it as no mapfile given.
  app.add_option("--mapfile", line.mapfile,
                 "Count as unreadable what GNU ddrescue's MAP of FILE does not mark finished "
                 "(one FILE only)")
      ->option_text("MAP");
  // required() makes a call without FILE a CLI11 usage error rather than an empty run.
  app.add_option("FILE", line.files, "Hard-disk images to scan, in turn (\"-\": standard input)")
      ->required();
  // QUILLMOOR_VERSION must be a string literal, because it is joined to the text by literal
  // concatenation.
  app.set_version_flag("--version", "quillmoor-scan " QUILLMOOR_VERSION);
  app.footer(Explanation);
}

// Every usage error goes to standard error as the message, the usage line and a pointer to --help,
// and yields status 2.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "quillmoor-scan: %s\n%s\nRun 'quillmoor-scan --help' for more.\n",
               message.c_str(), Usage);
  return ExitUsage;
}

// A report saved whole under its name, or an error line on standard error.
bool WriteReport(const std::optional<std::string>& document, const std::string& path,
                 const char* kind) {
  // A report that could not be built (no document) and one that WriteWholeFile did not report as
  // written both end in the same error line and false, which Scan turns into status 1.
  if (document) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(document->data());
    if (quillmoor::WriteWholeFile(path, std::span(bytes, document->size())) ==
        quillmoor::WriteOutcome::Written) {
      return true;
    }
  }
  std::fprintf(stderr, "quillmoor-scan: the %s report could not be written: %s\n", kind,
               path.c_str());
  return false;
}

// The FILE that a report's name stands for, if any: "--dfxml hdd.img
// other.img" would otherwise replace a source with the report.
std::string SourceNamedAs(const CommandLine& line, const std::string& report) {
  // No report asked for means no clash. filesystem::equivalent with an error code returns false,
  // setting the error rather than throwing, when the names cannot be compared. Only a report name
  // that is the same existing file as a source, by any name or link, is refused.
  if (report.empty()) return {};
  for (const std::string& file : line.files) {
    std::error_code unknown;  // a name that does not exist is no source
    if (std::filesystem::equivalent(report, file, unknown)) return file;
  }
  return {};
}

// The folder the page is saved in, which its links start from.
std::filesystem::path PageFolder(const std::string& page) {
  // The path is made absolute against the current folder first, so a bare name such as
  // "report.html" has the current folder as its parent rather than an empty path.
  std::error_code error;
  return std::filesystem::absolute(page, error).parent_path();
}

std::string Invocation(int argc, char** argv) {
  std::string text;
  // Arguments are joined by single spaces as they are, without quoting, so one argument holding a
  // space reads like two.
  for (int i = 0; i < argc; ++i) text += (i == 0 ? "" : " ") + std::string(argv[i]);
  return text;
}

// The unreadable areas of --mapfile, or the usage error that refuses it.
std::optional<std::vector<quillmoor::ByteRange>> ReadMapfile(const CommandLine& line,
                                                             std::string& error) {
  // The map describes a single file, so it is refused before it is read when there is not exactly
  // one FILE.
  if (line.files.size() != 1) {
    error = "--mapfile takes exactly one FILE";
    return std::nullopt;
  }
  std::ifstream stream(line.mapfile, std::ios::binary);
  std::ostringstream text;
  // The whole map is read into memory as text; a name that cannot be opened leaves the stream
  // failed, which the test below catches.
  text << stream.rdbuf();
  if (!stream || stream.bad()) {
    error = "cannot read mapfile " + line.mapfile;
    return std::nullopt;
  }
  const quillmoor::cli::MapfileParse parse = quillmoor::cli::ParseMapfile(text.str());
  // A parse error names the map's line so the user can find it.
  if (!parse.map) {
    error = "mapfile " + line.mapfile + " line " + std::to_string(parse.error.line) + ": " +
            parse.error.message;
    return std::nullopt;
  }
  // A map of another image would mark the wrong bytes.
  std::error_code failed;
  // file_size fails for a name that is not a regular file, and the size check is then skipped.
  // Otherwise the map's blocks must end exactly at the file's length: a map ending at 1,000,000
  // bytes is refused for a 999,424-byte file.
  const std::uintmax_t size = std::filesystem::file_size(line.files.front(), failed);
  if (!failed && size != parse.map->size) {
    error = "mapfile " + line.mapfile + " line " + std::to_string(parse.map->lastLine) +
            ": its blocks end at " + std::to_string(parse.map->size) + ", but " +
            line.files.front() + " holds " + std::to_string(size) + " bytes";
    return std::nullopt;
  }
  // The areas not marked finished become the scan's knownUnreadable ranges.
  return parse.map->notRecovered;
}

int Scan(const CommandLine& line) {
  using namespace quillmoor::cli;
  std::vector<quillmoor::ByteRange> notRecovered;
  // Every check that can refuse the command line runs before the sink is set up or any FILE is
  // scanned.
  if (!line.mapfile.empty()) {
    std::string error;
    const auto areas = ReadMapfile(line, error);
    if (!areas) return UsageError(error);
    notRecovered = *areas;
  }
  const OutputFolders folders = PlanOutputFolders(line.files, line.outputDir, line.dryRun);
  // PlanOutputFolders settles every FILE's folder up front, and the loop below reads outputDirs by
  // FILE index.
  if (!folders.conflict.empty()) return UsageError(folders.conflict);
  if (const std::string source = SourceNamedAs(line, line.dfxml); !source.empty()) {
    return UsageError("the DFXML report would replace " + source + ", which is to be scanned");
  }
  if (const std::string source = SourceNamedAs(line, line.html); !source.empty()) {
    return UsageError("the HTML report would replace " + source + ", which is to be scanned");
  }

  const std::vector<quillmoor::Layout> layouts = ChosenLayouts(line.layoutNames);
  // plainOnly holds only when the layouts are exactly plain, as with no --layout or with "--layout
  // plain"; "--layout all" includes plain but is not plain only.
  const bool plainOnly = layouts == std::vector<quillmoor::Layout>{quillmoor::Layout::Plain};
  if (!plainOnly && line.geometry != quillmoor::GeometryChoice::Only80Track2Side) {
    return UsageError("--geometry any reads FILE as it is; it cannot go with --layout");
  }

  // isatty returns 1 only for a terminal, so the flag is false when standard error goes to a file
  // or pipe.
  ProgressBar progress(stderr, ::isatty(STDERR_FILENO) == 1);
  ReportSink sink(stdout, stderr, progress, line.json ? ReportFormat::Json : ReportFormat::Text,
                  line.dryRun, line.files.size() > 1);
  // Doubtful images are held back unless --all is given; --unique also holds back repeats.
  sink.SetHoldBack({!line.all, line.unique});
  sink.ListFiles(line.list);
  // One gathering of the run's findings for every report that renders them.
  RunReport run;
  // Images are gathered into run only when a DFXML or HTML report will render them.
  if (!line.dfxml.empty() || !line.html.empty()) {
    sink.ObserveImages([&run](const quillmoor::FoundImage& image) { run.AddImage(image); });
  }
  HtmlReport html("quillmoor-scan", QUILLMOOR_VERSION, line.dryRun);
  ScreenFiles screens(line.screens, line.files.size() > 1);
  bool screensFailed = false;
  if (!line.html.empty() || !line.screens.empty()) {
    // The callback captures run, html, screens and screensFailed by reference, and runs during
    // ScanSource or ExtractImages while they all still live. It reads run.CurrentSource(), which
    // depends on run.AddSource being called for each FILE before that FILE is scanned, as the loop
    // does. Each image's contents are read once, written as PNGs first and then moved into the
    // page, so the move must stay last.
    sink.ObserveImageBytes(
        [&](const quillmoor::FoundImage& image, std::span<const std::uint8_t> bytes) {
          DiskContents contents = ReadDiskContents(image, bytes);
          if (!line.screens.empty()) {
            // Each screen that could not be written gives one notice and makes the exit status 1,
            // without stopping the scan.
            for (const std::string& error : screens.Write(image, contents)) {
              sink.Notice(error);
              screensFailed = true;
            }
          }
          if (!line.html.empty())
            html.AddContents(run.CurrentSource(), image.number, std::move(contents));
        });
  }
  quillmoor::ExtractOptions options;
  options.dryRun = line.dryRun;
  options.layouts = layouts;
  options.geometry = line.geometry;
  options.knownUnreadable = notRecovered;
  // What the command line finds beyond the window's disks; with --raw, the
  // window's scan exactly.
  options.findScl = !line.raw;
  options.longDisks = !line.raw;
  options.sclToTrd = line.sclToTrd;
  // Deleted archives' members and gzip streams, found by their headers.
  quillmoor::sources::MemberUnpacker unpacker;
  if (!line.raw) options.compressedMembers = &unpacker;
  // Image bytes are handed to the observer only when the HTML page or the screens need them.
  options.imageBytes = !line.html.empty() || !line.screens.empty();
  // Doubtful images are neither written nor compared in a plain text run; a
  // report of every image, or one that writes them all, hashes them all.
  options.digests = line.json || !line.dfxml.empty() || line.all
                        ? quillmoor::DigestChoice::All
                        : quillmoor::DigestChoice::NotDoubtful;
  // Handlers are installed just before the loop, so Ctrl-C during the option checks ends the
  // process as usual.
  CatchStopSignals();
  quillmoor::ScanBuffer buffer;  // one buffer for every file
  // StopRequested is checked before each FILE, so no further FILE is begun after a stop.
  for (std::size_t i = 0; i < line.files.size() && !StopRequested(); ++i) {
    const std::string& file = line.files[i];
    sink.BeginFile(file);
    // A FILE with no -o folder whose images are not written beside it, such as a device or "-",
    // gets its folder in the current folder, and the user is told which.
    if (folders.outputDirs[i].empty() && !quillmoor::WritesBesideSource(file)) {
      sink.AnnounceFolder("./" + quillmoor::DefaultOutputFolder(file));
    }
    // run and screens learn the FILE before the scan, so that images reported during it are filed
    // under it.
    run.AddSource(file);
    screens.BeginSource(file);
    options.outputDir = folders.outputDirs[i];
    // --raw runs the byte scan alone; otherwise ScanSource also walks containers and file systems.
    // Both return the count that EndFile receives.
    const int found = line.raw ? quillmoor::ExtractImages(file, sink, buffer, options)
                               : quillmoor::sources::ScanSource(file, sink, buffer, options);
    // The length, the opened state and the count of unreadable areas are read from the sink after
    // the scan, as it saw them.
    run.EndSource(sink.LengthSeen(), sink.Opened(), sink.UnreadableSeen().size());
    sink.EndFile(found);
    // The layout hint is offered only when nothing was found, no other layout was tried, the
    // output is text and the scan was not stopped.
    if (found == 0 && plainOnly && !line.json && !StopRequested()) sink.Notice(LayoutHint(file));
  }
  // Written after every image, so that a report that cannot be written loses
  // none of them.
  const DfxmlReport dfxml("quillmoor-scan", QUILLMOOR_VERSION, line.invocation);
  // Each report is written even after an interruption, so what was found before it still reaches
  // its file.
  const bool dfxmlFailed =
      !line.dfxml.empty() && !WriteReport(dfxml.Document(run), line.dfxml, "DFXML");
  const bool htmlFailed =
      !line.html.empty() &&
      !WriteReport(html.Document(run, PageFolder(line.html)), line.html, "HTML");
  // A report that did not reach its reader must not pass for a success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // A failed flush of standard output takes precedence over an interruption and over every other
    // status.
    std::fputs("quillmoor-scan: the report could not be written to standard output\n", stderr);
    return ExitFailed;
  }
  // This is checked after the reports are written, so an interrupted run returns 130 even when a
  // report or a screen failed.
  if (StopRequested()) {
    // What was found so far has been reported; the rest was never scanned.
    std::fputs("Interrupted\n", stderr);
    return ExitInterrupted;
  }
  // Any failure met by the sink, a report or a screen makes the status 1; otherwise every FILE was
  // scanned.
  return sink.HadFailure() || dfxmlFailed || htmlFailed || screensFailed ? ExitFailed : ExitScanned;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Finds TR-DOS disk images (TRD) inside raw hard-disk images and writes each out.",
               "quillmoor-scan");
  CommandLine line;
  line.invocation = Invocation(argc, argv);
  // The options write into `line` by reference as app.parse runs, so Scan sees the parsed values.
  DescribeOptions(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end parsing too, with status 0.
    if (error.get_exit_code() == 0) return app.exit(error);
    // Any other parse error is reported as a usage error with status 2.
    return UsageError(error.what());
  }
  return Scan(line);
}
