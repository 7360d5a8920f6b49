// Where the outputs of a run go when it fails: an output that does not fit,
// a kill while the outputs are written, an output that is a link. Each
// output replaces its old file whole or not at all, no input changes, and
// no temporary file (NAME.tmp-XXXXXX) stays behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fault_files.h"
#include "log_builder.h"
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
    std::vector<std::string> args = {"LOG"};  // the command line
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

// logadif with a log of which every tenth record is on band ALL, so that
// it writes the ADIF file and the list of rejects. The files' date is fixed,
// so that every run writes the same bytes.
Job logadif_run(int records) {
    ::setenv("SOURCE_DATE_EPOCH", "691113600", 1);
    std::vector<logfile::QsoRecord> list;
    list.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
        char call[16];
        std::snprintf(call, sizeof call, "K%07d", i);
        list.push_back(test_support::make_record(
            call, static_cast<std::int8_t>(i % 10 == 0 ? 0 : 1 + i % 6), 690854447 + 60 * i));
    }
    return {"logadif",
            LOGADIF_PATH,
            {{"LOG.bin", test_support::log_bytes(list, 'C', "LOG")}},
            {"LOG.adi", "LOG.rej"},
            "logadif: ",
            1};
}

// logcab with the same log as logadif's: it writes the Cabrillo file, the
// check report and the list of rejects.
Job logcab_run(int records) {
    Job job = logadif_run(records);
    job.what = "logcab";
    job.program = LOGCAB_PATH;
    job.outputs = {"LOG.cbr", "LOG.chk", "LOG.rej"};
    job.write_failure = "logcab: ";
    job.args = {"--contest", "TEST", "--call", "N0CALL", "--sent", "14", "--rcvd", "number", "LOG"};
    return job;
}

// qslsort on a label file of one label for each of the calls K0000000,
// K0000001, ..., sorted by the country file of hamradio-files.
const char* const kCountryFile = "/usr/share/hamradio-files/cty.dat";
Job qslsort_run(int labels) {
    std::string text;
    for (int i = 0; i < labels; ++i) {
        char label[96];
        std::snprintf(label, sizeof label,
                      "\r\nConfirming QSO with:  %c%c%d%04d\r\n\r\n23-Nov-91 1631Z 20  CW  "
                      "599\r\n\r\n\r\n",
                      "KDGFJ"[i % 5], "ALKAA"[i % 5], i % 10, i / 10);
        text += label;
    }
    return {"qslsort",           QSLSORT_PATH,
            {{"LOG.qsl", text}}, {"LOG-bureau.qsl", "LOG-bureau.txt"},
            "qslsort: ",         1};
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
    const auto r = run_program(run.program, run.args, dir.path());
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
        const auto r = run_program(c.run.program, c.run.args, dir.path(), {},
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
        size_ = "size=" + std::to_string((bytes + 1023) / 1024) + "k";
        mounted_ =
            ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size_.c_str()) == 0;
    }
    // Leaves no inode free beyond the given number: a new file then fails
    // with ENOSPC, whatever room there is for bytes.
    bool leave_inodes(unsigned long free) {
        struct statvfs st;
        if (!mounted_ || ::statvfs(folder_.c_str(), &st) != 0) return false;
        const std::string options =
            size_ + ",nr_inodes=" + std::to_string(st.f_files - st.f_ffree + free);
        return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_ && ::umount(folder_.c_str()) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

  private:
    fs::path folder_;
    std::string size_;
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
        const auto r = run_program(c.run.program, c.run.args, dir);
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

// An output whose temporary file cannot be made for want of room or of a
// name, not of permission: the run fails as for an output it cannot open,
// naming the output, and the old one stays byte for byte (it is not
// written in place).
struct Unopenable {
    Job run;
    std::string output;
    std::string out;  // what standard output holds of the failure
};

std::vector<Unopenable> unopenable_cases(const std::string& name_of_log) {
    const std::string res = name_of_log + ".res", bin = name_of_log + ".bin",
                      qsl = name_of_log + ".qsl";
    return {
        {logdump_run(300), res, "cannot open " + res + "\n"},
        {logpack_run(300), bin, "cannot open " + bin + "\n"},
        {qsl_run(30, 300), "master.new", "QSL: unable to open master.new\n"},
        {qsl_run(30, 300), qsl, "QSL: unable to open " + qsl + " file\n"},
    };
}

// Every name in the folder but . and ..
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> names_of(const Files& files) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : files)
        names.insert(name);
    return names;
}

// No inode left on the disk (ENOSPC at the temporary file's creation): for
// qsl, none for master.new's temporary file and, in a second run, none for
// the label file's after it.
TEST(TemporaryFileCannotBeMade, NoInodeLeft) {
    {
        ScratchDir probe;
        SmallDisk disk(probe / "disk", 1 << 20);
        if (!disk.mounted() || !disk.leave_inodes(0))
            GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    }
    for (const Unopenable& c : unopenable_cases("LOG")) {
        const std::string what = c.run.what + " with no inode for " + c.output;
        const Files before = merged(c.run.inputs, old_outputs(c.run));
        ScratchDir scratch;
        SmallDisk disk(scratch / "disk", 1 << 20);
        const fs::path dir = scratch / "disk";
        lay_out(dir, before);
        // qsl makes master.new's temporary file first.
        ASSERT_TRUE(disk.leave_inodes(c.output == "LOG.qsl" ? 1 : 0)) << what;
        const auto r = run_program(c.run.program, c.run.args, dir);
        EXPECT_EQ(r.signal, 0) << what;
        EXPECT_EQ(r.exit_status, 1) << what;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << what << "\n" << r.out;
        EXPECT_EQ(r.err, c.run.what + ": " + c.output + ": No space left on device\n") << what;
        expect_as_before(dir, before, what);
        EXPECT_EQ(names_in(dir), names_of(before)) << what;
    }
}

// A folder reached by a path of many long names, opened and walked by
// descriptor: its path from / is longer than a path may be.
class DeepFolder {
  public:
    DeepFolder(const fs::path& top, int levels)
        : top_(::open(top.c_str(), O_RDONLY | O_DIRECTORY)) {
        fd_ = ::dup(top_);
        for (int i = 0; i < levels; ++i) {
            ::mkdirat(fd_, kLevel.c_str(), 0755);
            const int next = ::openat(fd_, kLevel.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd_);
            fd_ = next;
        }
        levels_ = levels;
    }
    ~DeepFolder() {
        // std::filesystem cannot remove what its paths cannot reach.
        clear();
        ::close(fd_);
        std::string path;
        for (int i = levels_; i > 0; --i) {
            path.clear();
            for (int j = 1; j < i; ++j)
                path += kLevel + "/";
            const int parent =
                path.empty() ? ::dup(top_) : ::openat(top_, path.c_str(), O_RDONLY | O_DIRECTORY);
            ::unlinkat(parent, kLevel.c_str(), AT_REMOVEDIR);
            ::close(parent);
        }
        ::close(top_);
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    // The folder's path from top.
    std::string path() const {
        std::string path;
        for (int i = 0; i < levels_; ++i)
            path += kLevel + "/";
        return path;
    }
    void write(const std::string& name, const std::string& bytes) const {
        const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    std::string read(const std::string& name) const {
        std::string bytes;
        const int fd = ::openat(fd_, name.c_str(), O_RDONLY);
        if (fd < 0) return "(none)";
        char block[4096];
        for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
            bytes.append(block, static_cast<std::size_t>(n));
        ::close(fd);
        return bytes;
    }
    void clear() const {
        for (const std::string& name : names())
            ::unlinkat(fd_, name.c_str(), 0);
    }
    std::set<std::string> names() const {
        std::set<std::string> names;
        DIR* d = ::fdopendir(::dup(fd_));
        // The copy shares its place in the folder with fd_.
        ::rewinddir(d);
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        ::closedir(d);
        return names;
    }

  private:
    inline static const std::string kLevel = std::string(250, 'd');
    int top_;
    int fd_;
    int levels_ = 0;
};

// A log whose path is so long that the output's name still fits a path
// but NAME.tmp-XXXXXX does not (ENAMETOOLONG at the temporary file's
// creation). qsl's master.new is in the folder it runs in: only its label
// file has the long name.
TEST(TemporaryFileCannotBeMade, NameTooLong) {
    ScratchDir scratch;
    const DeepFolder deep(scratch.path(), 16);
    // The outputs' paths (the log's name and four) are 4090 bytes long, the
    // most a path may be is 4095.
    const std::string base = std::string(4086 - deep.path().size(), 'L');
    const std::string name = deep.path() + base;
    for (const Unopenable& c : unopenable_cases(name)) {
        if (c.output == "master.new") continue;
        const std::string what =
            c.run.what + " with a name too long for " + c.output.substr(c.output.size() - 3);
        const std::string output = base + c.output.substr(name.size());
        Files before, top;
        for (const auto& [file, bytes] : merged(c.run.inputs, old_outputs(c.run))) {
            if (file == "master.qsl" || file == "master.new") {
                top[file] = bytes;
            } else {
                before[base + file.substr(3)] = bytes;
                deep.write(base + file.substr(3), bytes);
            }
        }
        lay_out(scratch.path(), top);
        ASSERT_EQ((deep.path() + output).size(), 4090u);
        const auto r = run_program(c.run.program, {name}, scratch.path());
        EXPECT_EQ(r.signal, 0) << what;
        EXPECT_EQ(r.exit_status, 1) << what;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << what;
        EXPECT_EQ(r.err, c.run.what + ": " + c.output + ": File name too long\n") << what;
        for (const auto& [file, bytes] : before)
            EXPECT_TRUE(deep.read(file) == bytes) << what << ": " << file.substr(file.size() - 4);
        EXPECT_EQ(deep.names(), names_of(before)) << what;
        expect_as_before(scratch.path(), top, what);
        for (const auto& [file, bytes] : top)
            fs::remove(scratch / file);
        deep.clear();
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
    const pid_t pid = test_support::start_program(run.program, run.args, dir);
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
            const pid_t pid = test_support::start_program(run.program, run.args, dir.path());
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
            const auto r = run_program(c.run.program, c.run.args, dir.path());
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
            const auto r = run_program(c.run.program, c.run.args, dir.path());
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
                const auto r = run_program(run.program, run.args, dir);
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

// A wrapper that runs the program under strace with the given options, its
// trace going to trace (or nowhere).
std::vector<std::string> under_strace(const std::string& options, const std::string& trace = "") {
    std::vector<std::string> command = {"strace", "-f",   "-o", trace.empty() ? "/dev/null" : trace,
                                        "-e",     options};
    if (test_support::sanitized_build()) {
        // The leak check cannot run in a traced program.
        const char* asan = std::getenv("ASAN_OPTIONS");
        command.insert(command.end(), {"-E", std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                                 ":detect_leaks=0"});
    }
    command.push_back("--");
    return command;
}

bool have_strace() {
    return fs::exists("/usr/bin/strace") || fs::exists("/bin/strace");
}

// The renames of a run's outputs, whichever call the C library makes of
// rename(3).
const std::string kRenames = "rename,renameat,renameat2";

// A run that replaces a pair of outputs, and the order of its renames.
struct Pair {
    Job run;
    std::vector<std::string> renames;
};

std::vector<Pair> pairs(int records) {
    std::vector<Pair> all = {{qsl_run(records / 3, records), {"LOG.qsl", "master.new"}},
                             {logadif_run(records), {"LOG.adi", "LOG.rej"}},
                             {logcab_run(records), {"LOG.cbr", "LOG.chk", "LOG.rej"}}};
    if (fs::exists(kCountryFile))
        all.push_back({qslsort_run(records), {"LOG-bureau.qsl", "LOG-bureau.txt"}});
    return all;
}

// What a run left of the pair: "old", "new", or "mixed" (or "broken" for an
// output that is neither).
std::string pair_state(const Job& run, const fs::path& dir, const Files& old, const Files& clean) {
    int olds = 0, news = 0;
    for (const std::string& name : run.outputs) {
        const std::string now = read_file(dir / name);
        if (now == old.at(name)) {
            ++olds;
        } else if (now == clean.at(name)) {
            ++news;
        } else {
            return "broken";
        }
    }
    return news == 0 ? "old" : olds == 0 ? "new" : "mixed";
}

// A rename that fails after the first one succeeded: the first is undone,
// both outputs stay old, and the run reports the output whose rename failed.
TEST(PairOfOutputs, ARenameThatFailsUndoesTheOther) {
    if (!have_strace()) GTEST_SKIP() << "no strace";
    for (const auto& [run, renames] : pairs(300)) {
        // Where there were no old outputs, the undone one is removed.
        for (std::size_t failing = 0; failing < 2 * renames.size(); ++failing) {
            const bool with_old = failing < renames.size();
            const std::string what = run.what + " with the rename of " +
                                     renames[failing % renames.size()] + " failing" +
                                     (with_old ? "" : ", no old outputs");
            ScratchDir dir;
            const Files before = with_old ? merged(run.inputs, old_outputs(run)) : run.inputs;
            lay_out(dir.path(), before);
            const auto r = run_program(run.program, run.args, dir.path(), {},
                                       under_strace("inject=" + kRenames + ":error=EIO:when=" +
                                                    std::to_string(failing % renames.size() + 1)));
            EXPECT_EQ(r.signal, 0) << what;
            EXPECT_EQ(r.exit_status, run.write_status) << what;
            EXPECT_EQ(r.err, run.write_failure + renames[failing % renames.size()] +
                                 ": Input/output error\n")
                << what;
            expect_as_before(dir.path(), before, what);
            // No temporary file and no link to an old output stays.
            EXPECT_EQ(names_in(dir.path()), names_of(before)) << what;
        }
    }
}

// A signal that comes at either rename waits until both are done: the run
// then ends by it with both outputs new, and leaves nothing of its own.
TEST(PairOfOutputs, ASignalAtARenameWaitsForTheOther) {
    if (!have_strace()) GTEST_SKIP() << "no strace";
    for (const auto& [run, renames] : pairs(300)) {
        const Files clean = clean_outputs(run);
        const Files old = old_outputs(run);
        for (const char* sig : {"SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT"}) {
            for (std::size_t at = 1; at <= run.outputs.size(); ++at) {
                const std::string what =
                    run.what + " sent " + sig + " at rename " + std::to_string(at);
                ScratchDir dir;
                const Files before = merged(run.inputs, old);
                lay_out(dir.path(), before);
                const auto r = run_program(run.program, run.args, dir.path(), {},
                                           under_strace("inject=" + kRenames + ":signal=" + sig +
                                                        ":when=" + std::to_string(at)));
                EXPECT_NE(r.signal, 0) << what;
                EXPECT_EQ(pair_state(run, dir.path(), old, clean), "new") << what;
                EXPECT_EQ(names_in(dir.path()), names_of(before)) << what;
                for (const auto& [name, bytes] : run.inputs)
                    EXPECT_TRUE(read_file(dir / name) == bytes) << what << ": " << name;
            }
        }
    }
}

// Signals at random moments of long runs: the pair is old or new, never
// one of each, and nothing of the run's own stays behind.
TEST(PairOfOutputs, SignalsAtRandomNeverLeaveAMixedPair) {
    constexpr int kRecords = test_support::sanitized_build() ? 20000 : 100000;
    std::mt19937 random(20261220);
    for (const auto& [run, renames] : pairs(kRecords)) {
        const Files clean = clean_outputs(run);
        const Files old = old_outputs(run);
        ScratchDir dir;
        lay_out(dir.path(), run.inputs);
        lay_out(dir.path(), old);
        // The time of a whole run, once the files are in the cache.
        test_support::wait_program(test_support::start_program(run.program, run.args, dir.path()));
        const auto start = std::chrono::steady_clock::now();
        test_support::wait_program(test_support::start_program(run.program, run.args, dir.path()));
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        const int signals[] = {SIGINT, SIGTERM, SIGHUP};
        std::map<std::string, int> states;
        for (int i = 0; i < 36; ++i) {
            lay_out(dir.path(), old);
            const int sig = signals[i % 3];
            const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(
                0, static_cast<long>(span.count()) * 3 / 2)(random));
            const pid_t pid = test_support::start_program(run.program, run.args, dir.path());
            std::this_thread::sleep_for(delay);
            ::kill(pid, sig);
            const auto r = test_support::wait_program(pid);
            const std::string what = run.what + " sent " + strsignal(sig) + " after " +
                                     std::to_string(delay.count()) + " us of " +
                                     std::to_string(span.count());
            const std::string state = pair_state(run, dir.path(), old, clean);
            ++states[state];
            EXPECT_TRUE(state == "old" || state == "new") << what << ": " << state;
            if (r.signal == 0) {
                EXPECT_EQ(state, "new") << what;
            }
            EXPECT_EQ(names_in(dir.path()), names_of(merged(run.inputs, old))) << what;
        }
        // The signals came both before and after the outputs were put in
        // place.
        EXPECT_GT(states["old"], 0) << run.what;
    }
}

// Each new output is synced before its rename, and its folder after the
// last rename: once the run says nothing of a failure, its outputs are on
// the disk under their names.
TEST(OutputsOnTheDisk, EachFileBeforeItsRenameAndTheFolderAfter) {
    if (!have_strace()) GTEST_SKIP() << "no strace";
    const std::regex open_call(R"re(^\d+ +openat\(AT_FDCWD, "([^"]*)", ([A-Z_|]+).*\) = (\d+)$)re");
    const std::regex sync_call(R"re(^\d+ +f(?:data)?sync\((\d+)\) += 0$)re");
    const std::regex rename_call(
        R"re(^\d+ +rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]*)", (?:AT_FDCWD, )?"([^"]*)".*\) = 0$)re");
    for (const Job& run : {logdump_run(3000), logpack_run(3000), qsl_run(3000, 3000),
                           logadif_run(3000), logcab_run(3000)}) {
        ScratchDir dir, traces;
        const Files before = merged(run.inputs, old_outputs(run));
        lay_out(dir.path(), before);
        const fs::path trace = traces / "trace";
        const auto r = run_program(
            run.program, run.args, dir.path(), {},
            under_strace("trace=fsync,fdatasync,openat,rename,renameat,renameat2", trace.string()));
        ASSERT_EQ(r.exit_status, 0) << run.what << "\n" << r.err;

        std::map<std::string, std::string> open_files;  // descriptor, name
        std::set<std::string> synced;                   // names
        std::set<std::string> renamed;                  // targets
        bool folder_synced_after_last = false;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_match(line, m, open_call)) {
                open_files[m[3]] = m[2].str().find("O_DIRECTORY") != std::string::npos
                                       ? "folder " + m[1].str()
                                       : m[1].str();
            } else if (std::regex_match(line, m, sync_call)) {
                const std::string name = open_files[m[1]];
                synced.insert(name);
                if (name == "folder ." && renamed.size() == run.outputs.size())
                    folder_synced_after_last = true;
            } else if (std::regex_match(line, m, rename_call)) {
                EXPECT_TRUE(synced.contains(m[1]))
                    << run.what << ": " << m[1] << " renamed unsynced";
                renamed.insert(m[2]);
            }
        }
        EXPECT_EQ(renamed, std::set<std::string>(run.outputs.begin(), run.outputs.end()))
            << run.what;
        EXPECT_TRUE(folder_synced_after_last) << run.what;
    }
}

}  // namespace
