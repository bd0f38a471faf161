// The built quillmoor-scan on archives and compressed dumps made at test time
// by the real tools (zip, 7z, tar, gzip, xz, bzip2, zstd, lz4) from corpus
// disks: members taken whole and named by their chain of names, a dump
// inside a compressed file scanned at its own offsets, archives inside
// archives, and archives that are damaged or inflate without end.
#include "dfxml_schema.h"
#include "json_lines.h"
#include "run_program.h"
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Json;
using testing::ProgramResult;
using testing::ReadFileBytes;
using testing::ReadJsonLines;
using testing::TempDir;
using testing::WriteFileBytes;

constexpr std::size_t T = 655'360;

// Why the tools a fixture needs are not all here, or nothing.
std::string MissingTools(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0)
      return tool + " is not installed";
  }
  return {};
}

// Runs a shell command in `dir`; false when it fails.
bool Shell(const fs::path& dir, const std::string& command) {
  const std::string line = "cd '" + dir.string() + "' && (" + command + ") >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

ProgramResult Scan(const std::vector<std::string>& arguments, const TempDir& work) {
  return testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, arguments, work.path());
}

// The first `count` corpus disks, sorted by name, with distinct bytes.
std::vector<Bytes> CorpusDisks(std::size_t count) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(testing::CorpusDir())) {
    if (entry.path().extension() == ".trd") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Bytes> disks;
  for (const fs::path& path : paths) {
    Bytes bytes = ReadFileBytes(path);
    if (bytes.size() != T || std::find(disks.begin(), disks.end(), bytes) != disks.end()) continue;
    disks.push_back(std::move(bytes));
    if (disks.size() == count) break;
  }
  return disks;
}

// "D1.TRD" for the first disk.
std::string DiskName(std::size_t index) {
  std::string name = "D";
  name += std::to_string(index + 1);
  name += ".TRD";
  return name;
}

// Writes D1.TRD ... DN.TRD into `dir`: the corpus disks `disks`, as files.
void WriteDisks(const fs::path& dir, const std::vector<Bytes>& disks) {
  for (std::size_t i = 0; i < disks.size(); ++i) WriteFileBytes(dir / DiskName(i), disks[i]);
}

std::vector<std::string> Names(const Json& container) {
  std::vector<std::string> names;
  for (const Json& item : container.items) names.push_back(item.text);
  return names;
}

std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ArchiveCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(testing::CorpusDir()))
      GTEST_SKIP() << "no corpus at " << testing::CorpusDir();
    disks_ = CorpusDisks(5);
    if (disks_.size() < 5) GTEST_SKIP() << "the corpus holds fewer than five distinct disks";
  }
  std::vector<Bytes> disks_;
};

// Five disks, two stored and three deflated, the last cut short: each written
// whole in member order (the short one completed with zeros), named by its
// member in text and in JSON.
TEST_F(ArchiveCommand, ZipMembersAreWrittenWholeInMemberOrderAndNamed) {
  if (const std::string reason = MissingTools({"zip"}); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  std::vector<Bytes> members = disks_;
  members[4].resize(300'000);
  WriteDisks(work.path(), members);
  ASSERT_TRUE(Shell(work.path(),
                    "zip -q -0 games.zip D1.TRD D2.TRD && zip -q -9 games.zip "
                    "D3.TRD D4.TRD D5.TRD"));
  const ProgramResult json = Scan({"--json", "--all", "-o", "out", "games.zip"}, work);
  ASSERT_EQ(json.status, 0) << json.errors;
  const std::vector<Json> images = ReadJsonLines(json.output);
  ASSERT_EQ(images.size(), 6u) << json.output;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string member = DiskName(i);
    SCOPED_TRACE(member);
    const Json& image = images[i];
    EXPECT_EQ(image["number"].number, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(image["offset"].number, 0);
    EXPECT_EQ(Names(image["container"]), (std::vector<std::string>{"games.zip", member}));
    Bytes expected = disks_[i];
    if (i == 4) std::fill(expected.begin() + 300'000, expected.end(), 0);
    EXPECT_EQ(ReadFileBytes(work / image["output"].text), expected);
  }
  EXPECT_EQ(images[5]["found"].number, 5);

  const ProgramResult text = Scan({"-n", "--all", "games.zip"}, work);
  ASSERT_EQ(text.status, 0) << text.errors;
  const std::vector<std::string> lines = testing::TextLines(text.output);
  ASSERT_EQ(lines.size(), 6u) << text.output;
  for (std::size_t i = 0; i < 5; ++i) {
    std::string start = std::to_string(i + 1);
    start += " 0 ";
    std::string member = " member games.zip:";
    member += DiskName(i);
    member += ' ';
    EXPECT_EQ(lines[i].rfind(start, 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(member), std::string::npos) << lines[i];
  }
  EXPECT_EQ(lines[5], "Found files: 5");
  // Two members at offset 0 are not inside one another.
  EXPECT_EQ(text.output.find("inside image"), std::string::npos) << text.output;
}

// Each archive format and compression, made by its own tool: the disks come
// back byte for byte under their chain of names.
struct FormatCase {
  const char* name;
  std::vector<std::string> tools;
  const char* command;  // makes `file` from D1.TRD and D2.TRD
  const char* file;
  std::vector<std::vector<std::string>> containers;  // one a disk
};

class ArchiveFormats : public ArchiveCommand, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ArchiveFormats, GiveBackEachDiskUnderItsNames) {
  const FormatCase& c = GetParam();
  if (const std::string reason = MissingTools(c.tools); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0], disks_[1]});
  ASSERT_TRUE(Shell(work.path(), c.command)) << c.command;
  const ProgramResult result = Scan({"--json", "--all", "-o", "out", c.file}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::vector<Json> lines = ReadJsonLines(result.output);
  ASSERT_EQ(lines.size(), c.containers.size() + 1) << result.output;
  for (std::size_t i = 0; i < c.containers.size(); ++i) {
    EXPECT_EQ(lines[i]["offset"].number, 0);
    EXPECT_EQ(Names(lines[i]["container"]), c.containers[i]);
    EXPECT_EQ(ReadFileBytes(work / lines[i]["output"].text), disks_[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ArchiveFormats,
    ::testing::Values(FormatCase{"SevenZip",
                                 {"7z"},
                                 "7z a -bd g.7z D1.TRD D2.TRD",
                                 "g.7z",
                                 {{"g.7z", "D1.TRD"}, {"g.7z", "D2.TRD"}}},
                      FormatCase{"TarGzip",
                                 {"tar", "gzip"},
                                 "tar czf g.tar.gz D1.TRD D2.TRD",
                                 "g.tar.gz",
                                 {{"g.tar.gz", "D1.TRD"}, {"g.tar.gz", "D2.TRD"}}},
                      FormatCase{"TarBzip2",
                                 {"tar", "bzip2"},
                                 "tar cjf g.tbz D1.TRD D2.TRD",
                                 "g.tbz",
                                 {{"g.tbz", "D1.TRD"}, {"g.tbz", "D2.TRD"}}},
                      FormatCase{"TarZstd",
                                 {"tar", "zstd"},
                                 "tar cf - D1.TRD D2.TRD | zstd -q -o g.tar.zst",
                                 "g.tar.zst",
                                 {{"g.tar.zst", "D1.TRD"}, {"g.tar.zst", "D2.TRD"}}},
                      FormatCase{"TarLz4",
                                 {"tar", "lz4"},
                                 "tar cf - D1.TRD D2.TRD | lz4 -q - g.tar.lz4",
                                 "g.tar.lz4",
                                 {{"g.tar.lz4", "D1.TRD"}, {"g.tar.lz4", "D2.TRD"}}},
                      FormatCase{"PlainTar",
                                 {"tar"},
                                 "tar cf g.tar D1.TRD D2.TRD",
                                 "g.tar",
                                 {{"g.tar", "D1.TRD"}, {"g.tar", "D2.TRD"}}},
                      // A compressed disk is the disk itself, at offset 0 of its stream,
                      // named by the compressed file.
                      FormatCase{"GzippedDisk",
                                 {"gzip"},
                                 "gzip -c D1.TRD > D1.trd.gz",
                                 "D1.trd.gz",
                                 {std::vector<std::string>{"D1.trd.gz"}}},
                      FormatCase{"XzDisk",
                                 {"xz"},
                                 "xz -c D1.TRD > D1.trd.xz",
                                 "D1.trd.xz",
                                 {std::vector<std::string>{"D1.trd.xz"}}},
                      // A ZIP inside a tar.xz, beside a disk: each named by its whole chain.
                      FormatCase{"ZipInsideTarXz",
                                 {"zip", "tar", "xz"},
                                 "zip -q inner.zip D1.TRD && tar cJf n.tar.xz inner.zip D2.TRD",
                                 "n.tar.xz",
                                 {{"n.tar.xz", "inner.zip", "D1.TRD"}, {"n.tar.xz", "D2.TRD"}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ArchiveCommandRar, IsReadButCannotBeMadeHere) {
  GTEST_SKIP() << "no Debian tool writes RAR archives, so no fixture can be made";
}

// A raw dump holding disks at known offsets, compressed with xz: found at
// those offsets of the dump, named by the compressed file (whose own bytes do
// not hold them there), with progress counted in the dump's bytes.
TEST_F(ArchiveCommand, CompressedDumpIsScannedAtItsOwnOffsets) {
  if (const std::string reason = MissingTools({"xz"}); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  Bytes dump(3'000'000, 0x5A);
  testing::PlaceAt(dump, 100'000, disks_[0]);
  testing::PlaceAt(dump, 1'500'001, disks_[1]);
  WriteFileBytes(work / "hdd.img", dump);
  ASSERT_TRUE(Shell(work.path(), "xz -T1 hdd.img"));
  const ProgramResult result = Scan({"--json", "--all", "-o", "out", "hdd.img.xz"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::vector<Json> lines = ReadJsonLines(result.output);
  ASSERT_EQ(lines.size(), 3u) << result.output;
  EXPECT_EQ(lines[0]["offset"].number, 100'000);
  EXPECT_EQ(lines[1]["offset"].number, 1'500'001);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Names(lines[i]["container"]), std::vector<std::string>{"hdd.img.xz"});
    EXPECT_EQ(ReadFileBytes(work / lines[i]["output"].text), disks_[i]);
  }
  const ProgramResult terminal =
      testing::RunProgramWithTerminal(QUILLMOOR_SCAN_PROGRAM, {"-n", "hdd.img.xz"}, work.path());
  EXPECT_NE(terminal.errors.find("read "), std::string::npos) << terminal.errors;
  EXPECT_EQ(terminal.errors.find('%'), std::string::npos) << terminal.errors;
}

// A file that starts as a gzip stream but holds more than it (a disk image
// whose first bytes happen to be one): the stream's contents are taken, and
// the bytes after it are scanned too, each disk at its offset in the file,
// with a notice that says so, from a file and from a pipe. The stream itself,
// found again among those bytes, is not taken twice, whether it is long or
// shorter than what the archive library reads at a time.
class BytesAfterAnArchive : public ArchiveCommand, public ::testing::WithParamInterface<bool> {};

TEST_P(BytesAfterAnArchive, AreScannedToo) {
  if (const std::string reason = MissingTools({"gzip"}); !reason.empty()) GTEST_SKIP() << reason;
  const bool shortStream = GetParam();
  TempDir work;
  const Bytes first = shortStream ? testing::MakeTrdImage("EMPTY") : disks_[0];
  WriteFileBytes(work / "D1.TRD", first);
  ASSERT_TRUE(Shell(work.path(), "gzip -9 -c D1.TRD > d1.gz"));
  Bytes image = ReadFileBytes(work / "d1.gz");
  ASSERT_EQ(image.size() < 64 * 1024, shortStream);
  image.resize(3'000'000, 0x5A);
  testing::PlaceAt(image, 2'000'001, disks_[1]);
  WriteFileBytes(work / "hdd.img", image);
  // As a file, and on a pipe, where the bytes after the stream come on the
  // same pipe.
  testing::ProgramInput pipe;
  pipe.stdinFile = work / "hdd.img";
  pipe.throughPipe = true;
  const std::vector<std::pair<std::string, ProgramResult>> runs = {
      {"hdd.img", Scan({"--json", "--all", "-o", "out", "hdd.img"}, work)},
      {"stdin", testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, {"--json", "--all", "-o", "piped", "-"},
                                    work.path(), pipe)}};
  for (const auto& [name, result] : runs) {
    SCOPED_TRACE(name);
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::vector<Json> lines = ReadJsonLines(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(Names(lines[0]["container"]), std::vector<std::string>{name});
    EXPECT_EQ(ReadFileBytes(work / lines[0]["output"].text), first);
    EXPECT_TRUE(lines[1]["container"].IsNull());
    EXPECT_EQ(lines[1]["offset"].number, 2'000'001);
    EXPECT_EQ(ReadFileBytes(work / lines[1]["output"].text), disks_[1]);
    EXPECT_NE(result.errors.find("holds more than its archive"), std::string::npos)
        << result.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Stream, BytesAfterAnArchive, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Short" : "Long"; });

// An archive or a compressed dump arriving on a pipe is read as it comes:
// the same disks at the same offsets as from the file, named after standard
// input. A 7z archive, which must be read out of order, is scanned as bytes
// with a notice; a pipe whose first bytes only look like gzip has them read
// again by the scan, which finds the disk after them where it lies.
struct PipeCase {
  const char* name;
  std::vector<std::string> tools;
  const char* command;  // makes `file` from D1.TRD and D2.TRD
  const char* file;
  std::vector<std::vector<std::string>> containers;  // one a disk found
  std::vector<std::int64_t> offsets;
  std::vector<std::size_t> disks;  // which disk each is
  const char* notice;              // in the errors, or ""
};

class ArchivesOnAPipe : public ArchiveCommand, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(ArchivesOnAPipe, AreReadAsTheyCome) {
  const PipeCase& c = GetParam();
  if (const std::string reason = MissingTools(c.tools); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0], disks_[1]});
  Bytes dump(3'000'000, 0x5A);
  testing::PlaceAt(dump, 100'001, disks_[1]);
  WriteFileBytes(work / "hdd.img", dump);
  dump[0] = 0x1f, dump[1] = 0x8b, dump[2] = 8, dump[3] = 0xff;  // not a gzip header after all
  WriteFileBytes(work / "fake.gz", dump);
  ASSERT_TRUE(Shell(work.path(), c.command)) << c.command;
  testing::ProgramInput pipe;
  pipe.stdinFile = work / c.file;
  pipe.throughPipe = true;
  const ProgramResult result =
      testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, {"--json", "-o", "out", "-"}, work.path(), pipe);
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::vector<Json> lines = ReadJsonLines(result.output);
  ASSERT_EQ(lines.size(), c.containers.size() + 1) << result.output;
  for (std::size_t i = 0; i < c.containers.size(); ++i) {
    if (c.containers[i].empty()) {
      EXPECT_TRUE(lines[i]["container"].IsNull());
    } else {
      EXPECT_EQ(Names(lines[i]["container"]), c.containers[i]);
    }
    EXPECT_EQ(lines[i]["offset"].number, c.offsets[i]);
    EXPECT_EQ(ReadFileBytes(work / lines[i]["output"].text), disks_[c.disks[i]]);
  }
  EXPECT_NE(result.errors.find(c.notice), std::string::npos) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ArchivesOnAPipe,
    ::testing::Values(PipeCase{"Zip",
                               {"zip"},
                               "zip -q -9 g.zip D1.TRD D2.TRD",
                               "g.zip",
                               {{"stdin", "D1.TRD"}, {"stdin", "D2.TRD"}},
                               {0, 0},
                               {0, 1},
                               ""},
                      PipeCase{"TarXz",
                               {"tar", "xz"},
                               "tar cJf g.tar.xz D1.TRD D2.TRD",
                               "g.tar.xz",
                               {{"stdin", "D1.TRD"}, {"stdin", "D2.TRD"}},
                               {0, 0},
                               {0, 1},
                               ""},
                      PipeCase{"CompressedDump",
                               {"xz"},
                               "xz -k -T1 hdd.img",
                               "hdd.img.xz",
                               {{"stdin"}},
                               {100'001},
                               {1},
                               ""},
                      PipeCase{"SevenZipIsScannedAsBytes",
                               {"7z"},
                               "7z a -bd -mx=0 g.7z D2.TRD",
                               "g.7z",
                               {{}},
                               {32},
                               {1},
                               "is not read as an archive"},
                      PipeCase{
                          "OnlyLooksLikeGzip", {}, "true", "fake.gz", {{}}, {100'001}, {1}, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Archives are opened three levels deep; a fourth, stored in the third, is
// scanned as bytes, so its stored disk is still found, at its offset in the
// third level's member.
TEST_F(ArchiveCommand, ArchivesNestDeeperThanThreeLevelsAreScannedAsBytes) {
  if (const std::string reason = MissingTools({"zip"}); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0]});
  ASSERT_TRUE(Shell(work.path(),
                    "zip -q -0 l4.zip D1.TRD && zip -q -0 l3.zip l4.zip && "
                    "zip -q -0 l2.zip l3.zip && zip -q -0 l1.zip l2.zip"));
  const ProgramResult result = Scan({"--json", "-o", "out", "l1.zip"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::vector<Json> lines = ReadJsonLines(result.output);
  ASSERT_EQ(lines.size(), 2u) << result.output;
  EXPECT_EQ(Names(lines[0]["container"]),
            (std::vector<std::string>{"l1.zip", "l2.zip", "l3.zip", "l4.zip"}));
  EXPECT_GT(lines[0]["offset"].number, 0);
  EXPECT_EQ(ReadFileBytes(work / lines[0]["output"].text), disks_[0]);
}

// Damaged archives and bombs give what they can and one message naming the
// member, with the status of a file that could not be read in whole.
struct DamageCase {
  const char* name;
  std::vector<std::string> tools;
  const char* command;  // makes `file` from D1.TRD and D2.TRD
  const char* file;
  std::vector<std::size_t> wholeDisks;  // indexes of the disks that must come back whole
  const char* message;                  // what the one error line holds
};

class DamagedArchives : public ArchiveCommand, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedArchives, GiveWhatTheyCanAndOneMessage) {
  const DamageCase& c = GetParam();
  if (const std::string reason = MissingTools(c.tools); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0], disks_[1]});
  ASSERT_TRUE(Shell(work.path(), c.command)) << c.command;
  const ProgramResult result = Scan({"--json", "--all", "-o", "out", c.file}, work);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(LineCount(result.errors), 1u) << result.errors;
  EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
  std::vector<Bytes> written;
  for (const Json& line : ReadJsonLines(result.output)) {
    if (line.Has("number") && line["written"].boolean)
      written.push_back(ReadFileBytes(work / line["output"].text));
  }
  for (std::size_t i : c.wholeDisks) {
    EXPECT_NE(std::find(written.begin(), written.end(), disks_[i]), written.end())
        << "disk " << i + 1 << " not written whole";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedArchives,
    ::testing::Values(
        // Cut in the second member's bytes: the first comes back whole.
        DamageCase{"TruncatedTar",
                   {"tar", "gzip"},
                   "tar czf full.tar.gz D1.TRD D2.TRD && "
                   "head -c $(( $(stat -c %s full.tar.gz) * 3 / 4 )) full.tar.gz > cut.tar.gz",
                   "cut.tar.gz",
                   {0},
                   "Cant read file: cut.tar.gz"},
        // Bytes overwritten inside the first member's deflated data: the
        // second member is still read.
        DamageCase{"CorruptedMember",
                   {"zip"},
                   "zip -q -9 c.zip D1.TRD D2.TRD && "
                   "printf 'XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX' | "
                   "dd of=c.zip bs=1 seek=2000 conv=notrunc",
                   "c.zip",
                   {1},
                   "Cant read file: c.zip:D1.TRD ("},
        // 256 MiB of zeros packed some 30,000 to 1: stopped, memory bounded
        // (the member is never held), the disk beside it found.
        DamageCase{"InflationBomb",
                   {"zip", "zstd"},
                   "head -c 256M /dev/zero | zstd -q -o zeros.zst && "
                   "zip -q -0 b.zip zeros.zst D1.TRD",
                   "b.zip",
                   {0},
                   "b.zip:zeros.zst (stopped: it unpacks to more than 1000 times"},
        DamageCase{"CompressedBomb",
                   {"zstd"},
                   "head -c 256M /dev/zero | zstd -q -o zeros.zst",
                   "zeros.zst",
                   {},
                   "zeros.zst (stopped: it unpacks to more than 1000 times"}),
    [](const auto& p) { return std::string(p.param.name); });

// A member whose headers claim far more bytes than it holds: nothing is
// allocated from the claim; the scan ends with one message and the disk
// before it.
TEST_F(ArchiveCommand, MemberClaimingAHugeSizeAllocatesNothingFromIt) {
  if (const std::string reason = MissingTools({"zip"}); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0]});
  WriteFileBytes(work / "small.bin", Bytes(1000, 7));
  ASSERT_TRUE(Shell(work.path(), "zip -q -0 h.zip D1.TRD small.bin"));
  // The second local header's sizes (at 18 and 22) say 4 GiB less one.
  Bytes zip = ReadFileBytes(work / "h.zip");
  const Bytes signature{'P', 'K', 3, 4};
  const auto found = std::search(zip.begin() + T, zip.end(), signature.begin(), signature.end());
  ASSERT_NE(found, zip.end());
  const auto second = static_cast<std::size_t>(found - zip.begin());
  for (std::size_t at : {second + 18, second + 22}) std::fill_n(zip.begin() + at, 4, 0xFF);
  WriteFileBytes(work / "h.zip", zip);
  const ProgramResult result = Scan({"--json", "-o", "out", "h.zip"}, work);
  const std::vector<Json> lines = ReadJsonLines(result.output);
  ASSERT_GE(lines.size(), 2u) << result.output << result.errors;
  EXPECT_EQ(ReadFileBytes(work / lines[0]["output"].text), disks_[0]);
  EXPECT_LE(LineCount(result.errors), 1u) << result.errors;
}

// Files that are no archive are scanned as disk images, as before: one with
// no archive's signature, and one that starts as a ZIP but is none.
TEST_F(ArchiveCommand, FilesThatAreNoArchiveAreScannedAsBefore) {
  TempDir work;
  Bytes plain(1'000'000, 0x11);
  testing::PlaceAt(plain, 200'000, disks_[0]);
  Bytes fake = plain;
  std::copy_n("PK\x03\x04", 4, fake.begin());
  WriteFileBytes(work / "plain.img", plain);
  WriteFileBytes(work / "fake.zip", fake);
  for (const char* file : {"plain.img", "fake.zip"}) {
    SCOPED_TRACE(file);
    const ProgramResult result = Scan({"--json", "--all", "-n", file}, work);
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::vector<Json> lines = ReadJsonLines(result.output);
    ASSERT_EQ(lines.size(), 2u) << result.output;
    EXPECT_EQ(lines[0]["offset"].number, 200'000);
    EXPECT_TRUE(lines[0]["container"].IsNull());
  }
}

// --unique: a disk found as a file and again inside an archive is written once.
TEST_F(ArchiveCommand, UniqueTreatsAMemberLikeAFile) {
  if (const std::string reason = MissingTools({"zip"}); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0], disks_[1]});
  ASSERT_TRUE(Shell(work.path(), "zip -q g.zip D2.TRD D1.TRD"));
  const ProgramResult result = Scan({"--json", "--unique", "-o", "out", "D1.TRD", "g.zip"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::vector<Json> lines = ReadJsonLines(result.output);
  std::vector<std::string> written;
  for (const Json& line : lines) {
    if (line.Has("number") && line["written"].boolean) written.push_back(line["output"].text);
  }
  EXPECT_EQ(written.size(), 2u) << result.output;
  // The member D1.TRD, second in the archive, is the file scanned first.
  ASSERT_EQ(lines.size(), 5u) << result.output;
  EXPECT_EQ(Names(lines[3]["container"]), (std::vector<std::string>{"g.zip", "D1.TRD"}));
  EXPECT_EQ(lines[3]["same_as_file"].text, "D1.TRD");
  EXPECT_FALSE(lines[3]["written"].boolean);
}

// The tools that make a FAT card image.
const std::vector<std::string> CardTools{"zip", "gzip", "mkfs.vfat", "mmd", "mcopy"};

// card.img: a FAT16 card holding ZXCARD/ARC/DISKS.ZIP (D1.TRD and D2.TRD,
// deflated), ZXCARD/D2.GZ (D2.TRD gzipped) and ZXCARD/D1.TRD as it is.
bool MakeCard(const fs::path& dir) {
  return Shell(dir,
               "zip -q -9 disks.zip D1.TRD D2.TRD && gzip -c D2.TRD > d2.gz && "
               "truncate -s 16M card.img && mkfs.vfat -F 16 card.img && "
               "export MTOOLS_SKIP_CHECK=1 && mmd -i card.img ::ZXCARD ::ZXCARD/ARC && "
               "mcopy -i card.img disks.zip ::ZXCARD/ARC/DISKS.ZIP && "
               "mcopy -i card.img d2.gz ::ZXCARD/D2.GZ && "
               "mcopy -i card.img D1.TRD ::ZXCARD/D1.TRD");
}

// What scanning the card gives, in order: the names of the member each image
// came from (after `prefix`), the path of the file it was found as, if any,
// and which disk it is.
struct CardImage {
  std::vector<std::string> container;
  std::string file;
  std::size_t disk;
};

void ExpectCardImages(const std::vector<Json>& lines, const std::vector<CardImage>& expected,
                      const std::vector<Bytes>& disks, const TempDir& work) {
  ASSERT_EQ(lines.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    if (expected[i].container.empty()) {
      EXPECT_TRUE(lines[i]["container"].IsNull());
    } else {
      EXPECT_EQ(Names(lines[i]["container"]), expected[i].container);
    }
    EXPECT_EQ(lines[i]["source"]["path"].text, expected[i].file);
    EXPECT_EQ(ReadFileBytes(work / lines[i]["output"].text), disks[expected[i].disk]);
  }
}

// A ZIP and a gzipped disk stored as files of a FAT file system are read
// member by member where the walk finds them, named by their whole path.
TEST_F(ArchiveCommand, ArchivesStoredInAFileSystemAreReadMemberByMember) {
  if (const std::string reason = MissingTools(CardTools); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0], disks_[1]});
  ASSERT_TRUE(MakeCard(work.path()));
  const ProgramResult result = Scan({"--json", "-o", "out", "card.img"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  ExpectCardImages(ReadJsonLines(result.output),
                   {{{"ZXCARD/ARC/DISKS.ZIP", "D1.TRD"}, "", 0},
                    {{"ZXCARD/ARC/DISKS.ZIP", "D2.TRD"}, "", 1},
                    {{"ZXCARD/D2.GZ"}, "", 1},
                    {{}, "ZXCARD/D1.TRD", 0}},
                   disks_, work);

  // In DFXML a member's byte runs are where its archive file lies on the
  // card: as many bytes as the archive holds.
  if (testing::DfxmlSchemaSkipReason().empty()) {
    ASSERT_EQ(Scan({"-n", "--dfxml", "report.xml", "card.img"}, work).status, 0);
    testing::ExpectValidDfxml(work.path(), "report.xml");
    const Bytes xml = ReadFileBytes(work / "report.xml");
    const std::string report(xml.begin(), xml.end());
    const std::size_t member = report.find("<filename>ZXCARD/ARC/DISKS.ZIP:D1.TRD</filename>");
    ASSERT_NE(member, std::string::npos) << report;
    const std::string object = report.substr(member, report.find("</fileobject>", member) - member);
    std::uint64_t length = 0;
    for (std::size_t at = object.find(" len=\""); at != std::string::npos;
         at = object.find(" len=\"", at + 1)) {
      length += std::stoull(object.substr(at + 6));
    }
    EXPECT_EQ(length, fs::file_size(work / "disks.zip")) << object;
    EXPECT_NE(object.find("quillmoor:of=\"archive\""), std::string::npos) << object;
  }
}

// The same card as a member of a ZIP: walked as a FILE is, every name
// beginning with the ZIP's and the card's.
TEST_F(ArchiveCommand, CardImageInsideAnArchiveIsWalked) {
  if (const std::string reason = MissingTools(CardTools); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0], disks_[1]});
  ASSERT_TRUE(MakeCard(work.path()));
  ASSERT_TRUE(Shell(work.path(), "zip -q -1 cards.zip card.img"));
  const ProgramResult result = Scan({"--json", "-o", "out", "cards.zip"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  ExpectCardImages(ReadJsonLines(result.output),
                   {{{"cards.zip", "card.img", "ZXCARD/ARC/DISKS.ZIP", "D1.TRD"}, "", 0},
                    {{"cards.zip", "card.img", "ZXCARD/ARC/DISKS.ZIP", "D2.TRD"}, "", 1},
                    {{"cards.zip", "card.img", "ZXCARD/D2.GZ"}, "", 1},
                    {{"cards.zip", "card.img"}, "ZXCARD/D1.TRD", 0}},
                   disks_, work);
}

// DFXML: each member is a fileobject named by its chain, with its archive's
// byte runs (the whole FILE here), and the report validates.
TEST_F(ArchiveCommand, DfxmlNamesMembersAndValidates) {
  if (const std::string reason = testing::DfxmlSchemaSkipReason(); !reason.empty())
    GTEST_SKIP() << reason;
  if (const std::string reason = MissingTools({"zip"}); !reason.empty()) GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0], disks_[1]});
  ASSERT_TRUE(Shell(work.path(), "zip -q g.zip D1.TRD D2.TRD"));
  const ProgramResult result = Scan({"--all", "--dfxml", "report.xml", "-o", "out", "g.zip"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  testing::ExpectValidDfxml(work.path(), "report.xml");
  const Bytes xml = ReadFileBytes(work / "report.xml");
  const std::string report(xml.begin(), xml.end());
  EXPECT_NE(report.find("<filename>g.zip:D1.TRD</filename>"), std::string::npos) << report;
  EXPECT_NE(report.find("<filename>g.zip:D2.TRD</filename>"), std::string::npos) << report;
  const std::string archiveRun = "<byte_run img_offset=\"0\" len=\"" +
                                 std::to_string(fs::file_size(work / "g.zip")) +
                                 "\" quillmoor:of=\"archive\"/>";
  std::size_t runs = 0;
  for (std::size_t at = report.find("<byte_run "); at != std::string::npos;
       at = report.find("<byte_run ", at + 1)) {
    EXPECT_EQ(report.compare(at, archiveRun.size(), archiveRun), 0) << report.substr(at, 80);
    ++runs;
  }
  EXPECT_EQ(runs, 2u) << report;
}

// Where `part` first stands in `bytes`.
std::size_t IndexOf(const Bytes& bytes, const Bytes& part) {
  return static_cast<std::size_t>(
      std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) - bytes.begin());
}

// A bare image (random bytes, no file system) with what a deleted ZIP and a
// deleted gzip file leave: a ZIP of D1 deflated, D2 stored and a deflated
// text, across the first chunk's end, and D3 gzipped after it, each at an
// odd offset.
struct BareImage {
  Bytes bytes;
  std::size_t zipAt = 600'001;
  std::size_t storedAt = 0;  // D2 as it lies in the ZIP
  std::size_t gzipAt = 0;
  std::size_t gzipLength = 0;
};

std::optional<BareImage> MakeBareImage(const TempDir& work, const std::vector<Bytes>& disks) {
  WriteDisks(work.path(), {disks[0], disks[1], disks[2]});
  std::string notes;
  for (int i = 0; i < 2000; ++i) notes += "Line " + std::to_string(i) + " of the notes.\n";
  WriteFileBytes(work / "NOTES.TXT", Bytes(notes.begin(), notes.end()));
  if (!Shell(work.path(),
             "zip -q -9 a.zip D1.TRD && zip -q -0 a.zip D2.TRD && zip -q -9 a.zip NOTES.TXT && "
             "gzip -9 -c D3.TRD > d3.gz")) {
    return std::nullopt;
  }
  const Bytes zip = ReadFileBytes(work / "a.zip");
  const Bytes gzip = ReadFileBytes(work / "d3.gz");
  BareImage image;
  image.storedAt = image.zipAt + IndexOf(zip, disks[1]);
  image.gzipAt = image.zipAt + zip.size() + 12'347;
  image.gzipLength = gzip.size();
  image.bytes.resize(image.gzipAt + gzip.size() + 50'001);
  std::mt19937 random(20261213);
  for (auto& b : image.bytes) b = static_cast<std::uint8_t>(random());
  testing::PlaceAt(image.bytes, image.zipAt, zip);
  testing::PlaceAt(image.bytes, image.gzipAt, gzip);
  return image;
}

// The deflated disks come back from their headers, named by where they lie;
// the stored one is found as it lies; the text gives nothing and no message.
// Read from a pipe, the same, from the bytes the scan holds.
TEST_F(ArchiveCommand, CompressedDataInABareImageIsUnpackedFromItsHeaders) {
  if (const std::string reason = MissingTools({"zip", "gzip"}); !reason.empty())
    GTEST_SKIP() << reason;
  TempDir work;
  const std::optional<BareImage> image = MakeBareImage(work, disks_);
  ASSERT_TRUE(image);
  WriteFileBytes(work / "bare.img", image->bytes);
  const std::string zipPlace = "ZIP member at " + std::to_string(image->zipAt);
  const std::string gzipPlace = "gzip stream at " + std::to_string(image->gzipAt);

  testing::ProgramInput pipe;
  pipe.stdinFile = work / "bare.img";
  pipe.throughPipe = true;
  const std::vector<ProgramResult> results = {
      Scan({"--json", "--all", "-o", "out", "bare.img"}, work),
      testing::RunProgram(QUILLMOOR_SCAN_PROGRAM, {"--json", "--all", "-o", "piped", "-"},
                          work.path(), pipe)};
  for (const ProgramResult& result : results) {
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::vector<Json> lines = ReadJsonLines(result.output);
    ASSERT_EQ(lines.size(), 4u) << result.output;
    EXPECT_EQ(Names(lines[0]["container"]), (std::vector<std::string>{zipPlace, "D1.TRD"}));
    EXPECT_EQ(lines[0]["offset"].number, 0);
    EXPECT_TRUE(lines[1]["container"].IsNull());
    EXPECT_EQ(lines[1]["offset"].number, static_cast<std::int64_t>(image->storedAt));
    EXPECT_EQ(Names(lines[2]["container"]), std::vector<std::string>{gzipPlace});
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(ReadFileBytes(work / lines[i]["output"].text), disks_[i]) << "disk " << i + 1;
    }
  }
  const ProgramResult text = Scan({"-n", "bare.img"}, work);
  EXPECT_NE(text.output.find(" member " + zipPlace + ":D1.TRD "), std::string::npos) << text.output;
  EXPECT_EQ(text.errors, "");

  // DFXML names each member by the place it was found at, and validates.
  if (testing::DfxmlSchemaSkipReason().empty()) {
    ASSERT_EQ(Scan({"-n", "--dfxml", "report.xml", "bare.img"}, work).status, 0);
    testing::ExpectValidDfxml(work.path(), "report.xml");
    const Bytes xml = ReadFileBytes(work / "report.xml");
    const std::string report(xml.begin(), xml.end());
    EXPECT_NE(report.find("<filename>" + zipPlace + ":D1.TRD</filename>"), std::string::npos)
        << report;
    EXPECT_NE(report.find("<filename>" + gzipPlace + "</filename>"), std::string::npos) << report;
    // The deflated member's run: its local header and its packed data.
    const std::string run = "<byte_run img_offset=\"" + std::to_string(image->zipAt) + "\"";
    EXPECT_NE(report.find(run), std::string::npos) << report;
  }
}

// Damaged compressed data fails the format's own checks: the disk is given as
// far as it goes, with one message naming where it lay.
struct CompressedDamage {
  const char* name;
  bool inZip;       // damage D1's deflated data; otherwise the gzip stream's
  bool cutShort;    // the image ends inside it; otherwise bytes are changed
  const char* why;  // what the message says
};

class DamagedCompressedData : public ArchiveCommand,
                              public ::testing::WithParamInterface<CompressedDamage> {};

TEST_P(DamagedCompressedData, GiveWhatTheyCanAndOneMessage) {
  const CompressedDamage& c = GetParam();
  if (const std::string reason = MissingTools({"zip", "gzip"}); !reason.empty())
    GTEST_SKIP() << reason;
  TempDir work;
  std::optional<BareImage> image = MakeBareImage(work, disks_);
  ASSERT_TRUE(image);
  const std::size_t at = c.inZip ? image->zipAt : image->gzipAt;
  std::string place = c.inZip ? "ZIP member at " : "gzip stream at ";
  place += std::to_string(at);
  if (c.inZip) place += ":D1.TRD";
  if (c.cutShort) {
    image->bytes.resize(image->gzipAt + image->gzipLength / 2);
  } else {
    image->bytes[at + 100'000] ^= 0x5A;
  }
  WriteFileBytes(work / "bad.img", image->bytes);
  const ProgramResult result = Scan({"--json", "--all", "-o", "out", "bad.img"}, work);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(LineCount(result.errors), 1u) << result.errors;
  EXPECT_NE(result.errors.find("Cant read file: " + place + " (" + c.why), std::string::npos)
      << result.errors;
  // The stored disk, which no damage touched, is whole.
  const std::vector<Json> lines = ReadJsonLines(result.output);
  const auto stored = std::find_if(lines.begin(), lines.end(), [&image](const Json& line) {
    return line.Has("offset") &&
           line["offset"].number == static_cast<std::int64_t>(image->storedAt);
  });
  ASSERT_NE(stored, lines.end()) << result.output;
  EXPECT_EQ(ReadFileBytes(work / (*stored)["output"].text), disks_[1]);
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedCompressedData,
                         ::testing::Values(CompressedDamage{"ZipCrc", true, false, "ZIP bad CRC"},
                                           CompressedDamage{"GzipCrc", false, false, "gzip: "},
                                           CompressedDamage{"GzipCutShort", false, true,
                                                            "the gzip stream is cut short"}),
                         [](const auto& p) { return std::string(p.param.name); });

// A ZIP deleted from a FAT32 card, its clusters left as they were, its
// directory entry kept or overwritten by a later file: the scan finds its
// members' headers in free space, and each disk comes back once, byte for
// byte, named by where its member lies.
class DeletedZipOnCard : public ArchiveCommand, public ::testing::WithParamInterface<bool> {};

TEST_P(DeletedZipOnCard, GivesEachDiskBackOnce) {
  const bool entryOverwritten = GetParam();
  if (const std::string reason = MissingTools({"zip", "mkfs.vfat", "mcopy", "mdel"});
      !reason.empty())
    GTEST_SKIP() << reason;
  TempDir work;
  WriteDisks(work.path(), {disks_[0], disks_[1]});
  std::string command =
      "zip -q -9 disks.zip D1.TRD D2.TRD && truncate -s 64M card.img && "
      "mkfs.vfat -F 32 card.img && export MTOOLS_SKIP_CHECK=1 && "
      "mcopy -i card.img disks.zip ::DISKS.ZIP && mdel -i card.img ::DISKS.ZIP";
  if (entryOverwritten) command += " && touch EMPTY.TXT && mcopy -i card.img EMPTY.TXT ::EMPTY.TXT";
  ASSERT_TRUE(Shell(work.path(), command)) << command;
  const ProgramResult result = Scan({"--json", "--all", "-o", "out", "card.img"}, work);
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::vector<Json> lines = ReadJsonLines(result.output);
  ASSERT_EQ(lines.size(), 3u) << result.output;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::vector<std::string> names = Names(lines[i]["container"]);
    ASSERT_EQ(names.size(), 2u) << result.output;
    EXPECT_EQ(names[0].rfind("ZIP member at ", 0), 0u) << names[0];
    EXPECT_EQ(names[1], DiskName(i));
    EXPECT_EQ(ReadFileBytes(work / lines[i]["output"].text), disks_[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Entry, DeletedZipOnCard, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Overwritten" : "Kept"; });

}  // namespace
}  // namespace quillmoor
