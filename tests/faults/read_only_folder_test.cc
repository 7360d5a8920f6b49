// A folder that does not allow a new file, with outputs that exist and can
// be written: there is no room for a temporary file beside them, so they
// are written in place, as they always were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log_builder.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// Runs as a user for whom the folder's permission bits count: root ignores
// them, so a test run by root runs the program as nobody.
std::vector<std::string> unprivileged() {
    if (::geteuid() != 0) return {};
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

TEST(ReadOnlyFolder, OutputsThatCanBeWrittenAreWrittenInPlace) {
    if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv") && !fs::exists("/bin/setpriv"))
        GTEST_SKIP() << "running as root without setpriv: the folder's bits would not count";
    const std::string log = test_support::log_bytes(
        {test_support::make_record("N0CALL", 4, 474647010, 5, "MA", 123456789, 0, 1)}, 'C');
    const std::string listing =
        "01/15/85 1423    1  20 N0CALL         5   MA   ______ 123456789         0 1 0\r\n";
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::vector<std::pair<const char*, std::string>> inputs;
        std::vector<const char*> outputs;
    };
    const Case cases[] = {
        {LOGDUMP_PATH, {"LOG"}, {{"LOG.bin", log}}, {"LOG.res"}},
        {LOGPACK_PATH, {"LOG"}, {{"LOG.res", listing}}, {"LOG.bin"}},
        {QSL_PATH, {"LOG"}, {{"LOG.bin", log}, {"master.qsl", ""}}, {"master.new", "LOG.qsl"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        for (const auto& [name, bytes] : c.inputs)
            write_file(dir / name, bytes);
        for (const char* name : c.outputs) {
            write_file(dir / name, std::string(100000, 'x'));
            fs::permissions(dir / name, fs::perms::all);
        }
        // Nobody may make a file here now, but the outputs can be written.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        const auto r = run_program(c.program, c.args, dir.path(), {}, unprivileged());
        EXPECT_EQ(r.exit_status, 0) << c.program << "\n" << r.out << r.err;
        for (const char* name : c.outputs)
            EXPECT_NE(read_file(dir / name), std::string(100000, 'x')) << c.program << " " << name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                  static_cast<long>(c.inputs.size() + c.outputs.size()))
            << c.program;
    }
}

}  // namespace
