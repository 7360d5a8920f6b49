// A mapped file: its bytes as they stand; a file cut short while it is
// mapped reads as zeros past its new end, on any thread of the run, and is
// told as changed, as is one written to; any other SIGBUS still ends the
// program.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>

#include "logfile/mapped_file.h"
#include "logfile/processors.h"
#include "support.h"

namespace {

using test_support::ScratchDir;
using test_support::write_file;

// The file at path, open for reading, with its status.
struct Opened {
    int fd = -1;
    struct stat st = {};
    explicit Opened(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDONLY)) {
        if (fd >= 0) ::fstat(fd, &st);
    }
    ~Opened() {
        if (fd >= 0) ::close(fd);
    }
};

std::string three_pages() {
    std::string text;
    for (std::size_t i = 0; text.size() < 3 * 4096 + 100; ++i)
        text += "Confirming QSO with:  DL" + std::to_string(i % 10) + "ABC\r\n";
    return text;
}

TEST(MappedFile, GivesTheBytesAndIsUnchangedWhileNoOneWrites) {
    ScratchDir dir;
    const std::string text = three_pages();
    write_file(dir / "labels.qsl", text);
    Opened in(dir / "labels.qsl");
    logfile::MappedFile mapped;
    ASSERT_TRUE(mapped.map(in.fd, in.st));
    ::close(in.fd);  // the mapping keeps what it needs
    in.fd = -1;
    EXPECT_EQ(mapped.text(), text);
    EXPECT_FALSE(mapped.changed());

    // Moved, it is the same mapping; unmapped, nothing.
    logfile::MappedFile moved = std::move(mapped);
    EXPECT_FALSE(mapped.is_mapped());
    EXPECT_EQ(moved.text(), text);
    moved.unmap();
    EXPECT_TRUE(moved.text().empty());
    EXPECT_FALSE(moved.changed());
}

TEST(MappedFile, AnEmptyFileOrOneThatIsNotRegularIsLeftToBeRead) {
    ScratchDir dir;
    write_file(dir / "empty.qsl", "");
    ASSERT_EQ(::mkfifo((dir / "fifo.qsl").c_str(), 0644), 0);
    {
        Opened in(dir / "empty.qsl");
        logfile::MappedFile mapped;
        EXPECT_FALSE(mapped.map(in.fd, in.st));
    }
    const int fifo = ::open((dir / "fifo.qsl").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    struct stat st;
    ASSERT_EQ(::fstat(fifo, &st), 0);
    logfile::MappedFile mapped;
    EXPECT_FALSE(mapped.map(fifo, st));
    ::close(fifo);
}

// Another program writes to the file, grows it, or cuts it short: the
// pages past its new end read as zeros, on the run's own threads too, and
// the run is told.
TEST(MappedFile, AFileCutShortOrWrittenToIsToldAsChangedAndNeverEndsTheRun) {
    ScratchDir dir;
    const std::string text = three_pages();
    for (const std::string how : {"cut short", "grown", "written over"}) {
        SCOPED_TRACE(how);
        write_file(dir / "labels.qsl", text);
        Opened in(dir / "labels.qsl");
        logfile::MappedFile mapped;
        ASSERT_TRUE(mapped.map(in.fd, in.st));
        const int writer = ::open((dir / "labels.qsl").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        if (how == "cut short") {
            ASSERT_EQ(::ftruncate(writer, 4096), 0);
        } else if (how == "grown") {
            ASSERT_EQ(::pwrite(writer, "\r\n", 2, static_cast<off_t>(text.size())), 2);
        } else {
            // The same size, a time of change of its own.
            ASSERT_EQ(::pwrite(writer, "X", 1, 0), 1);
            const struct timespec later[2] = {{0, UTIME_OMIT},
                                              {in.st.st_mtim.tv_sec + 1, in.st.st_mtim.tv_nsec}};
            ASSERT_EQ(::futimens(writer, later), 0);
        }
        ::close(writer);
        if (how == "cut short") {
            // Read past the end on a thread of the run and on this one.
            std::size_t zeros = 0;
            std::thread reader = logfile::quiet_thread([&] {
                for (std::size_t i = 4096; i < 2 * 4096; ++i)
                    zeros += mapped.text()[i] == '\0';
            });
            reader.join();
            for (std::size_t i = 2 * 4096; i < text.size(); ++i)
                zeros += mapped.text()[i] == '\0';
            EXPECT_EQ(zeros, text.size() - 4096);
            EXPECT_EQ(mapped.text().substr(0, 4096), text.substr(0, 4096));
        }
        EXPECT_TRUE(mapped.changed());
    }
}

// The guard answers only for the pages of mapped files: a SIGBUS of any
// other memory still ends the program with it.
TEST(MappedFileDeathTest, AnyOtherBusErrorStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir dir;
    write_file(dir / "guarded.qsl", three_pages());
    write_file(dir / "other.qsl", three_pages());
    const auto fault = [&] {
        Opened guarded(dir / "guarded.qsl");
        logfile::MappedFile mapped;
        if (!mapped.map(guarded.fd, guarded.st)) std::_Exit(3);
        const int other = ::open((dir / "other.qsl").c_str(), O_RDWR);
        void* raw = ::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, other, 0);
        if (raw == MAP_FAILED || ::ftruncate(other, 0) != 0) std::_Exit(4);
        volatile const char* bytes = static_cast<const char*>(raw);
        std::_Exit(bytes[4096] == 'x' ? 5 : 6);
    };
    // (Under the sanitizers, their handler had SIGBUS before the guard,
    // and ends the program its own way.)
#ifdef CONTESTLOG_SANITIZED
    const auto ends = [](int status) { return status != 0; };
#else
    const auto ends = testing::KilledBySignal(SIGBUS);
#endif
    EXPECT_EXIT(fault(), ends, "");
    // And one that another process sends.
    const auto sent = [&] {
        Opened guarded(dir / "guarded.qsl");
        logfile::MappedFile mapped;
        if (!mapped.map(guarded.fd, guarded.st)) std::_Exit(3);
        ::kill(::getpid(), SIGBUS);
        std::_Exit(7);
    };
    EXPECT_EXIT(sent(), ends, "");
}

}  // namespace
