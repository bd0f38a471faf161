#pragma once

#include <filesystem>
#include <string>

namespace quillmoor::testing {

// Why a report cannot be checked against the shared DFXML schema here (the
// schema or xmllint is missing), or nothing when it can.
std::string DfxmlSchemaSkipReason();

// Checks the report at `report` (relative to `workDir`, or absolute) against
// the schema with xmllint.
void ExpectValidDfxml(const std::filesystem::path& workDir, const std::string& report);

}  // namespace quillmoor::testing
