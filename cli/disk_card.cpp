/*
 * Builds one disk's HTML card from a FoundImage and its CardContext. DiskCard stacks a heading, a
 * definition list whose rows the helpers below make, then screens and BASIC listings when contents
 * are given, and always a catalogue section. Text taken from the image or the scanned path goes
 * through HtmlText, while catalogue names are first made printable and then HtmlEscaped. The
 * heading's id, context.id followed by "-h", is the id that the article's aria-labelledby names,
 * so the two must change together.
 */
#include "disk_card.h"

#include "catalogue_format.h"
#include "html_text.h"
#include "report_format.h"
#include "verdict_format.h"

#include <string_view>

namespace quillmoor::cli {
namespace {

// Adapts unsigned byte counts to WithThousands, which takes a signed number.
std::string Thousands(std::uint64_t n) {
  return WithThousands(static_cast<std::int64_t>(n));
}

// The term is inserted as it stands and every caller passes fixed text; `html` must already be
// escaped by the caller.
std::string Row(std::string_view term, const std::string& html) {
  return "<dt>" + std::string(term) + "</dt><dd>" + html + "</dd>\n";
}

std::string Heading(const FoundImage& image, const CardContext& context) {
  // An empty label shows a styled placeholder, so the heading never holds only its number.
  const std::string label =
      image.label.empty() ? "<span class=\"none\">no label</span>" : HtmlText(image.label);
  return "<h3 id=\"" + context.id + "-h\"><span class=\"number\">" + std::to_string(image.number) +
         "</span> " + label + "</h3>\n";
}

std::string WhereFound(const FoundImage& image, const CardContext& context) {
  std::string html =
      "byte " + Thousands(static_cast<std::uint64_t>(std::max<std::int64_t>(image.fileOffset, 0))) +
      " of " + HtmlText(context.sourcePath);
  // A negative offset replaces the whole text: for -512 it reads "before the start of FILE (offset
  // -512)". The clamp above keeps that case from being cast to a huge unsigned byte number.
  if (image.fileOffset < 0) {
    html = "before the start of " + HtmlText(context.sourcePath) + " (offset " +
           std::to_string(image.fileOffset) + ")";
  }
  // Any layout other than Plain appends its name, saying how the image's bytes were spread in the
  // file.
  if (image.layout != Layout::Plain) {
    html += " (" + HtmlText(std::string(LayoutName(image.layout))) + " bytes)";
  }
  // The text report's words for a disk stored as a file, without their
  // leading space.
  if (image.origin) html += "; " + HtmlText(OriginText(image).substr(1));
  // A member of an archive or of a compressed dump, named as the text report
  // names it.
  if (!image.container.empty()) html += "; member " + HtmlText(MemberPath(image));
  return html;
}

// The verdict's name serves both as the second CSS class and as the visible word; the reasons
// follow as an escaped list only when there are any.
std::string VerdictHtml(const FoundImage& image) {
  std::string html = "<span class=\"verdict " + std::string(VerdictName(image.verdict)) + "\">" +
                     std::string(VerdictName(image.verdict)) + "</span>";
  if (image.reasons.empty()) return html;
  html += "<ul class=\"reasons\">";
  for (const std::string& reason : image.reasons) html += "<li>" + HtmlText(reason) + "</li>";
  return html + "</ul>";
}

std::string SizeHtml(const FoundImage& image) {
  // An SCL archive is sized by its file count, any other image by its tracks and sides; both begin
  // with image.length grouped in thousands.
  if (image.kind == ImageKind::Scl) {
    const std::size_t files = image.files.size();
    return Thousands(image.length) + " bytes, an SCL archive of " + std::to_string(files) +
           (files == 1 ? " file" : " files");
  }
  const DiskGeometry& geometry = image.geometry;
  return Thousands(image.length) + " bytes, " + std::to_string(geometry.tracks) + " tracks, " +
         std::to_string(geometry.sides) + (geometry.sides == 1 ? " side" : " sides");
}

std::string WrittenHtml(const FoundImage& image, const CardContext& context) {
  // A link needs both a written file and a path relative to the page. Otherwise the text explains
  // why there is none, checked in order: the recorded notWritten reason, then a dry run, then a
  // generic failure.
  if (image.written && !context.fileLink.empty()) {
    // The path goes through UrlPath and then HtmlText before it is placed in the attribute.
    return "<a href=\"" + HtmlText(UrlPath(context.fileLink)) + "\">" + HtmlText(image.outputPath) +
           "</a>";
  }
  if (!image.notWritten.empty()) return "none: not written, " + HtmlText(image.notWritten);
  if (context.dryRun) return "none: a dry run writes nothing";
  return "none: it could not be written";
}

std::string Screens(const FoundImage& image, const CardContext& context) {
  // With no contents or no screens the whole section, heading included, is left out.
  if (context.contents == nullptr || context.contents->screens.empty()) return {};
  std::string html = "<h4>Screens</h4>\n<div class=\"screens\">\n";
  for (const ScreenPicture& screen : context.contents->screens) {
    // Ids count catalogue entries from one: the screen of entry 0 on card "d1-17" gets the id
    // "d1-17-s1", which its self-link and the "smaller" link back to the card both use.
    const std::string id = context.id + "-s" + std::to_string(screen.entry + 1);
    // files.at throws std::out_of_range if a screen's entry is not a position in the image's
    // catalogue.
    const std::string title = HtmlEscaped(EntryTitle(image.files.at(screen.entry)));
    // The picture links to itself: chosen, it is the page's :target and the
    // style sheet shows it at twice its size, no script needed.
    html += "<figure class=\"screen\" id=\"" + id + "\"><a href=\"#" + id +
            "\" title=\"Show at twice its size\"><img src=\"data:image/png;base64," +
            Base64(screen.png) + "\" width=\"256\" height=\"192\" alt=\"" + title +
            "\"></a><figcaption>" + title + " <a class=\"smaller\" href=\"#" + context.id +
            "\">smaller</a></figcaption></figure>\n";
  }
  return html + "</div>\n";
}

std::string Catalogue(const FoundImage& image) {
  // The catalogue section is always present; an empty catalogue gets a sentence in place of the
  // table.
  if (image.files.empty()) return "<h4>Catalogue</h4>\n<p>No files.</p>\n";
  std::string html =
      "<h4>Catalogue</h4>\n<table class=\"catalogue\">\n<thead><tr>"
      "<th scope=\"col\">Name</th><th scope=\"col\">Type</th><th scope=\"col\">Start</th>"
      "<th scope=\"col\">Length</th><th scope=\"col\">Sectors</th><th scope=\"col\">Track</th>"
      "<th scope=\"col\">Sector</th><th scope=\"col\">Deleted</th></tr></thead>\n<tbody>\n";
  for (const CatalogueEntry& entry : image.files) {
    // The columns follow CatalogueEntryLine's order. Names are made printable first and then
    // HTML-escaped, because the printable bytes that pass through may include < or &.
    html += "<tr><th scope=\"row\"><code>" +
            HtmlEscaped(PrintableBytes(entry.name.data(), entry.name.size())) + "</code></th><td>" +
            HtmlEscaped(PrintableBytes(&entry.type, 1)) + "</td><td>" +
            std::to_string(entry.start) + "</td><td>" + std::to_string(entry.length) + "</td><td>" +
            std::to_string(entry.sectors) + "</td><td>" + std::to_string(entry.firstTrack) +
            "</td><td>" + std::to_string(entry.firstSector) + "</td><td>" +
            (entry.Deleted() ? "deleted" : "") + "</td></tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

std::string Program(const FoundImage& image, const BasicProgram& program) {
  std::string html = "<figure class=\"basic\"><figcaption><code>" +
                     HtmlEscaped(EntryTitle(image.files.at(program.entry))) + "</code>";
  // The caption names the program's file and adds the autostart line only when one is known.
  if (program.autostartLine) {
    html += ", runs from line " + std::to_string(*program.autostartLine);
  }
  html += "</figcaption><pre>";
  for (const BasicLine& line : program.listing.lines) {
    // Numbers right-aligned in four columns, as the Spectrum lists them.
    const std::string number = std::to_string(line.number);
    // Numbers shorter than four digits are padded: 10 becomes "  10", while 12345 gets no padding,
    // and the guard keeps the unsigned subtraction from wrapping.
    const std::string text = std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + number +
                             " " + HtmlEscaped(line.text);
    // The autostart line is wrapped in <mark> and followed by an arrow and the word autostart.
    if (line.autostart) {
      html.append("<mark>").append(text).append("</mark>  \u2190 autostart\n");
    } else {
      html.append(text).append("\n");
    }
  }
  // The three notes are independent of each other: an empty listing, `more` adding an ellipsis,
  // and `cutShort` adding a note that the program is cut short.
  if (program.listing.lines.empty()) html += "(no lines)\n";
  if (program.listing.more) html += "...\n";
  if (program.listing.cutShort) html += "(the program is cut short here)\n";
  return html + "</pre></figure>\n";
}

std::string Programs(const FoundImage& image, const CardContext& context) {
  // As with Screens, the section is left out entirely without contents or without programs.
  if (context.contents == nullptr || context.contents->programs.empty()) return {};
  std::string html = "<h4>BASIC</h4>\n";
  for (const BasicProgram& program : context.contents->programs) html += Program(image, program);
  return html;
}

}  // namespace

std::string DiskCard(const FoundImage& image, const CardContext& context) {
  std::string html = "<article class=\"disk\" id=\"" + context.id + "\" aria-labelledby=\"" +
                     context.id + "-h\">\n" + Heading(image, context) + "<dl>\n";
  html += Row("Found at", WhereFound(image, context));
  html += Row("Verdict", VerdictHtml(image));
  html += Row("Size", SizeHtml(image));
  html += Row("File written", WrittenHtml(image, context));
  if (!image.sha256.empty()) html += Row("SHA-256", "<code>" + image.sha256 + "</code>");
  // No Unreadable row appears when every sector could be read.
  if (image.unreadableSectors > 0) {
    html +=
        Row("Unreadable", std::to_string(image.unreadableSectors) + " sectors, written as zeros");
  }
  // After the list come screens and BASIC, present only when contents were given, and the
  // catalogue, which is always present.
  html += "</dl>\n" + Screens(image, context) + Programs(image, context) + Catalogue(image);
  return html + "</article>\n";
}

}  // namespace quillmoor::cli
