/*
 * Lets DFXML tests skip when the shared schema or xmllint is absent; otherwise xmllint checks a
 * report against that schema, and the current test fails with xmllint's errors on a non-zero exit.
 */
#include "dfxml_schema.h"

#include "run_program.h"

#include <gtest/gtest.h>

namespace quillmoor::testing {
namespace {

constexpr const char* Xmllint = "/usr/bin/xmllint";

}  // namespace

std::string DfxmlSchemaSkipReason() {
  if (!std::filesystem::exists(QUILLMOOR_DFXML_SCHEMA)) {
    return "the shared DFXML schema is not present; skipping";
  }
  if (!std::filesystem::exists(Xmllint))
    return "xmllint (libxml2-utils) is not installed; skipping";
  // An empty reason means both are present, so callers check empty() before validating.
  return "";
}

void ExpectValidDfxml(const std::filesystem::path& workDir, const std::string& report) {
  const ProgramResult lint =
      RunProgram(Xmllint, {"--noout", "--schema", QUILLMOOR_DFXML_SCHEMA, report}, workDir);
  EXPECT_EQ(lint.status, 0) << lint.errors;
}

}  // namespace quillmoor::testing
