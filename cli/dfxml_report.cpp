#include "dfxml_report.h"

#include "byte_layout.h"
#include "report_format.h"

#include <cstdio>
#include <memory>
#include <utility>

#include <libxml/chvalid.h>
#include <libxml/xmlstring.h>
#include <libxml/xmlwriter.h>

namespace quillmoor::cli {
namespace {

constexpr const char* DfxmlNamespace =
    "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML";
constexpr const char* DfxmlVersion = "2.0.0";
constexpr const char* DublinCoreNamespace = "http://purl.org/dc/elements/1.1/";
// What the report carries beyond DFXML's own elements, in a namespace of its
// own as the format allows: the scanned file and label of each image, and why
// an image was not written.
constexpr const char* OwnPrefix = "quillmoor";
constexpr const char* OwnNamespace = "urn:x-quillmoor:dfxml:1";

const xmlChar* X(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

struct WriterDeleter {
  void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
};
struct BufferDeleter {
  void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// The text writer's calls, each failure remembered: the document is only
// taken when every call succeeded.
class Writer {
 public:
  explicit Writer(xmlTextWriter* writer) : writer_(writer) {}
  bool ok() const { return ok_; }

  void Start(const char* name) { Check(xmlTextWriterStartElement(writer_, X(name))); }
  void StartNs(const char* prefix, const char* name, const char* uri) {
    Check(xmlTextWriterStartElementNS(writer_, X(prefix), X(name), X(uri)));
  }
  void End() { Check(xmlTextWriterEndElement(writer_)); }
  void Attribute(const char* name, const std::string& value) {
    Check(xmlTextWriterWriteAttribute(writer_, X(name), X(XmlText(value).c_str())));
  }
  void AttributeNs(const char* prefix, const char* name, const std::string& value) {
    Check(xmlTextWriterWriteAttributeNS(writer_, X(prefix), X(name), nullptr,
                                        X(XmlText(value).c_str())));
  }
  void Element(const char* name, const std::string& text) {
    Check(xmlTextWriterWriteElement(writer_, X(name), X(XmlText(text).c_str())));
  }
  void ElementNs(const char* prefix, const char* name, const std::string& text) {
    Check(xmlTextWriterWriteElementNS(writer_, X(prefix), X(name), nullptr,
                                      X(XmlText(text).c_str())));
  }
  void Check(int result) {
    if (result < 0) ok_ = false;
  }

 private:
  xmlTextWriter* writer_;
  bool ok_ = true;
};

}  // namespace

DfxmlReport::DfxmlReport(std::string program, std::string version, std::string commandLine)
    : program_(std::move(program)),
      version_(std::move(version)),
      commandLine_(std::move(commandLine)) {
}

std::optional<ByteRun> ImageByteRun(std::int64_t fileOffset, std::uint64_t size,
                                    std::uint64_t fileLength) {
  // Signed arithmetic throughout: an image may start before the file does.
  const std::int64_t start = std::max<std::int64_t>(fileOffset, 0);
  const std::int64_t end =
      std::min(fileOffset + static_cast<std::int64_t>(size), static_cast<std::int64_t>(fileLength));
  if (end <= start) return std::nullopt;
  return ByteRun{static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(start - fileOffset),
                 static_cast<std::uint64_t>(end - start)};
}

std::string XmlText(const std::string& bytes) {
  std::string text;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    int length = static_cast<int>(std::min<std::size_t>(bytes.size() - i, 4));
    const int c = xmlGetUTF8Char(data + i, &length);
    if (c >= 0 && xmlIsCharQ(c) && (c != '\\')) {
      text.append(bytes, i, static_cast<std::size_t>(length));
      i += static_cast<std::size_t>(length);
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", data[i]);
    text += escaped;
    ++i;
  }
  return text;
}

std::optional<std::string> DfxmlReport::Document(const RunReport& report) const {
  const std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
  if (!buffer) return std::nullopt;
  const std::unique_ptr<xmlTextWriter, WriterDeleter> handle(
      xmlNewTextWriterMemory(buffer.get(), 0));
  if (!handle) return std::nullopt;
  xmlTextWriterSetIndent(handle.get(), 1);
  xmlTextWriterSetIndentString(handle.get(), X("  "));
  Writer w(handle.get());

  w.Check(xmlTextWriterStartDocument(handle.get(), "1.0", "UTF-8", nullptr));
  w.StartNs(nullptr, "dfxml", DfxmlNamespace);
  w.Attribute("version", DfxmlVersion);
  w.Check(xmlTextWriterWriteAttributeNS(handle.get(), X("xmlns"), X(OwnPrefix), nullptr,
                                        X(OwnNamespace)));

  w.Start("metadata");
  w.StartNs("dc", "type", DublinCoreNamespace);
  w.Check(xmlTextWriterWriteString(handle.get(), X("Carve Report")));
  w.End();
  w.End();

  w.Start("creator");
  w.Element("program", program_);
  w.Element("version", version_);
  w.Start("execution_environment");
  w.Element("command_line", commandLine_);
  w.End();
  w.End();

  w.Start("source");
  for (const RunReport::Source& source : report.Sources()) {
    w.Element("image_filename", source.path);
  }
  w.End();

  for (const RunReport::Entry& entry : report.Entries()) {
    const FoundImage& image = entry.image;
    const RunReport::Source& source = report.Sources().at(entry.source);
    // An archive's length, or what the file stores of it.
    const std::uint64_t size =
        image.kind == ImageKind::Scl ? image.length : image.geometry.ImageSize();
    w.Start("fileobject");
    if (!image.container.empty()) {
      // A member of an archive: named by its chain of names. Its bytes lie
      // unpacked nowhere in the scanned file: its byte runs are its
      // archive's, where the member lies packed, each marked as the
      // archive's. One found through a file system inside a member adds the
      // file's path.
      w.Element("filename", MemberPath(image) + (image.origin ? ":" + image.origin->path : ""));
      w.Element("filesize", std::to_string(size));
      if (!image.containerRuns.empty()) {
        w.Start("byte_runs");
        for (const Fragment& fragment : image.containerRuns) {
          w.Start("byte_run");
          if (fragment.sparse) {
            w.Attribute("fill", "0");
          } else {
            w.Attribute("img_offset", std::to_string(fragment.imageOffset));
          }
          w.Attribute("len", std::to_string(fragment.length));
          w.AttributeNs(OwnPrefix, "of", "archive");
          w.End();
        }
        w.End();
      }
    } else if (image.origin) {
      // A disk stored as a file is described as file-system walkers describe
      // files: its name, its length and allocation as stored, and where each
      // fragment lies. The digest is of the image as written.
      const FileOrigin& origin = *image.origin;
      w.Element("filename", origin.path);
      w.Element("filesize", std::to_string(origin.storedLength));
      w.Element("alloc", origin.deleted ? "0" : "1");
      w.Start("byte_runs");
      for (const Fragment& fragment : origin.fragments) {
        w.Start("byte_run");
        w.Attribute("file_offset", std::to_string(fragment.fileOffset));
        if (fragment.sparse) {
          w.Attribute("fill", "0");
        } else {
          w.Attribute("img_offset", std::to_string(fragment.imageOffset));
        }
        w.Attribute("len", std::to_string(fragment.length));
        w.End();
      }
      w.End();
    } else {
      w.Element("filename", image.written ? image.outputPath : "");
      w.Element("filesize", std::to_string(size));
      w.Start("byte_runs");
      // An image of another layout lies in every other byte, or in swapped
      // pairs: its run is the stretch of the file it was taken from (from the
      // image byte file_offset on), and its layout says how.
      const std::uint64_t spread = FileBytesPerStreamByte(image.layout);
      if (const auto run = ImageByteRun(image.fileOffset, spread * size, source.length)) {
        w.Start("byte_run");
        w.Attribute("file_offset", std::to_string(run->imageOffset / spread));
        w.Attribute("img_offset", std::to_string(run->fileOffset));
        w.Attribute("len", std::to_string(run->length));
        w.End();
      }
      w.End();
    }
    w.Start("hashdigest");
    w.Attribute("type", "sha256");
    w.Check(xmlTextWriterWriteString(handle.get(), X(image.sha256.c_str())));
    w.End();
    w.ElementNs(OwnPrefix, "source", source.path);
    w.ElementNs(OwnPrefix, "number", std::to_string(image.number));
    w.ElementNs(OwnPrefix, "label", image.label);
    if (image.layout != Layout::Plain) {
      w.ElementNs(OwnPrefix, "layout", std::string(LayoutName(image.layout)));
    }
    if (image.kind == ImageKind::Scl) {
      w.ElementNs(OwnPrefix, "kind", ImageKindName(image.kind));
      if (!image.unpackedPath.empty()) w.ElementNs(OwnPrefix, "unpacked", image.unpackedPath);
    }
    if (image.origin || !image.container.empty()) {
      w.ElementNs(OwnPrefix, "output", image.written ? image.outputPath : "");
    }
    if (image.origin) {
      w.ElementNs(OwnPrefix, "volume", image.origin->volume);
      if (image.origin->reassembled) w.ElementNs(OwnPrefix, "reassembled", "1");
    }
    if (!image.container.empty() && image.fileOffset != 0) {
      w.ElementNs(OwnPrefix, "offset_in_member", std::to_string(image.fileOffset));
    }
    if (!image.notWritten.empty()) w.ElementNs(OwnPrefix, "not_written", image.notWritten);
    w.End();
  }

  w.End();  // dfxml
  w.Check(xmlTextWriterEndDocument(handle.get()));
  if (!w.ok()) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace quillmoor::cli
