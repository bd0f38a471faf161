/*
 * Test helpers that read back what the scanner writes and build disks for it to read. ReadHtmlPage
 * parses a report page with libxml2 and gathers its language, title, script count, article cards,
 * images, links and body text into an HtmlPage. DataUrlBytes and PercentDecoded take apart image
 * sources, and DecodedPngRgb turns PNG bytes into RGB pixels with libpng's simplified API. The
 * document and XPath context sit in unique_ptrs with custom deleters, so both are freed on every
 * return path. MakeDiskWithScreen fills in a TRD image's catalogue and data sectors by hand.
 */
#include "html_page.h"

#include "trd_recogniser.h"

#include <algorithm>
#include <memory>

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>
#include <png.h>

namespace quillmoor::testing {
namespace {

// Lets a unique_ptr own a parsed document and free it with libxml2's own call instead of delete.
struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextDeleter {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};

const xmlChar* X(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

// A node with no content yields an empty string rather than a null pointer in a std::string.
std::string Content(xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string content = text == nullptr ? "" : reinterpret_cast<const char*>(text);
  xmlFree(text);
  return content;
}

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, X(name));
  std::string text = value == nullptr ? "" : reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

// Every node `path` selects under `node`.
std::vector<xmlNode*> Select(xmlXPathContext* context, xmlNode* node, const char* path) {
  std::vector<xmlNode*> nodes;
  // The path is evaluated relative to `node`, so "h3" finds only that node's children.
  xmlXPathObject* found = xmlXPathNodeEval(node, X(path), context);
  if (found != nullptr && found->nodesetval != nullptr) {
    nodes.assign(found->nodesetval->nodeTab,
                 found->nodesetval->nodeTab + found->nodesetval->nodeNr);
  }
  xmlXPathFreeObject(found);
  return nodes;
}

// Keeps only the low 16 bits: 6912 (0x1B00) is stored as 0x00 then 0x1B.
void PutLittleEndian(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

HtmlPage ReadHtmlPage(const std::filesystem::path& path) {
  HtmlPage page;
  const std::unique_ptr<xmlDoc, DocDeleter> doc(htmlReadFile(
      path.c_str(), "UTF-8", HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
  // A file that does not parse leaves `parsed` false and every other field empty.
  if (!doc) return page;
  page.parsed = true;
  const std::unique_ptr<xmlXPathContext, ContextDeleter> context(xmlXPathNewContext(doc.get()));
  xmlXPathContext* c = context.get();
  xmlNode* root = xmlDocGetRootElement(doc.get());
  page.lang = Attribute(root, "lang");
  // The loop overwrites, so with several titles the last one wins; the h3 and body loops below do
  // the same.
  for (xmlNode* title : Select(c, root, "//title")) page.title = Content(title);
  page.scripts = static_cast<int>(Select(c, root, "//script").size());
  for (xmlNode* card : Select(c, root, "//article")) {
    HtmlPage::Card entry;
    entry.id = Attribute(card, "id");
    for (xmlNode* heading : Select(c, card, "h3")) entry.heading = Content(heading);
    // Any <details> ancestor at any depth marks the card doubtful.
    entry.doubtful = !Select(c, card, "ancestor::details").empty();
    page.cards.push_back(entry);
  }
  for (xmlNode* img : Select(c, root, "//img")) {
    page.pictures.push_back({Attribute(img, "src"), Attribute(img, "alt")});
  }
  for (xmlNode* a : Select(c, root, "//a[@href]")) page.links.push_back(Attribute(a, "href"));
  for (xmlNode* body : Select(c, root, "//body")) page.text = Content(body);
  return page;
}

Bytes DataUrlBytes(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  // rfind at position 0 only checks whether the URL starts with the prefix.
  if (url.rfind(prefix, 0) != 0) return {};
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes bytes;
  std::uint32_t group = 0;
  int bits = 0;
  // Decoding stops at the first '=' padding; any character outside the alphabet, whitespace
  // included, returns empty.
  for (std::size_t i = prefix.size(); i < url.size() && url[i] != '='; ++i) {
    const std::size_t value = digits.find(url[i]);
    if (value == std::string::npos) return {};
    // Six bits go in per digit and a byte comes out once eight are held: for "TWFu", T=19 and W=22
    // give 1238 in 12 bits, and 1238 >> 4 is 77, 'M'. Bits shifted out of the top of the group are
    // never needed again.
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits & 0xFF));
    }
  }
  return bytes;
}

std::string PercentDecoded(const std::string& url) {
  std::string text;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // An escape needs both hex digits present, so "%41" becomes 'A' while a '%' near the end is
    // copied as it stands.
    if (url[i] == '%' && i + 2 < url.size()) {
      text += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      text += url[i];
    }
  }
  return text;
}

Bytes DecodedPngRgb(const Bytes& png, PngSize& size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // The size is cleared first, so every failure leaves 0 x 0.
  size = {};
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // The format is set after the header is read, so finish_read converts whatever the file holds to
  // 8-bit RGB, three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  Bytes rgb(PNG_IMAGE_SIZE(image));
  // A row stride of 0 packs the rows with no padding, which matches the buffer size computed
  // above.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  size = {image.width, image.height};
  return rgb;
}

PngSize DecodedPngSize(const Bytes& png) {
  PngSize size;
  DecodedPngRgb(png, size);
  return size;
}

Bytes MakeDiskWithScreen(const std::string& label, const std::string& screenName) {
  // 6912 bytes fill exactly 27 sectors of 256 bytes.
  constexpr int ScreenSectors = 27;
  constexpr int FirstFileSector = 16;  // track 1, sector 0
  Bytes disk = MakeTrdImage(label, 2);
  std::uint8_t* screen = disk.data();
  // The name is padded with spaces and cut at eight characters.
  std::fill_n(screen, 8, ' ');
  std::copy_n(screenName.begin(), std::min<std::size_t>(screenName.size(), 8), screen);
  screen[EntryTypeOffset] = 'C';
  PutLittleEndian(screen + EntryStartOffset, 16'384);
  PutLittleEndian(screen + EntryLengthOffset, 6'912);
  PlaceFile(disk, 0, FirstFileSector, ScreenSectors);
  // Stripes: every other pixel row set, each character row's attribute its
  // own ink and paper.
  std::uint8_t* pixels = disk.data() + FirstFileSector * 256;
  // The bytes alternate between 0xF0 and 0x0F every 256: bytes 0 to 255 are 0xF0, 256 to 511 are
  // 0x0F.
  for (int i = 0; i < 6'144; ++i) pixels[i] = (i / 256) % 2 == 0 ? 0xF0 : 0x0F;
  // Every run of 32 attribute bytes takes its row number: byte 40 gets 1 and the last row gets 23.
  for (int i = 0; i < 768; ++i) pixels[6'144 + i] = static_cast<std::uint8_t>((i / 32) % 64);

  // boot: 10 PRINT "HI" / 20 PRINT "BYE", saved with LINE 20.
  // clang-format off
  const Bytes program{0x00, 10, 6, 0, 0xF5, '"', 'H', 'I', '"', 0x0D,
                      0x00, 20, 7, 0, 0xF5, '"', 'B', 'Y', 'E', '"', 0x0D};
  // clang-format on
  std::uint8_t* boot = disk.data() + CatalogueEntrySize;
  // One copy writes the name padded to eight characters, followed by the letter B.
  std::copy_n("boot    B", 9, boot);
  const int length = static_cast<int>(program.size());
  PutLittleEndian(boot + EntryStartOffset, length);
  PutLittleEndian(boot + EntryLengthOffset, length);
  // The boot file starts right after the screen, at sector 16 + 27 = 43.
  const int bootSector = FirstFileSector + ScreenSectors;
  PlaceFile(disk, 1, bootSector, 1);
  std::uint8_t* code = disk.data() + bootSector * 256;
  std::copy(program.begin(), program.end(), code);
  const Bytes autostart{0x80, 0xAA, 20, 0};
  // These four bytes go right after the program's 21 bytes, outside the length stored in the
  // catalogue.
  std::copy(autostart.begin(), autostart.end(), code + length);

  const int firstFree = bootSector + 1;
  // The first free sector is 44, which is track 2, sector 12; 2560 - 44 = 2516 sectors are left
  // free.
  disk[FirstFreeSectorOffset] = static_cast<std::uint8_t>(firstFree % 16);
  disk[FirstFreeTrackOffset] = static_cast<std::uint8_t>(firstFree / 16);
  SetFreeSectors(disk, 2'560 - firstFree);
  return disk;
}

}  // namespace quillmoor::testing
