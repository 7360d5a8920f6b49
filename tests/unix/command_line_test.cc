// The command line of logdump, logpack and qsl as a Unix user meets it: the
// real binaries in a scratch folder, whole console output and whole folders
// compared.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/version.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test_support::dos;
using test_support::log_bytes;
using test_support::make_record;
using test_support::ProgramResult;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

using Files = std::map<std::string, std::string>;  // path in the folder -> bytes

using test_support::kQslBanner;

// A log of one contact, and its listing.
std::string one_contact() {
    return log_bytes({make_record("K1ABC", 2, 474647010)});
}
const std::string kListing =
    dos("01/15/85 1423    1  80 K1ABC          0        ______         0         0 0 0\n");
// The listing packed again, by the name given: the record comes back with
// blanks for its short text.
std::string packed(const std::string& name) {
    return log_bytes({make_record("K1ABC", 2, 474647010, 0, "  ")}, 0, name);
}
const std::string kOtherLog = log_bytes({make_record("W1AW", 3, 474647070)});
const std::string kMaster = dos("K1ABC         010000\n");

std::string path_of(const std::string& program) {
    if (program == "logdump") return LOGDUMP_PATH;
    if (program == "logpack") return LOGPACK_PATH;
    return QSL_PATH;
}

void put(const fs::path& folder, const Files& files) {
    for (const auto& [name, bytes] : files) {
        fs::create_directories((folder / name).parent_path());
        if (name.back() == '/') {
            fs::create_directories(folder / name);
        } else {
            write_file(folder / name, bytes);
        }
    }
}

// Every file and folder under folder (a folder's name ends in '/').
Files contents(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            files[name + "/"] = "";
        } else {
            files[name] = read_file(entry.path());
        }
    }
    return files;
}

// Bytes as a failure shows them: a run of NULs as one count.
std::string shown(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0) {
            const std::size_t end = bytes.find_first_not_of('\0', i);
            text +=
                "<" + std::to_string((end == std::string::npos ? bytes.size() : end) - i) + " NUL>";
            i = end == std::string::npos ? bytes.size() : end;
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
        ++i;
    }
    return text;
}

// The whole folder is as expected: the same names, each with the same bytes.
void expect_folder(const fs::path& folder, const Files& expected, const std::string& what) {
    const Files got = contents(folder);
    std::vector<std::string> got_names, expected_names;
    for (const auto& entry : got)
        got_names.push_back(entry.first);
    for (const auto& entry : expected)
        expected_names.push_back(entry.first);
    EXPECT_EQ(got_names, expected_names) << what;
    for (const auto& [name, bytes] : expected) {
        const auto it = got.find(name);
        if (it == got.end()) continue;
        EXPECT_TRUE(it->second == bytes) << what << ": " << name << " holds\n  "
                                         << shown(it->second) << "\nexpected\n  " << shown(bytes);
    }
}

std::string version_line(const std::string& program) {
    return program + " (contestlog) " + CONTESTLOG_VERSION + "\n";
}

std::string help_text(const std::string& program) {
    if (program == "logdump")
        return "Usage: logdump NAME\n"
               "Lists a binary contest log as text.\n"
               "  reads  NAME.bin  the binary log (NAME may end in .bin or .res)\n"
               "  writes NAME.res  its listing, one line per contact, as DOS text\n"
               "See logdump(1).\n";
    if (program == "logpack")
        return "Usage: logpack NAME\n"
               "Packs a text listing back into a binary contest log.\n"
               "  reads  NAME.res  the listing, as logdump writes it (NAME may end in .res or "
               ".bin)\n"
               "  writes NAME.bin  the binary log\n"
               "See logpack(1).\n";
    return "Usage: qsl [NAME]\n"
           "Merges a binary contest log into the master list and writes its QSL labels.\n"
           "  reads  NAME.bin    the binary log (asked for when NAME is not given)\n"
           "  reads  master.qsl  the calls and bands confirmed so far\n"
           "  writes master.new  the master list with the log's new calls and bands\n"
           "  writes NAME.qsl    the labels for them\n"
           "See qsl(1).\n";
}

// Help and version: printed on standard output, status 0, and nothing read
// or written, whatever follows them.
TEST(UnixCommandLine, HelpAndVersion) {
    for (const std::string program : {"logdump", "logpack", "qsl"}) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--help"}, {"-h"}, {"--version"}, {"--help", "LOG"}, {"--version", "--help"}}) {
            ScratchDir dir;
            const Files files = {{"LOG.bin", one_contact()},
                                 {"LOG.res", kListing},
                                 {"master.qsl", kMaster},
                                 {"--help.bin", one_contact()}};
            put(dir.path(), files);
            const ProgramResult r = run_program(path_of(program), args, dir.path());
            const std::string& what = args[0];
            EXPECT_EQ(r.exit_status, 0) << program << " " << what;
            EXPECT_EQ(r.out, what == "--version" ? version_line(program) : help_text(program))
                << program << " " << what;
            EXPECT_EQ(r.err, "") << program << " " << what;
            expect_folder(dir.path(), files, program + " " + what);
        }
    }
}

// Only the first argument asks, only in exactly those spellings; "--" ends
// the options, so that any name can be given.
TEST(UnixCommandLine, EverythingElseIsAName) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        // logdump pauses after a failed open: one case of it.
        {"logdump",
         {"--", "--help"},
         1,
         "cannot open --help.bin\n",
         "logdump: --help.bin: No such file or directory\n"},
        {"logdump", {"--"}, 1, "no file specified\n", ""},
        {"logpack",
         {"--", "--version"},
         1,
         "cannot open --version.res\n",
         "logpack: --version.res: No such file or directory\n"},
        {"logpack",
         {"--", "--"},
         1,
         "cannot open --.res\n",
         "logpack: --.res: No such file or directory\n"},
        {"logpack",
         {"--Help"},
         1,
         "cannot open --Help.res\n",
         "logpack: --Help.res: No such file or directory\n"},
        {"logpack",
         {"-help"},
         1,
         "cannot open -help.res\n",
         "logpack: -help.res: No such file or directory\n"},
        {"logpack",
         {"-V"},
         1,
         "cannot open -V.res\n",
         "logpack: -V.res: No such file or directory\n"},
        {"logpack",
         {"--version=1"},
         1,
         "cannot open --version=1.res\n",
         "logpack: --version=1.res: No such file or directory\n"},
        {"logpack", {"LOG", "--help"}, 0, "LOGPACK: 1 calls read\n", ""},
        {"qsl",
         {"--", "--help"},
         1,
         kQslBanner + "READING master.qsl: 1 calls read\nQSL: unable to open --help.bin",
         "qsl: --help.bin: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        put(dir.path(), {{"LOG.res", kListing}, {"master.qsl", kMaster}});
        const ProgramResult r = run_program(path_of(c.program), c.args, dir.path());
        const std::string what = std::string(c.program) + " " + c.args[0];
        EXPECT_EQ(r.exit_status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
    }
}

// A name as the shell completes it (with the program's own extension or the
// other one) names the same log as the base name; a name that worked before
// works the same.
TEST(UnixCommandLine, NamesAsTheShellCompletesThem) {
    const struct {
        const char* program;
        Files before;
        std::string name;
        std::string out;
        std::string err;
        Files after;  // the whole folder
    } cases[] = {
        {"logdump",
         {{"contest.bin", one_contact()}},
         "contest.bin",
         "LOGDUMP:    1 calls read\n",
         "",
         {{"contest.bin", one_contact()}, {"contest.res", kListing}}},
        // An old listing is replaced.
        {"logdump",
         {{"contest.bin", one_contact()}, {"contest.res", "old"}},
         "contest.res",
         "LOGDUMP:    1 calls read\n",
         "",
         {{"contest.bin", one_contact()}, {"contest.res", kListing}}},
        {"logdump",
         {{"contest.2024/LOG.bin", one_contact()}},
         "contest.2024/LOG.bin",
         "LOGDUMP:    1 calls read\n",
         "",
         {{"contest.2024/", ""},
          {"contest.2024/LOG.bin", one_contact()},
          {"contest.2024/LOG.res", kListing}}},
        // Names that worked before: a dot in the base name, and a log whose
        // name ends in .bin before its own .bin.
        {"logdump",
         {{"my.log.bin", one_contact()}},
         "my.log",
         "LOGDUMP:    1 calls read\n",
         "",
         {{"my.log.bin", one_contact()}, {"my.log.res", kListing}}},
        {"logdump",
         {{"x.bin.bin", one_contact()}, {"x.bin", kOtherLog}},
         "x.bin",
         "LOGDUMP:    1 calls read\n",
         "",
         {{"x.bin.bin", one_contact()}, {"x.bin", kOtherLog}, {"x.bin.res", kListing}}},

        {"logpack",
         {{"contest.res", kListing}},
         "contest.res",
         "LOGPACK: 1 calls read\n",
         "",
         {{"contest.res", kListing}, {"contest.bin", packed("contest")}}},
        {"logpack",
         {{"contest.res", kListing}, {"contest.bin", "old"}},
         "contest.bin",
         "LOGPACK: 1 calls read\n",
         "",
         {{"contest.res", kListing}, {"contest.bin", packed("contest")}}},
        {"logpack",
         {{"my.log.res", kListing}},
         "my.log",
         "LOGPACK: 1 calls read\n",
         "",
         {{"my.log.res", kListing}, {"my.log.bin", packed("my.log")}}},
        {"logpack",
         {{"x.res.res", kListing}, {"x.res", "not a listing\r\n"}},
         "x.res",
         "LOGPACK: 1 calls read\n",
         "",
         {{"x.res.res", kListing}, {"x.res", "not a listing\r\n"}, {"x.res.bin", packed("x.res")}}},
        // The cut name is the one reported.
        {"logpack",
         {{"contest.bin", "old"}},
         "contest.bin",
         "cannot open contest.res\n",
         "logpack: contest.res: No such file or directory\n",
         {{"contest.bin", "old"}}},
        // Only a name that is a file is cut.
        {"logpack",
         {{"x.bin/", ""}, {"x.res", kListing}},
         "x.bin",
         "cannot open x.bin.res\n",
         "logpack: x.bin.res: No such file or directory\n",
         {{"x.bin/", ""}, {"x.res", kListing}}},
        {"logpack",
         {{"contest.res", kListing}},
         "contest.RES",
         "cannot open contest.RES.res\n",
         "logpack: contest.RES.res: No such file or directory\n",
         {{"contest.res", kListing}}},

        // qsl has always taken the name up to its first dot.
        {"qsl",
         {{"contest.bin", one_contact()}, {"master.qsl", kMaster}},
         "contest.res",
         kQslBanner + "READING master.qsl: 1 calls read\n"
                      "READING contest.bin: 1 calls read\n"
                      "QSL: 0 updates for master.qsl\n"
                      "QSL: 0 new calls for master.qsl\n"
                      "QSL: 0 new band only for master.qsl\n"
                      "Sorting 1 calls\n"
                      "WRITING master.qsl: 1 calls written\n"
                      "Calls worked on 1 bands: 1\n"
                      "Calls worked on 2 bands: 0\n"
                      "Calls worked on 3 bands: 0\n"
                      "Calls worked on 4 bands: 0\n"
                      "Calls worked on 5 bands: 0\n"
                      "Calls worked on 6 bands: 0\n"
                      "label count: 0\n",
         "",
         {{"contest.bin", one_contact()},
          {"master.qsl", kMaster},
          {"master.new", kMaster},
          {"contest.qsl", ""}}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        put(dir.path(), c.before);
        const ProgramResult r = run_program(path_of(c.program), {c.name}, dir.path());
        const std::string what = std::string(c.program) + " " + c.name;
        EXPECT_EQ(r.exit_status, c.err.empty() ? 0 : 1) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        expect_folder(dir.path(), c.after, what);
    }
}

// logadif and qslsheet take a name as logdump and logpack do: NAME.bin (or
// NAME.res, NAME.qsl) when it is there, else a name the shell completed loses
// only its own ending, and only when it names a file. Each case lists the
// files of the folder afterwards, and the input named on the first line of an
// ADIF file tells which log was read.
TEST(UnixCommandLine, OurProgramsTakeNamesAsLogdumpDoes) {
    const std::string labels =
        dos("\nConfirming QSO with:  K1ABC\n\n15-Jan-85 1423Z 80  SSB 59 \n\n\n");
    const struct {
        const char* program;
        std::vector<std::string> arguments;
        Files before;
        int status;
        std::string read;                // the input read, "" when none
        std::vector<std::string> after;  // the names in the folder afterwards
    } cases[] = {
        {"logadif",
         {"contest"},
         {{"contest.bin", one_contact()}},
         0,
         "contest.bin",
         {"contest.adi", "contest.bin"}},
        {"logadif",
         {"contest.bin"},
         {{"contest.bin", one_contact()}},
         0,
         "contest.bin",
         {"contest.adi", "contest.bin"}},
        {"logadif",
         {"CONTEST.BIN"},
         {{"CONTEST.BIN", one_contact()}},
         0,
         "CONTEST.BIN",
         {"CONTEST.BIN", "CONTEST.adi"}},
        // Without -l the log is read whichever ending was completed.
        {"logadif",
         {"contest.res"},
         {{"contest.bin", one_contact()}, {"contest.res", kListing}},
         0,
         "contest.bin",
         {"contest.adi", "contest.bin", "contest.res"}},
        {"logadif",
         {"-l", "contest.bin"},
         {{"contest.bin", one_contact()}, {"contest.res", kListing}},
         0,
         "contest.res",
         {"contest.adi", "contest.bin", "contest.res"}},
        // Other dots are a part of the name: my.log is my.log.bin, never my.bin.
        {"logadif",
         {"my.log"},
         {{"my.log.bin", one_contact()}, {"my.bin", kOtherLog}},
         0,
         "my.log.bin",
         {"my.bin", "my.log.adi", "my.log.bin"}},
        {"logadif", {"my.log"}, {{"my.bin", kOtherLog}}, 1, "", {"my.bin"}},
        {"logadif", {"contest.qsl"}, {{"contest.bin", one_contact()}}, 1, "", {"contest.bin"}},
        // NAME.bin first: x.bin is the log x.bin.bin when that is there.
        {"logadif",
         {"x.bin"},
         {{"x.bin.bin", one_contact()}, {"x.bin", kOtherLog}},
         0,
         "x.bin.bin",
         {"x.bin", "x.bin.adi", "x.bin.bin"}},
        // A name whose .bin file is missing is not cut.
        {"logadif", {"contest"}, {{"contest.res", kListing}}, 1, "", {"contest.res"}},
        {"logadif", {"contest.bin"}, {{"contest.res", kListing}}, 1, "", {"contest.res"}},

        {"qslsheet", {"contest"}, {{"contest.qsl", labels}}, 0, "", {"contest.pdf", "contest.qsl"}},
        {"qslsheet",
         {"contest.qsl"},
         {{"contest.qsl", labels}},
         0,
         "",
         {"contest.pdf", "contest.qsl"}},
        {"qslsheet",
         {"CONTEST.QSL"},
         {{"CONTEST.QSL", labels}},
         0,
         "",
         {"CONTEST.QSL", "CONTEST.pdf"}},
        {"qslsheet",
         {"my.log"},
         {{"my.log.qsl", labels}, {"my.qsl", labels}},
         0,
         "",
         {"my.log.pdf", "my.log.qsl", "my.qsl"}},
        {"qslsheet", {"my.log"}, {{"my.qsl", labels}}, 1, "", {"my.qsl"}},
        {"qslsheet",
         {"x.qsl"},
         {{"x.qsl.qsl", labels}, {"x.qsl", labels}},
         0,
         "",
         {"x.qsl", "x.qsl.pdf", "x.qsl.qsl"}},
        // Only its own ending is cut.
        {"qslsheet", {"contest.bin"}, {{"contest.qsl", labels}}, 1, "", {"contest.qsl"}},
        {"qslsheet", {"contest.qsl"}, {{"contest.bin", one_contact()}}, 1, "", {"contest.bin"}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        put(dir.path(), c.before);
        const std::string path = std::string(c.program) == "logadif" ? LOGADIF_PATH : QSLSHEET_PATH;
        const ProgramResult r = run_program(path, c.arguments, dir.path());
        std::string what = c.program;
        for (const std::string& a : c.arguments)
            what += " " + a;
        EXPECT_EQ(r.exit_status, c.status) << what << "\n" << r.err;
        std::vector<std::string> names;
        for (const auto& entry : contents(dir.path()))
            names.push_back(entry.first);
        EXPECT_EQ(names, c.after) << what;
        for (const auto& [name, bytes] : c.before)
            EXPECT_EQ(read_file(dir.path() / name), bytes) << what << ": input " << name;
        if (!c.read.empty()) {
            const std::string adi = c.after[0].ends_with(".adi") ? c.after[0] : c.after[1];
            const std::string first_line = read_file(dir.path() / adi).substr(0, c.read.size() + 2);
            EXPECT_EQ(first_line, c.read + ", ") << what;
        }
        if (c.status == 1) {
            EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << what << r.err;
        }
    }
}

// A DOS log keeps its upper-case name on a Unix disk: the name the shell
// completes is the file to read, and the output takes the program's own
// extension beside it.
TEST(UnixCommandLine, UpperCaseExtensions) {
    const struct {
        const char* program;
        Files before;
        std::string name;
        std::string out;
        Files after;
    } cases[] = {
        {"logdump",
         {{"CONTEST.BIN", one_contact()}},
         "CONTEST.BIN",
         "LOGDUMP:    1 calls read\n",
         {{"CONTEST.BIN", one_contact()}, {"CONTEST.res", kListing}}},
        {"logpack",
         {{"CONTEST.RES", kListing}},
         "CONTEST.RES",
         "LOGPACK: 1 calls read\n",
         {{"CONTEST.RES", kListing}, {"CONTEST.bin", packed("CONTEST")}}},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        put(dir.path(), c.before);
        const ProgramResult r = run_program(path_of(c.program), {c.name}, dir.path());
        const std::string what = std::string(c.program) + " " + c.name;
        EXPECT_EQ(r.exit_status, 0) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, "") << what;
        expect_folder(dir.path(), c.after, what);
    }
}

// Runs as a user without the rights the test takes away: as root, through
// setpriv as nobody; empty when that cannot be done.
bool without_rights(std::vector<std::string>& wrapper) {
    if (::geteuid() != 0) return true;
    if (::access("/usr/bin/setpriv", X_OK) != 0) return false;
    wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    return true;
}

// The reason after every failed open, for what a missing file or a folder
// in its place does not show (those are in each program's own tests).
TEST(UnixCommandLine, ReasonsForFailedOpens) {
    std::vector<std::string> wrapper;
    if (!without_rights(wrapper)) GTEST_SKIP() << "running as root without setpriv";
    const std::string long_name(300, 'N');
    const struct {
        const char* program;
        Files before;
        std::vector<std::string> unreadable;  // files and folders made 0555, or 0000 for a file
        const char* cwd;
        std::string name;
        std::string out;
        std::string err;
    } cases[] = {
        // logdump pauses after a failed open: one case of it, through the
        // completed name.
        {"logdump",
         {{"LOG.bin", one_contact()}},
         {"LOG.bin"},
         ".",
         "LOG.bin",
         "cannot open LOG.bin\n",
         "logdump: LOG.bin: Permission denied\n"},
        {"logpack",
         {{"LOG.res", kListing}},
         {"LOG.res"},
         ".",
         "LOG",
         "cannot open LOG.res\n",
         "logpack: LOG.res: Permission denied\n"},
        {"logpack",
         {{"ro/LOG.res", kListing}},
         {"ro/"},
         ".",
         "ro/LOG",
         "cannot open ro/LOG.bin\n",
         "logpack: ro/LOG.bin: Permission denied\n"},
        {"logpack",
         {},
         {},
         ".",
         long_name,
         "cannot open " + long_name + ".res\n",
         "logpack: " + long_name + ".res: File name too long\n"},
        {"qsl",
         {{"LOG.bin", one_contact()}, {"master.qsl", kMaster}},
         {"LOG.bin"},
         ".",
         "LOG",
         kQslBanner + "READING master.qsl: 1 calls read\nQSL: unable to open LOG.bin",
         "qsl: LOG.bin: Permission denied\n"},
        // master.new is written in the working folder.
        {"qsl",
         {{"ro/LOG.bin", one_contact()}, {"ro/master.qsl", kMaster}},
         {"ro/"},
         "ro",
         "LOG",
         kQslBanner + "READING master.qsl: 1 calls read\n"
                      "READING LOG.bin: 1 calls read\n"
                      "QSL: 0 updates for master.qsl\n"
                      "QSL: 0 new calls for master.qsl\n"
                      "QSL: 0 new band only for master.qsl\n"
                      "QSL: unable to open master.new\n",
         "qsl: master.new: Permission denied\n"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        put(dir.path(), c.before);
        const Files before = contents(dir.path());
        for (const std::string& name : c.unreadable)
            fs::permissions(dir / name, name.back() == '/' ? fs::perms(0555) : fs::perms::none);
        const ProgramResult r = run_program(path_of(c.program), {c.name}, dir / c.cwd, {}, wrapper);
        for (const std::string& name : c.unreadable)
            fs::permissions(dir / name, fs::perms::owner_all);
        const std::string what = std::string(c.program) + " " + c.name.substr(0, 20);
        EXPECT_EQ(r.exit_status, 1) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        expect_folder(dir.path(), before, what);
    }
}

}  // namespace
