// What the fault tests of outputs and inputs share: the files a run starts
// from, laid out in a folder, and the check of what a failed run leaves.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace fault_files {

using Files = std::map<std::string, std::string>;  // name, bytes

void lay_out(const std::filesystem::path& dir, const Files& files);

// A log of distinct calls K0000000, K0000001, ... on the six bands in turn.
std::string log_of(int records);

// The listing of a log, as logdump writes it.
std::string listing_of(const std::string& log);

// Every file of the folder as it was and no temporary file: what a run that
// failed leaves.
void expect_as_before(const std::filesystem::path& dir, const Files& before,
                      const std::string& what);

}  // namespace fault_files
