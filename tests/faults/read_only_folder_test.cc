// A folder that does not allow a new file, with outputs that exist and can
// be written: there is no room for a temporary file beside them, so they
// are written in place, over their old bytes, and cut to their new length
// only at the end; a run that fails before it has written leaves them
// whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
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

std::vector<std::string> then(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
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
        std::string write_failure;  // the messages of a write that fails
        int write_status;
    };
    const Case cases[] = {
        {LOGDUMP_PATH,
         {"LOG"},
         {{"LOG.bin", log}},
         {"LOG.res"},
         "cannot write LOG.res: File too large\n",
         1},
        {LOGPACK_PATH,
         {"LOG"},
         {{"LOG.res", listing}},
         {"LOG.bin"},
         "cannot write LOG.bin: File too large\n",
         1},
        {QSL_PATH,
         {"LOG"},
         {{"LOG.bin", log}, {"master.qsl", ""}},
         {"master.new", "LOG.qsl"},
         "QSL: unable to write LOG.qsl: File too large\n"
         "QSL: unable to write master.new: File too large\n",
         255},
        {LOGADIF_PATH,
         {"LOG"},
         {{"LOG.bin", log}},
         {"LOG.adi"},
         "logadif: LOG.adi: File too large\n",
         1},
        {LOGCAB_PATH,
         {"--contest", "TEST", "--call", "N0CALL", "--sent", "14", "--rcvd", "number", "LOG"},
         {{"LOG.bin", log}},
         {"LOG.cbr", "LOG.chk"},
         "logcab: LOG.cbr: File too large\n",
         1},
        {QSLSHEET_PATH,
         {"LOG"},
         {{"LOG.qsl", test_support::dos("\nConfirming QSO with:  N0CALL\n\n"
                                        "15-Jan-85 1423Z 20  CW  599\n\n\n")}},
         {"LOG.pdf"},
         "qslsheet: LOG.pdf: File too large\n",
         1},
    };
    // The same bytes in every run.
    ::setenv("SOURCE_DATE_EPOCH", "691113600", 1);
    const std::string old(100000, 'x');
    // The build may lie where nobody may go (under /root): the programs
    // are run from a copy in a folder that everyone may read.
    ScratchDir bin;
    fs::permissions(bin.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    std::map<std::string, std::string> reachable;
    for (const Case& c : cases) {
        const fs::path copy = bin / fs::path(c.program).filename().string();
        fs::copy_file(c.program, copy, fs::copy_options::overwrite_existing);
        reachable[c.program] = copy.string();
    }
    for (const Case& c : cases) {
        // What the outputs are when nothing is in their way.
        std::vector<std::string> clean;
        {
            ScratchDir free;
            for (const auto& [name, bytes] : c.inputs)
                write_file(free / name, bytes);
            const auto r = run_program(c.program, c.args, free.path());
            ASSERT_EQ(r.exit_status, 0) << c.program;
            for (const char* name : c.outputs)
                clean.push_back(read_file(free / name));
        }
        // Every write fails (a file-size limit of 0): nothing was written, so
        // the old outputs are whole.
        for (const bool fails : {false, true}) {
            ScratchDir dir;
            fs::permissions(dir.path(), fs::perms::all);
            for (const auto& [name, bytes] : c.inputs)
                write_file(dir / name, bytes);
            for (const char* name : c.outputs) {
                write_file(dir / name, old);
                fs::permissions(dir / name, fs::perms::all);
            }
            // Nobody may make a file here now, but the outputs can be written.
            fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
            const auto wrapper =
                fails ? then(unprivileged(), test_support::file_size_limit(0)) : unprivileged();
            const auto r = run_program(reachable.at(c.program), c.args, dir.path(), {}, wrapper);
            const std::string what = std::string(c.program) + (fails ? " failing" : "");
            EXPECT_EQ(r.exit_status, fails ? c.write_status : 0) << what << "\n" << r.out << r.err;
            if (fails) {
                EXPECT_EQ(r.err, c.write_failure) << what;
            }
            for (std::size_t i = 0; i < c.outputs.size(); ++i)
                EXPECT_TRUE(read_file(dir / c.outputs[i]) == (fails ? old : clean[i]))
                    << what << " " << c.outputs[i];
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      static_cast<long>(c.inputs.size() + c.outputs.size()))
                << what;
        }
    }
}

}  // namespace
