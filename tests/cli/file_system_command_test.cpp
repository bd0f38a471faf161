// The built quillmoor-scan on real file systems and containers holding
// TR-DOS disks as files: a FAT32 card with whole, cut-short, fragmented and
// deleted disks, the card inside an HDF container, DOS and GPT partition
// tables, E01, AFF, VMDK, VHD and split raw images, and disks on ext4, NTFS,
// exFAT and ISO 9660.
// tests/fs_fixtures/build_fixtures.py makes each fixture with the system's
// own tools from the shared corpus, with a manifest of what it must give back.
#include "dfxml_schema.h"
#include "extract_images.h"
#include "image_digest.h"
#include "json_lines.h"
#include "run_program.h"
#include "scan_buffer.h"
#include "test_support.h"
#include "trd_recogniser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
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
using testing::RunProgram;
using testing::TempDir;

// --- The fixtures' manifests -------------------------------------------------

// One disk a fixture must give back; the builder's manifest says what each
// column means.
struct ManifestDisk {
  std::string fixture;
  std::string path;
  std::string state;
  std::string shape;
  std::string layout;
  bool reassembled = false;
  std::int64_t stored = 0;
  std::string sha256;
  std::string originalSha256;
};

struct Manifest {
  std::string skipped;  // why the builder could not make this kind
  std::vector<ManifestDisk> disks;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

Manifest ReadManifest(const fs::path& file) {
  Manifest manifest;
  std::ifstream in(file);
  if (!in) throw std::runtime_error("no manifest at " + file.string());
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() == 2 && f[0] == "skipped") {
      manifest.skipped = f[1];
    } else if (f.size() == 11) {
      manifest.disks.push_back(
          {f[0], f[1], f[2], f[3], f[4], f[6] == "yes", std::stoll(f[7]), f[8], f[9]});
    } else {
      throw std::runtime_error("a manifest line of " + std::to_string(f.size()) + " fields");
    }
  }
  return manifest;
}

#ifndef QUILLMOOR_FS_FIXTURE_BUILDER
#error "QUILLMOOR_FS_FIXTURE_BUILDER names tests/fs_fixtures/build_fixtures.py"
#endif

// Builds `kind` into `out`; an empty manifest with `skipped` set when the
// corpus or a tool it needs is not there.
Manifest BuildFixture(const std::string& kind, const fs::path& out,
                      const std::vector<std::string>& more = {}) {
  const fs::path corpus = testing::CorpusDir();
  if (corpus.empty()) return {"the shared TRD corpus is not present", {}};
  std::vector<std::string> arguments{"--corpus", corpus.string(), "--out", out.string()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  arguments.push_back(kind);
  const ProgramResult built = RunProgram(QUILLMOOR_FS_FIXTURE_BUILDER, arguments, out);
  if (built.status == 77) return {"fixture builder: " + built.errors, {}};
  if (built.status != 0) {
    throw std::runtime_error("building " + kind + " failed (" + std::to_string(built.status) +
                             "): " + built.errors);
  }
  return ReadManifest(out / (kind + ".tsv"));
}

// --- What a run wrote ----------------------------------------------------------

// The SHA-256 of every .trd file under `folder`, by its path.
std::map<fs::path, std::string> WrittenDigests(const fs::path& folder) {
  std::map<fs::path, std::string> digests;
  if (!fs::exists(folder)) return digests;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".trd") {
      digests[entry.path().lexically_normal()] = Sha256Hex(ReadFileBytes(entry.path()));
    }
  }
  return digests;
}

// The report's image objects (its per-FILE summary has no "number").
std::vector<Json> ImageObjects(const std::string& output) {
  std::vector<Json> images;
  for (Json& line : ReadJsonLines(output)) {
    if (line.Has("number")) images.push_back(std::move(line));
  }
  return images;
}

// How many manifest disks of `fixture` came back byte for byte.
std::size_t CountRecovered(const std::vector<ManifestDisk>& disks,
                           const std::map<fs::path, std::string>& written) {
  std::set<std::string> digests;
  for (const auto& [path, digest] : written) digests.insert(digest);
  return std::count_if(disks.begin(), disks.end(),
                       [&](const ManifestDisk& d) { return digests.contains(d.sha256); });
}

// The paths of the files the report names, for failure messages.
std::string SourcePaths(const std::vector<Json>& images) {
  std::string paths;
  for (const Json& image : images) {
    if (!image["source"].IsNull()) paths += "\n  " + image["source"]["path"].text;
  }
  return paths.empty() ? " none" : paths;
}

// Checks that one manifest disk has exactly one image object, naming its
// file, and that the file written holds the disk's exact bytes.
void CheckDisk(const ManifestDisk& disk, const std::vector<Json>& images,
               const std::map<fs::path, std::string>& written, const fs::path& workDir,
               bool shapeAsStored) {
  std::vector<const Json*> matches;
  for (const Json& image : images) {
    if (!image["source"].IsNull() && image["source"]["path"].text == disk.path &&
        image["source"]["offset_in_file"].number == 0) {
      matches.push_back(&image);
    }
  }
  ASSERT_EQ(matches.size(), 1u) << "files named in the report:" << SourcePaths(images);
  const Json& image = *matches.front();
  const Json& source = image["source"];
  EXPECT_EQ(source["state"].text, disk.state);
  EXPECT_EQ(source["reassembled"].boolean, disk.reassembled);
  EXPECT_EQ(source["stored"].number, disk.stored);
  EXPECT_FALSE(source["volume"].text.empty());
  EXPECT_EQ(image["sha256"].text, disk.sha256);

  // The runs the bytes were read from, given in the scanned file whatever
  // holds the file system, cover the stored length; more than one where the
  // file is fragmented.
  const std::vector<Json>& fragments = source["fragments"].items;
  const std::int64_t covered = std::accumulate(
      fragments.begin(), fragments.end(), std::int64_t{0},
      [](std::int64_t sum, const Json& run) { return sum + run.items.at(2).number; });
  EXPECT_EQ(covered, disk.stored);
  if (shapeAsStored && disk.layout == "fragmented") {
    EXPECT_GT(fragments.size(), 1u);
  } else if (shapeAsStored && disk.layout == "contiguous") {
    EXPECT_EQ(fragments.size(), 1u);
  }

  ASSERT_FALSE(image["output"].IsNull()) << "not written";
  const fs::path file = (workDir / image["output"].text).lexically_normal();
  ASSERT_TRUE(written.contains(file)) << file;
  EXPECT_EQ(written.at(file), disk.sha256);
}

// --- The table ---------------------------------------------------------------

struct FixtureCase {
  const char* kind;
  // Whether the byte-stream scan alone must recover fewer disks: true where
  // fragmented disks sit in a FAT file system, whose byte-stream finds hold
  // other files' clusters.
  bool rawMissesSome;
  // Whether a disk lies in as many fragments of the scanned file as the
  // manifest says: not where the disks' file system is itself a file of
  // another (a sparse one on ext4), which may split them further.
  bool shapeAsStored;
};

void PrintTo(const FixtureCase& c, std::ostream* out) {
  *out << c.kind;
}

class FileSystemFixture : public ::testing::TestWithParam<FixtureCase> {};

// Runs the program on every fixture of the kind and checks each manifest
// disk's image object and written bytes, then what --raw gives back.
TEST_P(FileSystemFixture, GivesBackEveryDiskByteForByteAndNamesItsSource) {
  const FixtureCase& c = GetParam();
  const TempDir dir;
  const Manifest manifest = BuildFixture(c.kind, dir.path());
  if (!manifest.skipped.empty()) GTEST_SKIP() << manifest.skipped;
  ASSERT_FALSE(manifest.disks.empty());

  std::vector<std::string> fixtures;
  for (const ManifestDisk& d : manifest.disks) {
    if (std::find(fixtures.begin(), fixtures.end(), d.fixture) == fixtures.end()) {
      fixtures.push_back(d.fixture);
    }
  }
  // Every fixture's file systems hold only the manifest's disks, so nothing
  // else may be written.
  std::set<std::string> acceptable;
  for (const ManifestDisk& d : manifest.disks) {
    acceptable.insert(d.sha256);
    acceptable.insert(d.originalSha256);
  }

  for (const std::string& fixture : fixtures) {
    SCOPED_TRACE(fixture);
    std::vector<ManifestDisk> disks;
    std::copy_if(manifest.disks.begin(), manifest.disks.end(), std::back_inserter(disks),
                 [&](const ManifestDisk& d) { return d.fixture == fixture; });

    const fs::path out = dir / (fixture + "_found");
    const std::string report = fixture + ".xml";
    const ProgramResult run =
        RunProgram(QUILLMOOR_SCAN_PROGRAM,
                   {"--json", "--dfxml", report, "-o", out.string(), fixture}, dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<Json> images = ImageObjects(run.output);
    const std::map<fs::path, std::string> written = WrittenDigests(out);

    for (const ManifestDisk& disk : disks) {
      SCOPED_TRACE(disk.path);
      CheckDisk(disk, images, written, dir.path(), c.shapeAsStored);
    }
    // The DFXML report gives each file found one byte run per fragment, as
    // the JSON report does, and keeps to the schema. (A disk pattern further
    // into the same file has a file object of its own, its runs starting
    // past the file's first byte.)
    if (testing::DfxmlSchemaSkipReason().empty()) {
      testing::ExpectValidDfxml(dir.path(), report);
      for (const Json& image : images) {
        if (image["source"].IsNull() || image["source"]["offset_in_file"].number != 0) continue;
        const std::string path = image["source"]["path"].text;
        const ProgramResult count = RunProgram(
            "/usr/bin/xmllint",
            {"--xpath",
             "count(//*[local-name()='fileobject'][*[local-name()='filename']=\"" + path +
                 "\"][*[local-name()='byte_runs']/*[1]/@file_offset='0']"
                 "/*[local-name()='byte_runs']/*[local-name()='byte_run'])",
             report},
            dir.path());
        EXPECT_EQ(count.output, std::to_string(image["source"]["fragments"].items.size()) + "\n")
            << path << ": " << count.errors;
      }
    }

    // A disk pattern inside a disk file (a copy of its catalogue in its own
    // data) is read on through that file: its bytes are the file's from there
    // on, then zeros.
    std::set<std::string> inner;
    for (const Json& image : images) {
      const Json& source = image["source"];
      if (source.IsNull() || source["offset_in_file"].number == 0 || image["output"].IsNull()) {
        continue;
      }
      SCOPED_TRACE(source["path"].text);
      const auto whole = std::find_if(images.begin(), images.end(), [&](const Json& other) {
        return !other["source"].IsNull() && other["source"]["path"].text == source["path"].text &&
               other["source"]["offset_in_file"].number == 0 && !other["output"].IsNull();
      });
      ASSERT_NE(whole, images.end());
      const Bytes disk = ReadFileBytes(dir / (*whole)["output"].text);
      const Bytes found = ReadFileBytes(dir / image["output"].text);
      const auto from = static_cast<std::size_t>(source["offset_in_file"].number);
      Bytes expected(found.size(), 0);
      for (std::size_t i = 0; i < expected.size() && from + i < disk.size(); ++i) {
        expected[i] = disk[from + i];
      }
      EXPECT_TRUE(found == expected) << image["output"].text << " is not read through its file";
      inner.insert(Sha256Hex(found));
    }

    // No corrupt copy: whatever was written is some disk's right bytes.
    for (const auto& [path, digest] : written) {
      EXPECT_TRUE(acceptable.contains(digest) || inner.contains(digest))
          << path << " holds bytes of no disk: " << digest;
    }

    // The byte-stream scan alone, for comparison.
    const fs::path rawOut = dir / (fixture + "_raw");
    const ProgramResult raw = RunProgram(
        QUILLMOOR_SCAN_PROGRAM, {"--raw", "--json", "-o", rawOut.string(), fixture}, dir.path());
    ASSERT_EQ(raw.status, 0) << raw.errors;
    for (const Json& image : ImageObjects(raw.output)) {
      EXPECT_TRUE(image["source"].IsNull())
          << "--raw named a file: " << image["source"]["path"].text;
    }
    const std::size_t rawRecovered = CountRecovered(disks, WrittenDigests(rawOut));
    std::cout << fixture << ": --raw gave back " << rawRecovered << " of " << disks.size()
              << " disks byte for byte\n";
    if (c.rawMissesSome) {
      EXPECT_LT(rawRecovered, disks.size());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileSystemFixture,
    ::testing::Values(FixtureCase{"card", true, true}, FixtureCase{"hdf", true, true},
                      FixtureCase{"partitioned", true, true}, FixtureCase{"e01", true, true},
                      FixtureCase{"aff", true, true}, FixtureCase{"vmdk", true, true},
                      FixtureCase{"vhd", true, true}, FixtureCase{"split", true, true},
                      FixtureCase{"ext4", true, false}, FixtureCase{"ntfs", false, true},
                      FixtureCase{"exfat", true, true}, FixtureCase{"iso", false, true}),
    [](const ::testing::TestParamInfo<FixtureCase>& fixture) {
      return std::string(fixture.param.kind);
    });

// SCL archives stored as files of the card: whole, cut short, deleted, and
// fragmented over the holes other files left. Each is found through the file
// system, written as its file holds it (its own length, or what is stored of
// it), and a byte-stream hit at its first byte is the same find.
TEST(FileSystemArchives, CardGivesBackEveryArchiveAsItsFileHoldsIt) {
  const fs::path scl = testing::SclCorpusDir();
  if (scl.empty()) GTEST_SKIP() << "the shared SCL corpus is not present";
  const TempDir dir;
  const Manifest manifest = BuildFixture("card", dir.path(), {"--scl-corpus", scl.string()});
  if (!manifest.skipped.empty()) GTEST_SKIP() << manifest.skipped;
  // fixture path state shape layout stored sha256 corpus
  std::vector<std::vector<std::string>> archives;
  std::ifstream in(dir / "card.scl.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    archives.push_back(SplitTabs(line));
    ASSERT_EQ(archives.back().size(), 8u) << line;
    ASSERT_NE(archives.back()[0], "skipped") << line;
  }
  ASSERT_EQ(archives.size(), 4u);

  const ProgramResult run =
      RunProgram(QUILLMOOR_SCAN_PROGRAM, {"--json", "-o", "found", "card.img"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<Json> images = ImageObjects(run.output);
  for (const std::vector<std::string>& a : archives) {
    SCOPED_TRACE(a[1]);
    std::vector<const Json*> matches;
    for (const Json& image : images) {
      if (!image["source"].IsNull() && image["source"]["path"].text == a[1]) {
        matches.push_back(&image);
      }
    }
    ASSERT_EQ(matches.size(), 1u) << "files named in the report:" << SourcePaths(images);
    const Json& image = *matches.front();
    EXPECT_EQ(image["kind"].text, "scl");
    EXPECT_EQ(image["source"]["state"].text, a[2]);
    EXPECT_EQ(image["cut_short"].boolean, a[3] == "cut");
    EXPECT_EQ(image["source"]["stored"].number, std::stoll(a[5]));
    EXPECT_EQ(image["size"].number, std::stoll(a[5]));
    EXPECT_EQ(image["source"]["fragments"].items.size() > 1, a[4] == "fragmented");
    EXPECT_EQ(image["sha256"].text, a[6]);
    ASSERT_FALSE(image["output"].IsNull()) << "not written";
    EXPECT_EQ(fs::path(image["output"].text).extension(), ".scl");
    EXPECT_EQ(Sha256Hex(ReadFileBytes(dir / image["output"].text)), a[6]);
  }
}

// The text line says where a disk came from. The volume's wording may still
// change, so only the file's part is checked.
TEST(FileSystemReport, TextLineNamesTheFileItsStateAndTheBytesStored) {
  const TempDir dir;
  const Manifest manifest = BuildFixture("card", dir.path());
  if (!manifest.skipped.empty()) GTEST_SKIP() << manifest.skipped;

  const ProgramResult run =
      RunProgram(QUILLMOOR_SCAN_PROGRAM, {"-o", "found", "card.img"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.errors;
  struct Expected {
    std::string file;     // from "file" to "in"
    std::string note;     // what the line must hold after it
    std::string notHeld;  // what it must not
  };
  const std::vector<Expected> expected = {
      {"file ZXCARD/GAMES/EYEACHE.TRD in ", "", "deleted"},
      // A deleted fragmented disk, cut short by its collection.
      {"file ZXCARD/DEMOS/Enlight 97 Demo.trd in ",
       "(deleted, reassembled, cut short: 589,824 bytes stored)", ""},
      {"file ZXCARD/GAMES/Touhou Zero.trd in ", "(deleted)", ""},
      {"file ZXCARD/MUSIC/TS_MY.TRD in ", "(cut short: 250,880 bytes stored)", "deleted"},
  };
  for (const Expected& e : expected) {
    const auto at = run.output.find(e.file);
    ASSERT_NE(at, std::string::npos) << e.file << "\n" << run.output;
    const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
    EXPECT_NE(line.find(e.note), std::string::npos) << line;
    if (!e.notHeld.empty()) {
      EXPECT_EQ(line.find(e.notHeld), std::string::npos) << line;
    }
  }
}

// A file's name that says it is a disk is evidence no chance match has: a
// doubtful disk stored as "DOUBT.TRD" is written, its verdict still given,
// while the same bytes stored under another name are held back.
TEST(FileSystemReport, AFileNamedAsADiskIsNotHeldBackAsDoubtful) {
  const fs::path mkfs = "/usr/sbin/mkfs.vfat";
  const fs::path mcopy = "/usr/bin/mcopy";
  if (!fs::exists(mkfs) || !fs::exists(mcopy)) {
    GTEST_SKIP() << "mkfs.vfat or mcopy (dosfstools, mtools) is not installed";
  }
  const TempDir dir;
  // A disk-type byte and an identifier among zeros: a disk only by chance.
  const auto chanceDisk = [](std::uint8_t mark) {
    Bytes disk(TrdImageSize, 0);
    disk[DiskInfoOffset] = DiskType80Track2Side;
    disk[DiskInfoOffset + 4] = TrDosId;
    disk[8'000] = mark;
    return disk;
  };
  testing::WriteFileBytes(dir / "DOUBT.TRD", chanceDisk(1));
  testing::WriteFileBytes(dir / "DOUBT.BIN", chanceDisk(2));
  ASSERT_EQ(RunProgram(mkfs.string(), {"-C", "card.img", "4096"}, dir.path()).status, 0);
  for (const char* name : {"DOUBT.TRD", "DOUBT.BIN"}) {
    const ProgramResult copied =
        RunProgram(mcopy.string(), {"-i", "card.img", name, std::string("::/") + name}, dir.path());
    ASSERT_EQ(copied.status, 0) << copied.errors;
  }

  const ProgramResult run =
      RunProgram(QUILLMOOR_SCAN_PROGRAM, {"-o", "found", "card.img"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto lineOf = [&run](const std::string& name) {
    const auto at = run.output.find("file " + name + " in ");
    if (at == std::string::npos) return std::string();
    const auto start = run.output.rfind('\n', at) + 1;
    return run.output.substr(start, run.output.find('\n', at) - start);
  };
  const std::string named = lineOf("DOUBT.TRD");
  const std::string other = lineOf("DOUBT.BIN");
  EXPECT_NE(named.find("found/"), std::string::npos) << run.output;
  EXPECT_NE(named.find("[doubtful: "), std::string::npos) << named;
  EXPECT_EQ(named.find("not written"), std::string::npos) << named;
  EXPECT_NE(other.find("not written: doubtful"), std::string::npos) << run.output;
  const std::vector<std::string> written = testing::ListFolder(dir / "found");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(ReadFileBytes(dir / "found" / written[0]) == chanceDisk(1));
}

// --all --raw writes exactly what the window writes from the same image: the
// same names and the same bytes, whatever file systems it holds.
TEST(FileSystemReport, AllRawWritesTheWindowsFiles) {
  const TempDir dir;
  const Manifest manifest = BuildFixture("card", dir.path());
  if (!manifest.skipped.empty()) GTEST_SKIP() << manifest.skipped;

  const ProgramResult run =
      RunProgram(QUILLMOOR_SCAN_PROGRAM, {"--all", "--raw", "-o", "cli", "card.img"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.errors;
  // The window's run: the core with its default options, into the folder
  // beside the image.
  testing::RecordingSink window;
  ScanBuffer buffer;
  ExtractImages((dir / "card.img").string(), window, buffer);

  const std::vector<std::string> names = testing::ListFolder(dir / "cli");
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(testing::ListFolder(dir / "card_extract"), names);
  for (const std::string& name : names) {
    EXPECT_TRUE(ReadFileBytes(dir / "cli" / name) == ReadFileBytes(dir / "card_extract" / name))
        << name;
  }
}

}  // namespace
}  // namespace quillmoor
