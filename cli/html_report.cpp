/*
 * Builds the HTML report page as one string from a RunReport. Document writes the head, with the
 * inline style sheet and a policy that forbids fetching and scripts. It then adds Summary's totals
 * and source list, then Cards for the images not judged doubtful, under one section per source.
 * When any image is doubtful, Cards runs again for those, inside a collapsed details element.
 * Screens and BASIC listings reach a card only through AddContents, keyed by source index and
 * image number, so they must be added before Document runs. Text that comes from sources goes
 * through HtmlText; fixed labels are inserted as they are.
 */
#include "html_report.h"

#include "disk_card.h"
#include "html_text.h"
#include "verdict_format.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace quillmoor::cli {
namespace {

// One style sheet in the page itself. Thumbnails are drawn at half size and
// a chosen one (the :target) at twice its size, its pixels kept square.
constexpr const char* Style = R"css(
html { background: #f6f3ea; color: #1d1d1b; }
body { font: 15px/1.45 "DejaVu Sans", sans-serif; margin: 24px auto; max-width: 60em; padding: 0 16px; }
h1 { font-size: 1.6em; margin: 0 0 4px; }
h2 { font-size: 1.3em; margin: 28px 0 8px; border-bottom: 2px solid #b9b09a; }
h3 { font-size: 1.15em; margin: 0 0 8px; }
h4 { font-size: 1em; margin: 14px 0 6px; }
.made { color: #55524a; margin: 0 0 16px; }
.number { display: inline-block; min-width: 2em; padding: 0 6px; margin-right: 6px;
  background: #2f3e57; color: #fff; border-radius: 4px; text-align: center; }
.none { color: #6b675d; font-style: italic; }
article.disk { background: #fff; border: 1px solid #d4ccb8; border-radius: 6px;
  padding: 14px 18px; margin: 14px 0; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 2px 14px; margin: 0; }
dt { font-weight: bold; color: #3d3a33; }
dd { margin: 0; overflow-wrap: anywhere; }
ul.reasons { margin: 2px 0 0; padding-left: 1.3em; }
.verdict { font-weight: bold; }
.verdict.consistent { color: #1e6b2a; }
.verdict.plausible { color: #8a5a00; }
.verdict.doubtful { color: #a4262c; }
table { border-collapse: collapse; margin: 4px 0; }
th, td { border: 1px solid #d4ccb8; padding: 2px 8px; text-align: right; }
thead th { background: #ece7da; }
tbody th { text-align: left; font-weight: normal; }
table.summary th { text-align: left; }
code, pre { font-family: "DejaVu Sans Mono", monospace; }
pre { background: #f2efe6; padding: 8px 10px; margin: 4px 0; white-space: pre-wrap;
  overflow-wrap: anywhere; }
mark { background: #ffe28a; }
figure { margin: 0; }
.screens { display: flex; flex-wrap: wrap; gap: 12px; }
.screen img { width: 128px; height: 96px; image-rendering: pixelated; border: 1px solid #888;
  display: block; }
.screen:target img { width: 512px; height: 384px; }
.screen figcaption { font-size: 0.85em; }
.screen .smaller { display: none; }
.screen:target .smaller { display: inline; }
a:focus { outline: 3px solid #2f6fd6; outline-offset: 2px; }
details > summary { cursor: pointer; }
@media print {
  html { background: #fff; }
  article.disk { break-inside: avoid; border-color: #999; }
  .screen img { width: 256px; height: 192px; }
}
)css";

// One source gives its path as the title; any other count gives the count, so three sources read
// "3 files" and none reads "0 files". The caller escapes the result.
std::string PageTitle(const RunReport& run) {
  if (run.Sources().size() == 1) return run.Sources().front().path;
  return std::to_string(run.Sources().size()) + " files";
}

// `name` is inserted unescaped, so it must be a fixed label; `count` is formatted by
// WithThousands.
std::string SummaryRow(const char* name, std::size_t count) {
  return "<tr><th scope=\"row\">" + std::string(name) + "</th><td>" +
         WithThousands(static_cast<std::int64_t>(count)) + "</td></tr>\n";
}

// Totals come from the run for the dry-run flag given, and the written row reads "To be written"
// in a dry run. Each source is listed with its length, or as not opened, and its path is escaped
// because it holds whatever bytes the user named.
std::string Summary(const RunReport& run, bool dryRun) {
  const RunReport::Summary totals = run.Totals(dryRun);
  std::string html =
      "<section aria-labelledby=\"summary\">\n<h2 id=\"summary\">Summary</h2>\n"
      "<table class=\"summary\">\n<tbody>\n";
  html += SummaryRow("Files scanned", static_cast<std::size_t>(totals.filesScanned));
  html += SummaryRow("Disks found", static_cast<std::size_t>(totals.disksFound));
  html +=
      SummaryRow(dryRun ? "To be written" : "Written", static_cast<std::size_t>(totals.written));
  html += SummaryRow("Held back", static_cast<std::size_t>(totals.heldBack));
  html += SummaryRow("Unreadable areas", totals.unreadableAreas);
  html += "</tbody>\n</table>\n<ul class=\"sources\">\n";
  for (const RunReport::Source& source : run.Sources()) {
    html += "<li><code>" + HtmlText(source.path) + "</code>: " +
            (source.opened ? WithThousands(static_cast<std::int64_t>(source.length)) + " bytes"
                           : std::string("could not be opened")) +
            "</li>\n";
  }
  return html + "</ul>\n</section>\n";
}

// "d1-17": the card of image 17 of the first source. Built by appending: GCC
// 12 warns falsely on a one-character literal + std::string at -O2.
std::string CardId(std::size_t source, int number) {
  std::string id = "d";
  id.append(std::to_string(source + 1)).append("-").append(std::to_string(number));
  return id;
}

// Only the doubtful verdict sends an image to the collapsed section; consistent and plausible
// images are cards of their source's section.
bool IsDoubtful(const FoundImage& image) {
  return image.verdict == Verdict::Doubtful;
}

}  // namespace

// Both paths are made absolute and have symbolic links resolved as far as they exist, so a page
// and an image reached through different spellings of one folder still link. For folder /work/out
// and target /work/out/hdd_extract/1_GAME.trd the link is hdd_extract/1_GAME.trd. When
// lexically_relative finds no relative path it returns an empty one, and the absolute target is
// used instead. generic_string writes '/' separators.
std::string RelativeLink(const std::filesystem::path& folder, const std::string& target) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path from = fs::weakly_canonical(fs::absolute(folder, error), error);
  const fs::path to = fs::weakly_canonical(fs::absolute(target, error), error);
  const fs::path relative = to.lexically_relative(from);
  return relative.empty() ? to.string() : relative.generic_string();
}

HtmlReport::HtmlReport(std::string program, std::string version, bool dryRun)
    : program_(std::move(program)), version_(std::move(version)), dryRun_(dryRun) {
}

// A second call for the same source and number replaces the contents stored before.
void HtmlReport::AddContents(std::size_t source, int number, DiskContents contents) {
  contents_[{source, number}] = std::move(contents);
}

// The cards of every source in number order: the disks under a heading
// for each source, or the doubtful images as one list (each card names its
// source).
std::string HtmlReport::Cards(const RunReport& run, const std::filesystem::path& pageFolder,
                              bool doubtful) const {
  // Sorting indices keeps the entries in place, and stable_sort leaves entries with the same
  // source and number in the order they were added. Each source then walks the whole order and
  // keeps only its own entries of the wanted kind.
  const std::vector<RunReport::Entry>& entries = run.Entries();
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::pair(entries[a].source, entries[a].image.number) <
           std::pair(entries[b].source, entries[b].image.number);
  });
  std::string html;
  for (std::size_t source = 0; source < run.Sources().size(); ++source) {
    const std::string& path = run.Sources()[source].path;
    std::string cards;
    for (const std::size_t i : order) {
      const RunReport::Entry& entry = entries[i];
      if (entry.source != source || IsDoubtful(entry.image) != doubtful) continue;
      CardContext context;
      context.sourcePath = path;
      context.id = CardId(source, entry.image.number);
      // An image not marked written gets a card without a link.
      if (entry.image.written) context.fileLink = RelativeLink(pageFolder, entry.image.outputPath);
      context.dryRun = dryRun_;
      const auto contents = contents_.find({source, entry.image.number});
      // The card reads the stored contents through a pointer into contents_ rather than a copy.
      if (contents != contents_.end()) context.contents = &contents->second;
      cards += DiskCard(entry.image, context);
    }
    // Doubtful cards are joined without per-source headings, as one list across every source.
    if (doubtful) {
      html += cards;
      continue;
    }
    const std::string id = "file-" + std::to_string(source + 1);
    html += "<section aria-labelledby=\"" + id + "\">\n<h2 id=\"" + id + "\">Disks in <code>" +
            HtmlText(path) + "</code></h2>\n";
    // A source whose only images are doubtful still says here that no disks were found.
    html += cards.empty() ? "<p class=\"none\">No disks found.</p>\n" : cards;
    html += "</section>\n";
  }
  return html;
}

std::string HtmlReport::Document(const RunReport& run,
                                 const std::filesystem::path& pageFolder) const {
  // The title is escaped once and used in both the title element and the page heading.
  const std::string title = "TR-DOS disks in " + HtmlText(PageTitle(run));
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      // Nothing may be fetched, and no script run, whatever a name holds.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "img-src data:; style-src 'unsafe-inline'\">\n"
      "<title>" +
      title + "</title>\n<style>" + Style + "</style>\n</head>\n<body>\n<header>\n<h1>" + title +
      "</h1>\n<p class=\"made\">Made by " + HtmlText(program_) + " " + HtmlText(version_) +
      (dryRun_ ? "; a dry run: nothing was written" : "") + ".</p>\n</header>\n<main>\n";
  html += Summary(run, dryRun_);
  html += Cards(run, pageFolder, false);
  // The count covers every entry, so the section and its number appear only when at least one
  // image is doubtful.
  int doubtful = 0;
  for (const RunReport::Entry& entry : run.Entries()) doubtful += IsDoubtful(entry.image) ? 1 : 0;
  if (doubtful > 0) {
    // Collapsed: chance matches in other data, of interest to few readers.
    // The heading stands outside the disclosure button, so that it is
    // reached as a heading.
    const std::string count = WithThousands(doubtful);
    html +=
        "<section class=\"doubtful\" aria-labelledby=\"doubtful\">\n<h2 id=\"doubtful\">"
        "Doubtful images (" +
        count +
        ")</h2>\n<details>\n<summary>Show them: most likely patterns found by chance in other "
        "data</summary>\n" +
        Cards(run, pageFolder, true) + "</details>\n</section>\n";
  }
  return html + "</main>\n</body>\n</html>\n";
}

}  // namespace quillmoor::cli
