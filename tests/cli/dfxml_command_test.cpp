// quillmoor-scan --dfxml: the report checked against the schema and against
// the files the run wrote and the files it scanned.
#include "dfxml_schema.h"
#include "image_digest.h"
#include "run_program.h"
#include "scan_buffer.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MakeTrdImage;
using testing::PlaceAt;

constexpr std::size_t T = TrdImageSize;

testing::ProgramResult Scan(const std::vector<std::string>& arguments,
                            const testing::TempDir& work) {
  return testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, arguments, work.path());
}

// The three ways an image can lie in a file: whole inside it, starting before
// its first byte, running past its last.
Bytes TwoDisks() {
  Bytes file(2'000'000, 0xE5);
  PlaceAt(file, 1'000, MakeTrdImage("GAMES", 3));
  PlaceAt(file, 1'300'000, MakeTrdImage("WORK"));
  return file;
}
Bytes CutAtStart() {
  const Bytes disk = MakeTrdImage("CUT", 5);
  return Bytes(disk.begin() + 1'000, disk.end());
}
Bytes CutAtEnd() {
  const Bytes disk = MakeTrdImage("END", 2);
  Bytes file(5'000, 0xE5);
  file.insert(file.end(), disk.begin(), disk.begin() + 400'000);
  return file;
}

// What one fileobject says.
struct FileObject {
  std::string filename;
  std::string filesize;
  std::string sha256;
  std::string source;
  struct ByteRun {
    std::uint64_t fileOffset, imgOffset, length;
  };
  std::vector<ByteRun> runs;
};

struct Report {
  std::string program, version, commandLine;
  std::vector<std::string> sources;
  std::vector<FileObject> objects;
};

struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextDeleter {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};

// The text of every node `path` selects under `node`.
std::vector<std::string> Texts(xmlXPathContext* context, xmlNode* node, const char* path) {
  std::vector<std::string> texts;
  xmlXPathObject* found = xmlXPathNodeEval(node, reinterpret_cast<const xmlChar*>(path), context);
  if (found != nullptr && found->nodesetval != nullptr) {
    for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
      xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
      texts.emplace_back(text == nullptr ? "" : reinterpret_cast<const char*>(text));
      xmlFree(text);
    }
  }
  xmlXPathFreeObject(found);
  return texts;
}

// The text of the one node `path` selects; a failure when there are more or none.
std::string Text(xmlXPathContext* context, xmlNode* node, const char* path) {
  const std::vector<std::string> texts = Texts(context, node, path);
  EXPECT_EQ(texts.size(), 1u) << path;
  return texts.empty() ? std::string() : texts[0];
}

Report ReadReport(const fs::path& path) {
  Report report;
  const std::unique_ptr<xmlDoc, DocDeleter> doc(
      xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET));
  if (!doc) {
    ADD_FAILURE() << "not well-formed XML: " << path;
    return report;
  }
  const std::unique_ptr<xmlXPathContext, ContextDeleter> context(xmlXPathNewContext(doc.get()));
  xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>("d"),
                     reinterpret_cast<const xmlChar*>(
                         "http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML"));
  xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>("q"),
                     reinterpret_cast<const xmlChar*>("urn:x-quillmoor:dfxml:1"));
  xmlXPathContext* c = context.get();
  xmlNode* root = xmlDocGetRootElement(doc.get());
  report.program = Text(c, root, "/d:dfxml/d:creator/d:program");
  report.version = Text(c, root, "/d:dfxml/d:creator/d:version");
  report.commandLine = Text(c, root, "/d:dfxml/d:creator/d:execution_environment/d:command_line");
  report.sources = Texts(c, root, "/d:dfxml/d:source/d:image_filename");

  xmlXPathObject* objects =
      xmlXPathEval(reinterpret_cast<const xmlChar*>("/d:dfxml/d:fileobject"), c);
  for (int i = 0; objects->nodesetval != nullptr && i < objects->nodesetval->nodeNr; ++i) {
    xmlNode* node = objects->nodesetval->nodeTab[i];
    FileObject object;
    object.filename = Text(c, node, "d:filename");
    object.filesize = Text(c, node, "d:filesize");
    object.sha256 = Text(c, node, "d:hashdigest[@type='sha256']");
    object.source = Text(c, node, "q:source");
    const auto fileOffsets = Texts(c, node, "d:byte_runs/d:byte_run/@file_offset");
    const auto imgOffsets = Texts(c, node, "d:byte_runs/d:byte_run/@img_offset");
    const auto lengths = Texts(c, node, "d:byte_runs/d:byte_run/@len");
    EXPECT_TRUE(fileOffsets.size() == imgOffsets.size() && imgOffsets.size() == lengths.size());
    for (std::size_t r = 0; r < std::min({fileOffsets.size(), imgOffsets.size(), lengths.size()});
         ++r) {
      object.runs.push_back(
          {std::stoull(fileOffsets[r]), std::stoull(imgOffsets[r]), std::stoull(lengths[r])});
    }
    report.objects.push_back(object);
  }
  xmlXPathFreeObject(objects);
  return report;
}

Bytes Slice(const Bytes& bytes, std::uint64_t from, std::uint64_t length) {
  EXPECT_LE(from + length, bytes.size());
  if (from + length > bytes.size()) return {};
  return Bytes(bytes.begin() + static_cast<long>(from),
               bytes.begin() + static_cast<long>(from + length));
}

// The image as the run saw it: the source's bytes, zeros where the image lies
// outside the file.
Bytes ImageFromRuns(const Bytes& source, const FileObject& object) {
  Bytes image(std::stoull(object.filesize), 0);
  for (const FileObject::ByteRun& run : object.runs) {
    const Bytes bytes = Slice(source, run.imgOffset, run.length);
    EXPECT_LE(run.fileOffset + bytes.size(), image.size());
    if (run.fileOffset + bytes.size() > image.size()) continue;
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(run.fileOffset));
  }
  return image;
}

TEST(DfxmlCommand, ReportsEveryImageOfEveryFileWithItsPlaceAndDigest) {
  if (const std::string reason = testing::DfxmlSchemaSkipReason(); !reason.empty())
    GTEST_SKIP() << reason;
  testing::TempDir work;
  const std::vector<std::pair<std::string, Bytes>> sources{
      {"hdd.img", TwoDisks()}, {"cut.raw", CutAtStart()}, {"end.raw", CutAtEnd()}};
  for (const auto& [name, bytes] : sources) testing::WriteFileBytes(work / name, bytes);
  const auto result =
      Scan({"--all", "--dfxml", "report.xml", "-o", "out", "hdd.img", "cut.raw", "end.raw"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  testing::ExpectValidDfxml(work.path(), "report.xml");

  const Report report = ReadReport(work / "report.xml");
  EXPECT_EQ(report.program, "quillmoor-scan");
  EXPECT_EQ(report.version, QUILLMOOR_VERSION);
  EXPECT_NE(report.commandLine.find(
                "quillmoor-scan --all --dfxml report.xml -o out hdd.img cut.raw end.raw"),
            std::string::npos)
      << report.commandLine;
  EXPECT_EQ(report.sources, (std::vector<std::string>{"hdd.img", "cut.raw", "end.raw"}));

  ASSERT_EQ(report.objects.size(), 4u);
  const std::vector<std::string> filenames{
      "out/hdd_extract/1_GAMES.trd", "out/hdd_extract/2_WORK.trd", "out/cut_extract/1_CUT.trd",
      "out/end_extract/1_END.trd"};
  // Where each image lay: whole, cut at the start, cut at the end.
  const std::vector<std::vector<FileObject::ByteRun>> runs{
      {{0, 1'000, T}}, {{0, 1'300'000, T}}, {{1'000, 0, T - 1'000}}, {{0, 5'000, 400'000}}};
  for (std::size_t i = 0; i < report.objects.size(); ++i) {
    const FileObject& object = report.objects[i];
    SCOPED_TRACE(object.filename);
    EXPECT_EQ(object.filename, filenames[i]);
    EXPECT_EQ(object.filesize, std::to_string(T));
    ASSERT_EQ(object.runs.size(), 1u);
    EXPECT_EQ(object.runs[0].fileOffset, runs[i][0].fileOffset);
    EXPECT_EQ(object.runs[0].imgOffset, runs[i][0].imgOffset);
    EXPECT_EQ(object.runs[0].length, runs[i][0].length);

    const Bytes written = testing::ReadFileBytes(work / object.filename);
    EXPECT_EQ(std::to_string(written.size()), object.filesize);
    EXPECT_EQ(Sha256Hex(written), object.sha256);
    const auto source = std::find_if(sources.begin(), sources.end(),
                                     [&](const auto& s) { return s.first == object.source; });
    ASSERT_NE(source, sources.end()) << object.source;
    // The runs' bytes in the source are the written file's bytes at their place.
    EXPECT_TRUE(ImageFromRuns(source->second, object) == written);
  }
}

// An SCL archive is an image like any other: its object gives its length,
// where its bytes lay and its digest, and the report still validates.
TEST(DfxmlCommand, AnArchiveIsReportedLikeADisk) {
  if (const std::string reason = testing::DfxmlSchemaSkipReason(); !reason.empty())
    GTEST_SKIP() << reason;
  testing::TempDir work;
  const Bytes archive = testing::MakeSclArchive({{"ONE", 3}, {"TWO", 2}});
  Bytes hdd = TwoDisks();
  PlaceAt(hdd, 700'000, archive);  // between the two disks
  testing::WriteFileBytes(work / "hdd.img", hdd);
  const auto result = Scan({"--dfxml", "report.xml", "-o", "out", "hdd.img"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  testing::ExpectValidDfxml(work.path(), "report.xml");

  const Report report = ReadReport(work / "report.xml");
  ASSERT_EQ(report.objects.size(), 3u);
  const FileObject& object = report.objects[1];
  EXPECT_EQ(object.filename, "out/2_ONE.scl");
  EXPECT_EQ(object.filesize, std::to_string(archive.size()));
  ASSERT_EQ(object.runs.size(), 1u);
  EXPECT_EQ(object.runs[0].fileOffset, 0u);
  EXPECT_EQ(object.runs[0].imgOffset, 700'000u);
  EXPECT_EQ(object.runs[0].length, archive.size());
  const Bytes written = testing::ReadFileBytes(work / object.filename);
  EXPECT_TRUE(written == archive);
  EXPECT_EQ(Sha256Hex(written), object.sha256);
  EXPECT_TRUE(ImageFromRuns(hdd, object) == written);
}

// A dry run, and a run whose images cannot be written, still list every image
// with its place and digest; the file name is empty.
TEST(DfxmlCommand, ListsImagesThatWereNotWritten) {
  if (const std::string reason = testing::DfxmlSchemaSkipReason(); !reason.empty())
    GTEST_SKIP() << reason;
  testing::TempDir work;
  const Bytes hdd = TwoDisks();
  testing::WriteFileBytes(work / "hdd.img", hdd);
  testing::WriteFileBytes(work / "blocked", Bytes(1, 0));  // a file where the folder would go
  const struct {
    std::vector<std::string> arguments;
    int status;
  } runs[] = {{{"-n", "--dfxml", "report.xml", "hdd.img"}, 0},
              {{"-o", "blocked", "--dfxml", "report.xml", "hdd.img"}, 1}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.arguments[0]);
    EXPECT_EQ(Scan(run.arguments, work).status, run.status);
    testing::ExpectValidDfxml(work.path(), "report.xml");
    const Report report = ReadReport(work / "report.xml");
    ASSERT_EQ(report.objects.size(), 2u);
    for (const FileObject& object : report.objects) {
      EXPECT_EQ(object.filename, "");
      EXPECT_EQ(Sha256Hex(ImageFromRuns(hdd, object)), object.sha256);
    }
  }
}

// A source whose length shows only once it is read (standard input through a
// pipe here, a device the same way) still has its images' byte runs: a
// length taken from the file system beforehand would be 0 and clip them all.
TEST(DfxmlCommand, AStreamsImagesHaveTheirByteRunsToo) {
  if (const std::string reason = testing::DfxmlSchemaSkipReason(); !reason.empty())
    GTEST_SKIP() << reason;
  testing::TempDir work;
  const Bytes hdd = TwoDisks();
  testing::WriteFileBytes(work / "hdd.img", hdd);
  testing::ProgramInput input;
  input.stdinFile = work / "hdd.img";
  input.throughPipe = true;
  const auto result = testing::RunProgram(QUILLMOOR_SCAN_PROGRAM,
                                          {"-n", "--dfxml", "report.xml", "-"}, work.path(), input);
  ASSERT_EQ(result.status, 0) << result.errors;
  testing::ExpectValidDfxml(work.path(), "report.xml");
  const Report report = ReadReport(work / "report.xml");
  ASSERT_EQ(report.objects.size(), 2u);
  for (const FileObject& object : report.objects) {
    ASSERT_EQ(object.runs.size(), 1u);
    EXPECT_EQ(object.runs[0].length, T);
    EXPECT_EQ(Sha256Hex(ImageFromRuns(hdd, object)), object.sha256);
  }
}

// A disk kept in every other byte: its run is the stretch of the file it was
// taken from, twice its size, and the report says which bytes of it.
TEST(DfxmlCommand, ImagesOfOtherLayoutsSayHowTheyLie) {
  if (const std::string reason = testing::DfxmlSchemaSkipReason(); !reason.empty())
    GTEST_SKIP() << reason;
  testing::TempDir work;
  const Bytes disk = MakeTrdImage("HALF", 2);
  Bytes dump(3'000'000, 0xFF);
  for (std::size_t i = 0; i < disk.size(); ++i) dump[100'000 + 2 * i] = disk[i];
  testing::WriteFileBytes(work / "dump.img", dump);
  ASSERT_EQ(Scan({"--layout", "even", "--dfxml", "report.xml", "dump.img"}, work).status, 0);
  testing::ExpectValidDfxml(work.path(), "report.xml");
  const Report report = ReadReport(work / "report.xml");
  ASSERT_EQ(report.objects.size(), 1u);
  const FileObject& object = report.objects[0];
  EXPECT_EQ(object.sha256, Sha256Hex(disk));
  ASSERT_EQ(object.runs.size(), 1u);
  EXPECT_EQ(object.runs[0].imgOffset, 100'000u);
  EXPECT_EQ(object.runs[0].length, 2 * disk.size());
  EXPECT_EQ(object.runs[0].fileOffset, 0u);
  const Bytes xml = testing::ReadFileBytes(work / "report.xml");
  EXPECT_NE(std::string(xml.begin(), xml.end()).find("<quillmoor:layout>even</quillmoor:layout>"),
            std::string::npos);
}

// A report that cannot be written fails the call, after every image has been
// written, and leaves no temporary file behind.
TEST(DfxmlCommand, AReportThatCannotBeWrittenFailsButLosesNoImage) {
  for (const char* target : {"missing/report.xml", "folder"}) {
    SCOPED_TRACE(target);
    testing::TempDir work;
    testing::WriteFileBytes(work / "hdd.img", TwoDisks());
    fs::create_directory(work / "folder");
    const auto result = Scan({"--dfxml", target, "hdd.img"}, work);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "1 1000 \"GAMES\" hdd_extract/1_GAMES.trd [consistent]\n"
              "2 1300000 \"WORK\" hdd_extract/2_WORK.trd [consistent]\n"
              "Found files: 2\n");
    EXPECT_EQ(result.errors, "quillmoor-scan: the DFXML report could not be written: " +
                                 std::string(target) + "\n");
    EXPECT_EQ(testing::ReadFileBytes(work / "hdd_extract/1_GAMES.trd"), MakeTrdImage("GAMES", 3));
    EXPECT_EQ(testing::ReadFileBytes(work / "hdd_extract/2_WORK.trd"), MakeTrdImage("WORK"));
    EXPECT_EQ(testing::ListFolder(work.path()),
              (std::vector<std::string>{"folder", "hdd.img", "hdd_extract"}));
    EXPECT_TRUE(fs::is_empty(work / "folder"));
  }
}

// A report name that is one of the files to scan, the slip of forgetting the
// report's name, is refused before anything is read or written.
TEST(DfxmlCommand, AReportNameThatIsAFileToScanIsRefused) {
  testing::TempDir work;
  const Bytes hdd = TwoDisks();
  testing::WriteFileBytes(work / "hdd.img", hdd);
  testing::WriteFileBytes(work / "other.img", Bytes(1'000, 0));
  const auto result = Scan({"--dfxml", "./hdd.img", "other.img", "hdd.img"}, work);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errors.rfind("quillmoor-scan: the DFXML report would replace hdd.img, which "
                                "is to be scanned\n",
                                0),
            0u)
      << result.errors;
  EXPECT_TRUE(testing::ReadFileBytes(work / "hdd.img") == hdd);
  EXPECT_EQ(testing::ListFolder(work.path()), (std::vector<std::string>{"hdd.img", "other.img"}));
}

// File names that are not UTF-8, or hold characters XML cannot carry, still
// make a valid report, with those bytes as \xNN.
TEST(DfxmlCommand, NamesThatAreNotUtf8StayValidXml) {
  if (const std::string reason = testing::DfxmlSchemaSkipReason(); !reason.empty())
    GTEST_SKIP() << reason;
  testing::TempDir work;
  const std::string name = "odd\xff\x01\\.img";
  testing::WriteFileBytes(work / name, TwoDisks());
  ASSERT_EQ(Scan({"-n", "--dfxml", "report.xml", name}, work).status, 0);
  testing::ExpectValidDfxml(work.path(), "report.xml");
  const Report report = ReadReport(work / "report.xml");
  EXPECT_EQ(report.sources, std::vector<std::string>{"odd\\xFF\\x01\\x5C.img"});
  ASSERT_EQ(report.objects.size(), 2u);
  EXPECT_EQ(report.objects[0].source, "odd\\xFF\\x01\\x5C.img");
}

}  // namespace
}  // namespace quillmoor
