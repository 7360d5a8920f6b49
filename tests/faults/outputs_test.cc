// Where the outputs of a run go when it fails: an output that does not fit,
// a kill while the outputs are written, an output that is a link. Each
// output replaces its old file whole or not at all, no input changes, and
// no temporary file (NAME.tmp-XXXXXX) stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fault_files.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using fault_files::expect_as_before;
using fault_files::Files;
using fault_files::lay_out;
using fault_files::listing_of;
using fault_files::log_of;
using test_support::read_file;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::temporary_files;
using test_support::write_file;

using test_support::kQslBanner;

// A master list of the calls M0000000, M0000001, ..., each worked on 40 m.
std::string master_of(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "M%07d      010000\r\n", i);
        text += line;
    }
    return text;
}

// One job of a program on the name LOG: its inputs, its outputs, and how
// it reports an output it could not write.
struct Job {
    std::string what;
    std::string program;
    Files inputs;
    std::vector<std::string> outputs;
    std::string write_failure;  // the message's start, before the output's name
    int write_status;
};

Job logdump_run(int records) {
    return {"logdump",   LOGDUMP_PATH,    {{"LOG.bin", log_of(records)}},
            {"LOG.res"}, "cannot write ", 1};
}

Job logpack_run(int records) {
    return {"logpack",   LOGPACK_PATH,    {{"LOG.res", listing_of(log_of(records))}},
            {"LOG.bin"}, "cannot write ", 1};
}

Job qsl_run(int master_lines, int records) {
    return {"qsl",
            QSL_PATH,
            {{"master.qsl", master_of(master_lines)}, {"LOG.bin", log_of(records)}},
            {"master.new", "LOG.qsl"},
            "QSL: unable to write ",
            255};
}

// What the outputs of the run hold before it: short files that no run
// writes.
Files old_outputs(const Job& run) {
    Files files;
    for (const std::string& name : run.outputs)
        files[name] = "old " + name + "\r\n";
    return files;
}

// The outputs of the run when nothing goes wrong.
Files clean_outputs(const Job& run) {
    ScratchDir dir;
    lay_out(dir.path(), run.inputs);
    const auto r = run_program(run.program, {"LOG"}, dir.path());
    EXPECT_EQ(r.signal, 0) << run.what;
    EXPECT_EQ(r.exit_status, 0) << run.what << "\n" << r.err;
    Files files;
    for (const std::string& name : run.outputs)
        files[name] = read_file(dir / name);
    return files;
}

Files merged(Files a, const Files& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// A run whose outputs cannot all fit, and which of them cannot.
struct TooLarge {
    Job run;
    std::vector<std::string> failing;  // in the order their messages come
};

std::vector<TooLarge> too_large_cases() {
    // The label file is the larger output of a log of many new calls, the
    // new master list that of a long master list (a label is about 65
    // bytes, a master line 22).
    return {
        {logdump_run(3000), {"LOG.res"}},
        {logpack_run(3000), {"LOG.bin"}},
        {qsl_run(100, 3000), {"LOG.qsl"}},
        {qsl_run(10000, 100), {"master.new"}},
        {qsl_run(10000, 3000), {"LOG.qsl", "master.new"}},
    };
}

// The smallest size among the failing outputs and the largest among the
// others.
std::pair<std::size_t, std::size_t> sizes(const TooLarge& c, const Files& clean) {
    std::size_t smallest_failing = SIZE_MAX, largest_fitting = 0;
    for (const auto& [name, bytes] : clean) {
        if (std::find(c.failing.begin(), c.failing.end(), name) != c.failing.end()) {
            smallest_failing = std::min(smallest_failing, bytes.size());
        } else {
            largest_fitting = std::max(largest_fitting, bytes.size());
        }
    }
    return {smallest_failing, largest_fitting};
}

// Each output larger than a file may be (a write past the limit fails
// with EFBIG): the message names the output, the status is that of a
// failed write, and the old files stay.
TEST(OutputsThatDoNotFit, UnderAFileSizeLimit) {
    for (const TooLarge& c : too_large_cases()) {
        const Files clean = clean_outputs(c.run);
        const auto [failing, fitting] = sizes(c, clean);
        ASSERT_LT(fitting, failing / 2) << c.run.what;
        const std::size_t limit =
            c.failing.size() == clean.size() ? failing / 2 : (failing + fitting) / 2;
        std::string err;
        for (const std::string& name : c.failing)
            err += c.run.write_failure + name + ": File too large\n";

        ScratchDir dir;
        const Files before = merged(c.run.inputs, old_outputs(c.run));
        lay_out(dir.path(), before);
        const auto r = run_program(c.run.program, {"LOG"}, dir.path(), {},
                                   test_support::file_size_limit(limit));
        const std::string what = c.run.what + " with " + c.failing.front() + " too large";
        EXPECT_EQ(r.signal, 0) << what;
        EXPECT_EQ(r.exit_status, c.run.write_status) << what;
        EXPECT_EQ(r.err, err) << what;
        expect_as_before(dir.path(), before, what);
    }
}

// A tmpfs of the given size on a folder, unmounted at the end of its scope.
class SmallDisk {
  public:
    SmallDisk(const fs::path& folder, std::size_t bytes) : folder_(folder) {
        fs::create_directory(folder);
        const std::string options = "size=" + std::to_string((bytes + 1023) / 1024) + "k";
        mounted_ =
            ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_ && ::umount(folder_.c_str()) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

  private:
    fs::path folder_;
    bool mounted_ = false;
};

std::size_t pages(std::size_t bytes) {
    return (bytes + 4095) / 4096 * 4096;
}

// The same outputs on a disk that fills up (ENOSPC), where that can be
// had: a tmpfs with room for the inputs, the old outputs and half of the
// smallest output that cannot fit. On it qsl's other output may find no
// room either, as both are written side by side.
TEST(OutputsThatDoNotFit, OnAFullDisk) {
    {
        ScratchDir probe;
        SmallDisk disk(probe / "disk", 64 << 10);
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    }
    for (const TooLarge& c : too_large_cases()) {
        const Files clean = clean_outputs(c.run);
        const Files before = merged(c.run.inputs, old_outputs(c.run));
        std::size_t room = sizes(c, clean).first / 2;
        for (const auto& [name, bytes] : before)
            room += pages(bytes.size());

        ScratchDir scratch;
        SmallDisk disk(scratch / "disk", pages(room));
        ASSERT_TRUE(disk.mounted());
        const fs::path dir = scratch / "disk";
        lay_out(dir, before);
        const auto r = run_program(c.run.program, {"LOG"}, dir);
        const std::string what = c.run.what + " with " + c.failing.front() + " too large";
        EXPECT_EQ(r.signal, 0) << what;
        EXPECT_EQ(r.exit_status, c.run.write_status) << what;
        if (c.run.outputs.size() == 1) {
            EXPECT_EQ(r.err,
                      c.run.write_failure + c.failing.front() + ": No space left on device\n")
                << what;
        } else {
            EXPECT_FALSE(r.err.empty()) << what;
            for (std::size_t at = 0; at < r.err.size();) {
                const std::size_t end = r.err.find('\n', at);
                const std::string line = r.err.substr(at, end - at);
                EXPECT_TRUE(line == c.run.write_failure + "master.new: No space left on device" ||
                            line == c.run.write_failure + "LOG.qsl: No space left on device")
                    << what << ": " << line;
                at = end == std::string::npos ? r.err.size() : end + 1;
            }
        }
        expect_as_before(dir, before, what);
    }
}

// Polls the folder until an output's temporary file shows or the program
// has ended; true in the first case.
bool wait_for_temporary_file(const fs::path& dir, pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        if (!temporary_files(dir).empty()) return true;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return false;
}

// How long the program takes from its first temporary file to its end, in
// the folder as it is.
std::chrono::microseconds writing_time(const Job& run, const fs::path& dir) {
    const pid_t pid = test_support::start_program(run.program, {"LOG"}, dir);
    const bool writing = wait_for_temporary_file(dir, pid);
    const auto start = std::chrono::steady_clock::now();
    const auto r = test_support::wait_program(pid);
    EXPECT_TRUE(writing) << run.what;
    EXPECT_EQ(r.exit_status, 0) << run.what;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// Kills the program by SIGKILL and by SIGINT at moments spread over the
// time from its first temporary file to its end (qsl sorts, then writes
// both files; each is renamed at the end): every output is then the old
// file or the whole new one, never a part. SIGINT also takes the temporary
// files away.
void kill_while_writing(const Job& run) {
    const Files clean = clean_outputs(run);
    const Files old = old_outputs(run);
    ScratchDir dir;
    lay_out(dir.path(), run.inputs);
    lay_out(dir.path(), old);
    const auto span = writing_time(run, dir.path());
    for (int sig : {SIGKILL, SIGINT}) {
        int killed_while_writing = 0;
        for (int per_cent : {0, 25, 50, 75, 95, 99}) {
            // A SIGKILL leaves its temporary files: they are not the test's
            // concern once it has found them.
            for (const std::string& name : temporary_files(dir.path()))
                fs::remove(dir / name);
            lay_out(dir.path(), old);
            const pid_t pid = test_support::start_program(run.program, {"LOG"}, dir.path());
            const bool writing = wait_for_temporary_file(dir.path(), pid);
            std::this_thread::sleep_for(span * per_cent / 100);
            ::kill(pid, sig);
            const auto r = test_support::wait_program(pid);

            const std::string what = run.what + " sent " + strsignal(sig) + " " +
                                     std::to_string(per_cent) + "% into " +
                                     std::to_string(span.count()) + " us of writing";
            bool all_new = true;
            for (const std::string& name : run.outputs) {
                const std::string now = read_file(dir / name);
                EXPECT_TRUE(now == old.at(name) || now == clean.at(name))
                    << what << ": " << name << " has " << now.size() << " bytes, the old one "
                    << old.at(name).size() << ", the new one " << clean.at(name).size();
                all_new = all_new && now == clean.at(name);
            }
            for (const auto& [name, bytes] : run.inputs)
                EXPECT_TRUE(read_file(dir / name) == bytes) << what << ": " << name << " changed";
            if (r.signal == 0) {
                EXPECT_EQ(r.exit_status, 0) << what;
                EXPECT_TRUE(all_new) << what;
            } else {
                EXPECT_EQ(r.signal, sig) << what;
                if (writing) ++killed_while_writing;
            }
            if (sig == SIGINT) {
                EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{}) << what;
            }
        }
        // The outputs are large enough that a kill at once finds them being
        // written.
        EXPECT_GT(killed_while_writing, 0) << run.what << " " << strsignal(sig);
    }
}

// Records enough for the writing to take some tens of milliseconds: the
// programs run many times slower with sanitizers.
constexpr int kManyRecords = test_support::sanitized_build() ? 30000 : 300000;

TEST(KilledWhileWriting, Logdump) {
    kill_while_writing(logdump_run(kManyRecords));
}

TEST(KilledWhileWriting, Logpack) {
    kill_while_writing(logpack_run(kManyRecords));
}

TEST(KilledWhileWriting, Qsl) {
    kill_while_writing(qsl_run(kManyRecords / 3, kManyRecords));
}

// Small runs for the link cases.
Job small_logdump() {
    return logdump_run(3);
}
Job small_logpack() {
    return logpack_run(3);
}
Job small_qsl() {
    return qsl_run(3, 3);
}

// Each output a symbolic link and a hard link to each input of its run (and
// the label file to master.new): the run is refused before anything is
// written, and the link and what it reaches stay as they were.
TEST(OutputsThatAreLinks, ToAnInputAreRefused) {
    const struct {
        Job run;
        std::string output;
        std::string input;
        std::string out;
        std::string err;
    } cases[] = {
        {small_logdump(), "LOG.res", "LOG.bin", "",
         "cannot write LOG.res: it is the same file as LOG.bin\n"},
        {small_logpack(), "LOG.bin", "LOG.res", "",
         "cannot write LOG.bin: it is the same file as LOG.res\n"},
        {small_qsl(), "master.new", "master.qsl",
         kQslBanner + "QSL: master.new would overwrite master.qsl\n", ""},
        {small_qsl(), "master.new", "LOG.bin",
         kQslBanner + "QSL: master.new would overwrite LOG.bin\n", ""},
        {small_qsl(), "LOG.qsl", "LOG.bin", kQslBanner + "QSL: LOG.qsl would overwrite LOG.bin\n",
         ""},
        {small_qsl(), "LOG.qsl", "master.qsl",
         kQslBanner + "QSL: LOG.qsl would overwrite the master list\n", ""},
        {small_qsl(), "LOG.qsl", "master.new",
         kQslBanner + "QSL: LOG.qsl would overwrite the master list\n", ""},
    };
    for (const auto& c : cases) {
        for (const bool symbolic : {true, false}) {
            const std::string what = c.run.what + ": " + c.output + " a " +
                                     (symbolic ? "symbolic" : "hard") + " link to " + c.input;
            ScratchDir dir;
            Files before = c.run.inputs;
            if (!before.contains(c.input)) before[c.input] = "old " + c.input + "\r\n";
            lay_out(dir.path(), before);
            if (symbolic) {
                fs::create_symlink(c.input, dir / c.output);
            } else {
                fs::create_hard_link(dir / c.input, dir / c.output);
            }
            const auto r = run_program(c.run.program, {"LOG"}, dir.path());
            EXPECT_EQ(r.signal, 0) << what;
            EXPECT_EQ(r.exit_status, 1) << what;
            EXPECT_EQ(r.out, c.out) << what;
            EXPECT_EQ(r.err, c.err) << what;
            expect_as_before(dir.path(), before, what);
            if (symbolic) {
                EXPECT_TRUE(fs::is_symlink(dir / c.output)) << what;
                EXPECT_EQ(fs::read_symlink(dir / c.output), c.input) << what;
            } else {
                EXPECT_EQ(fs::hard_link_count(dir / c.input), 2u) << what;
                EXPECT_TRUE(fs::equivalent(dir / c.input, dir / c.output)) << what;
            }
            for (const std::string& other : c.run.outputs) {
                if (other != c.output && !before.contains(other)) {
                    EXPECT_FALSE(fs::exists(dir / other)) << what << ": " << other << " written";
                }
            }
        }
    }
}

// An output that is a loop of symbolic links names no file that can be
// written: the run fails as for any output it cannot open, and the links
// stay as they were, not replaced by a file of their name.
TEST(OutputsThatAreLinks, InALoopAreKept) {
    const struct {
        Job run;
        std::string output;
        std::string message;  // on standard output
    } cases[] = {
        {small_logdump(), "LOG.res", "cannot open LOG.res\n"},
        {small_logpack(), "LOG.bin", "cannot open LOG.bin\n"},
        {small_qsl(), "master.new", "QSL: unable to open master.new\n"},
        {small_qsl(), "LOG.qsl", "QSL: unable to open LOG.qsl file\n"},
    };
    for (const auto& c : cases) {
        for (const bool to_itself : {true, false}) {
            const std::string what = c.run.what + ": " + c.output + " a link to " +
                                     (to_itself ? "itself" : "a link back to it");
            ScratchDir dir;
            Files before = c.run.inputs;
            for (const std::string& other : c.run.outputs) {
                if (other != c.output) before[other] = "old " + other + "\r\n";
            }
            lay_out(dir.path(), before);
            const std::string target = to_itself ? c.output : "back";
            fs::create_symlink(target, dir / c.output);
            if (!to_itself) fs::create_symlink(c.output, dir / "back");
            const auto r = run_program(c.run.program, {"LOG"}, dir.path());
            EXPECT_EQ(r.signal, 0) << what;
            EXPECT_EQ(r.exit_status, 1) << what;
            EXPECT_NE(r.out.find(c.message), std::string::npos) << what << "\n" << r.out;
            EXPECT_TRUE(fs::is_symlink(dir / c.output)) << what;
            if (fs::is_symlink(dir / c.output)) {
                EXPECT_EQ(fs::read_symlink(dir / c.output), target) << what;
            }
            if (!to_itself) {
                EXPECT_TRUE(fs::is_symlink(dir / "back")) << what;
            }
            expect_as_before(dir.path(), before, what);
        }
    }
}

class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t old_;
};

fs::perms permission_bits(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// An output that is a symbolic link to a file in another folder: the link
// stays a link and the file it ends at is replaced whole, keeping its
// permission bits; a file it names that is not there yet is made with 0666
// less the umask, as the outputs that are no link are. No temporary file
// stays in either folder.
TEST(OutputsThatAreLinks, ToAFileElsewhereStayLinks) {
    const Umask umask(002);
    const fs::perms fresh = static_cast<fs::perms>(0664);
    const fs::perms kept = static_cast<fs::perms>(0640);
    const struct {
        const char* what;
        const char* link;  // the output's link, from the run's folder
        const char* hop;   // a second link in the other folder, or null
        const char* file;  // the file the links end at, in the other folder
        bool exists;
    } kinds[] = {
        {"a link to a file", "../elsewhere/kept", nullptr, "kept", true},
        {"a link to a link to a file", "../elsewhere/hop", "kept", "kept", true},
        {"a link to no file yet", "../elsewhere/new", nullptr, "new", false},
    };
    for (const Job& run : {small_logdump(), small_logpack(), small_qsl()}) {
        const Files clean = clean_outputs(run);
        for (const std::string& output : run.outputs) {
            for (const auto& kind : kinds) {
                const std::string what = run.what + ": " + output + " " + kind.what;
                ScratchDir top;
                const fs::path dir = top / "run";
                const fs::path elsewhere = top / "elsewhere";
                fs::create_directory(dir);
                fs::create_directory(elsewhere);
                lay_out(dir, run.inputs);
                fs::create_symlink(kind.link, dir / output);
                if (kind.hop) fs::create_symlink(kind.hop, elsewhere / "hop");
                if (kind.exists) {
                    write_file(elsewhere / kind.file, "old " + output + "\r\n");
                    fs::permissions(elsewhere / kind.file, kept);
                }
                const auto r = run_program(run.program, {"LOG"}, dir);
                EXPECT_EQ(r.signal, 0) << what;
                EXPECT_EQ(r.exit_status, 0) << what << "\n" << r.err;
                EXPECT_EQ(fs::read_symlink(dir / output), kind.link) << what;
                if (kind.hop) {
                    EXPECT_EQ(fs::read_symlink(elsewhere / "hop"), kind.hop) << what;
                }
                ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(elsewhere / kind.file))) << what;
                EXPECT_TRUE(read_file(elsewhere / kind.file) == clean.at(output)) << what;
                EXPECT_EQ(permission_bits(elsewhere / kind.file), kind.exists ? kept : fresh)
                    << what;
                for (const std::string& other : run.outputs) {
                    if (other == output) continue;
                    EXPECT_TRUE(read_file(dir / other) == clean.at(other)) << what << ": " << other;
                    EXPECT_EQ(permission_bits(dir / other), fresh) << what << ": " << other;
                }
                EXPECT_EQ(temporary_files(dir), std::vector<std::string>{}) << what;
                EXPECT_EQ(temporary_files(elsewhere), std::vector<std::string>{}) << what;
                for (const auto& [name, bytes] : run.inputs)
                    EXPECT_TRUE(read_file(dir / name) == bytes) << what << ": " << name;
            }
        }
    }
}

}  // namespace
