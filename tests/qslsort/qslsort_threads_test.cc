// qslsort gives the same outputs, byte for byte, whatever the number of
// threads that share its work: big label files, cut into chunks at other
// places for each number, with the runs of a call across the cuts, a DOS
// end mark that leaves the last chunks empty, labels without a heading, a
// last label cut short, managers, dividers and the home country.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "country_fixture.h"
#include "qslsort/options.h"
#include "qslsort/qslsort.h"
#include "support.h"

namespace {

using test_support::Capture;
using test_support::dos;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

struct Shape {
    const char* name;
    bool sorted;         // as qsl writes them, else in any order
    std::size_t repeat;  // most labels in a row for one call
    bool end_mark;       // a DOS end mark two thirds in, and bytes after it
    bool cut_short;      // the last label cut in its fourth line
    bool lf_only;        // line ends without CR
};

std::string random_call(std::mt19937& random) {
    static const char* const kPrefixes[] = {"DL", "DA", "EA", "EA8", "G",  "M",   "GM", "K",
                                            "W",  "N",  "VE", "VK",  "3D", "KH6", "ZZ", "Q"};
    std::string call = kPrefixes[random() % 16];
    call += static_cast<char>('0' + random() % 10);
    for (std::size_t n = random() % 4; n > 0; --n)
        call += static_cast<char>('A' + random() % 26);
    switch (random() % 20) {
        case 0:
            return call + "/P";
        case 1:
            return "EA8/" + call;
        case 2:
            return call + "/4";
        case 3:
            std::transform(call.begin(), call.end(), call.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
            return call;
        default:
            return call;
    }
}

// About bytes of labels in the shape, from seed.
std::string label_file(const Shape& shape, unsigned seed, std::size_t bytes) {
    std::mt19937 random(seed);
    // (Sorted, the calls are taken in turn: enough for the whole file.)
    std::vector<std::string> calls(shape.sorted ? bytes / (30 * shape.repeat) + 1 : bytes / 400);
    for (std::string& call : calls)
        call = random_call(random);
    if (shape.sorted) std::sort(calls.begin(), calls.end());
    const char* const eol = shape.lf_only ? "\n" : "\r\n";
    std::string text;
    for (std::size_t i = 0; text.size() < bytes && i < calls.size(); ++i) {
        const std::string& call =
            shape.sorted ? calls[i % calls.size()] : calls[random() % calls.size()];
        for (std::size_t n = 1 + random() % shape.repeat; n > 0; --n) {
            const bool headed = random() % 50 != 0;
            text += eol;
            text += (headed ? "Confirming QSO with:  " + call : std::string("no heading")) + eol;
            text += eol;
            text += "23-Nov-91 1631Z 20  CW  " + std::to_string(random() % 1000) + eol;
            text += eol;
            text += eol;
        }
    }
    if (shape.end_mark) text.insert(text.size() * 2 / 3, "\x1a\r\nConfirming QSO with:  DL1X\r\n");
    if (shape.cut_short) text.resize(text.rfind("23-Nov-91") + 5);
    return text;
}

struct Outputs {
    int status = 0;
    std::string out, err, sorted, list;

    friend bool operator==(const Outputs&, const Outputs&) = default;
};

Outputs run_with(const ScratchDir& dir, qslsort::Options options, unsigned threads) {
    options.threads = threads;
    Capture out, err;
    Outputs o;
    o.status = qslsort::run(options, {out.file(), err.file()});
    o.out = out.text();
    o.err = err.text();
    o.sorted = read_file(dir / "labels-bureau.qsl");
    o.list = read_file(dir / "labels-bureau.txt");
    return o;
}

// The six-line blocks of a label file, sorted: the text up to a DOS end
// mark, a last line given its line end and a last label its blank lines;
// dividers left out and a manager taken off its heading.
std::vector<std::string> blocks_of(std::string text) {
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> blocks;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? end : end + 1 - at);
        if (end == std::string::npos) {
            line += line.back() == '\r' ? "\n" : "\r\n";
            end = text.size() - 1;
        }
        if (line.starts_with("Confirming QSO with:")) {
            const std::size_t via = line.find(" via ");
            if (via != std::string::npos) line.erase(via, line.find_first_of("\r\n") - via);
        }
        if (lines++ % 6 == 0) blocks.emplace_back();
        blocks.back() += line;
        at = end + 1;
    }
    for (; lines % 6 != 0; ++lines)
        blocks.back() += "\r\n";
    std::erase_if(blocks,
                  [](const std::string& b) { return b.starts_with("\r\nBureau bundle:  "); });
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

// The outputs of 2 and 8 threads are those of 1, whose sorted file holds
// the labels of the file.
void expect_same_outputs(const ScratchDir& dir, const qslsort::Options& options) {
    const Outputs one = run_with(dir, options, 1);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find(" labels, "), std::string::npos);
    EXPECT_TRUE(blocks_of(one.sorted) == blocks_of(read_file(dir / "labels.qsl")));
    for (const unsigned threads : {2u, 8u}) {
        const Outputs many = run_with(dir, options, threads);
        EXPECT_TRUE(many == one) << threads << " threads: " << many.out << " against " << one.out;
    }
}

TEST(QslsortThreads, SameOutputsForAnyNumberOfThreads) {
    static const Shape kShapes[] = {
        {"sorted, long runs", true, 400, false, false, false},
        {"in no order", false, 3, false, false, false},
        {"end mark", true, 20, true, false, false},
        {"cut short, LF only", false, 30, false, true, true},
    };
    ScratchDir dir;
    write_file(dir / "cty.dat", qslsort_test::kCountryFile);
    write_file(dir / "via.txt", "dl1a W3HNK\nEA8/DL2B DL1ABC\nK1 VK2XX\n");
    unsigned seed = 2026;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        // Over 2 MiB, so that 2 and 8 threads cut it into 2 and 3 or more
        // chunks.
        ++seed;
        write_file(dir / "labels.qsl", label_file(shape, seed, (5u << 20) / 2 + seed * 977));
        qslsort::Options options;
        options.name = (dir / "labels").string();
        options.cty = (dir / "cty.dat").string();
        options.cty_given = true;
        options.via = (dir / "via.txt").string();
        options.dividers = !shape.sorted;
        if (shape.end_mark) options.home = "DL";
        expect_same_outputs(dir, options);
    }
}

// Labels that come through a FIFO are read once the country index is
// built, so on several threads each chunk's countries are found as soon as
// its runs are, by the thread that found them (as for a regular file where
// the index is ready in time); on one thread, always after: the outputs
// are the same.
TEST(QslsortThreads, CountriesFoundWithTheRunsThroughAFifo) {
    ScratchDir dir;
    write_file(dir / "cty.dat", qslsort_test::kCountryFile);
    write_file(dir / "via.txt", "dl1a W3HNK\nEA8/DL2B DL1ABC\nK1 VK2XX\n");
    const Shape shape{"in no order", false, 3, false, false, false};
    const std::string text = label_file(shape, 7, (5u << 20) / 2);
    write_file(dir / "labels.qsl", text);
    qslsort::Options options;
    options.name = (dir / "labels").string();
    options.cty = (dir / "cty.dat").string();
    options.cty_given = true;
    options.via = (dir / "via.txt").string();
    const Outputs one = run_with(dir, options, 1);
    ASSERT_EQ(one.status, 0) << one.err;

    ASSERT_EQ(::mkfifo((dir / "fifo.qsl").c_str(), 0644), 0);
    std::thread writer([&] {
        const int fd = ::open((dir / "fifo.qsl").c_str(), O_WRONLY);
        if (fd < 0) return;
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    options.name = (dir / "fifo").string();
    options.threads = 8;
    Capture out, err;
    Outputs many;
    many.status = qslsort::run(options, {out.file(), err.file()});
    writer.join();
    many.out = out.text();
    many.err = err.text();
    many.sorted = read_file(dir / "fifo-bureau.qsl");
    many.list = read_file(dir / "fifo-bureau.txt");
    EXPECT_TRUE(many == one) << many.out << many.err << " against " << one.out;
}

// Whether this process has the file at path mapped.
bool is_mapped(const std::filesystem::path& path) {
    const std::string maps = read_file("/proc/self/maps");
    return maps.find(" " + path.string() + "\n") != std::string::npos;
}

// Another program cuts the label file short, or adds to it, while the run
// has it mapped (the country file, a FIFO, holds the run until then): the
// run is refused, and both old outputs stay as they were.
TEST(QslsortThreads, ALabelFileChangedWhileItIsReadIsRefused) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "cty.dat").c_str(), 0644), 0);
    const Shape shape{"sorted", true, 3, false, false, false};
    const std::string text = label_file(shape, 11, (5u << 20) / 2);
    for (const std::string how : {"cut short", "added to"}) {
        SCOPED_TRACE(how);
        write_file(dir / "labels.qsl", text);
        write_file(dir / "labels-bureau.qsl", "old labels\r\n");
        write_file(dir / "labels-bureau.txt", "old bundles\r\n");
        qslsort::Options options;
        options.name = (dir / "labels").string();
        options.cty = (dir / "cty.dat").string();
        options.cty_given = true;
        options.threads = 8;
        Capture out, err;
        int status = -1;
        std::thread run([&] { status = qslsort::run(options, {out.file(), err.file()}); });
        for (int wait = 0; wait < 20000 && !is_mapped(dir / "labels.qsl"); ++wait)
            ::usleep(1000);
        const bool mapped = is_mapped(dir / "labels.qsl");
        const int writer = ::open((dir / "labels.qsl").c_str(), O_WRONLY | O_APPEND);
        if (how == "cut short") {
            EXPECT_EQ(::ftruncate(writer, static_cast<off_t>(text.size() / 3)), 0);
        } else {
            EXPECT_EQ(::write(writer, "\r\n", 2), 2);
        }
        ::close(writer);
        const int cty = ::open((dir / "cty.dat").c_str(), O_WRONLY);
        EXPECT_EQ(
            ::write(cty, qslsort_test::kCountryFile.data(), qslsort_test::kCountryFile.size()),
            static_cast<ssize_t>(qslsort_test::kCountryFile.size()));
        ::close(cty);
        run.join();
        ASSERT_TRUE(mapped);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(err.text(), "qslsort: " + (dir / "labels.qsl").string() +
                                  ": changed while it was read, nothing written\n");
        EXPECT_EQ(read_file(dir / "labels-bureau.qsl"), "old labels\r\n");
        EXPECT_EQ(read_file(dir / "labels-bureau.txt"), "old bundles\r\n");
        EXPECT_TRUE(test_support::temporary_files(dir.path()).empty());
    }
}

// Labels all of one size, so that the cut of 2 threads falls where a label
// begins, or after the third line of one.
TEST(QslsortThreads, ChunksCutAtALabelAndInsideOne) {
    static const char* const kCalls[] = {"DL1ABC", "EA8ABC", "K1ABCD",
                                         "VK2ABC", "G4ABCD", "ZZ9ABC"};
    ScratchDir dir;
    write_file(dir / "cty.dat", qslsort_test::kCountryFile);
    for (const std::size_t tail : {std::size_t(0), std::size_t(68)}) {
        SCOPED_TRACE(tail);
        std::string text;
        for (std::size_t i = 0; i < 60000; ++i) {
            text += dos(std::string("\nConfirming QSO with:  ") + kCalls[i / 7 % 6] +
                        "\n\n23-Nov-91 1631Z 20  CW  599\n\n\n");
        }
        // Twice the size of the first three lines of a label, without a
        // line end: a last label of one line.
        text += std::string(tail, 'x');
        write_file(dir / "labels.qsl", text);
        qslsort::Options options;
        options.name = (dir / "labels").string();
        options.cty = (dir / "cty.dat").string();
        options.cty_given = true;
        expect_same_outputs(dir, options);
    }
}

}  // namespace
