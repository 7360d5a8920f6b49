// Reading label files: six lines to a label, DOS text, and the one reading
// that keeps the labels and the summary the text size is chosen from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logfile/label_file.h"
#include "support.h"

namespace {

using test_support::dos;
using test_support::ScratchDir;
using test_support::write_file;

// The three vectors run in parallel: labels[i], visible[i] and first_lines[i] belong to the same
// label, and visible[i][j] goes with labels[i][j]. A visible count can exceed the size of its
// text, where the reader kept only part of a long line.
struct ReadBack {
    std::vector<std::vector<std::string>> labels;
    std::vector<std::vector<std::size_t>> visible;
    std::vector<std::uint64_t> first_lines;
};

// Non-fatal EXPECT checks are used here because an ASSERT returns without a value, which a
// function that returns a ReadBack cannot do.
ReadBack read_labels(const std::string& bytes) {
    ScratchDir dir;
    write_file(dir / "L.qsl", bytes);
    logfile::InputFile in;
    EXPECT_TRUE(in.open(dir / "L.qsl"));
    logfile::LabelReader reader(in);
    ReadBack back;
    logfile::Label label;
    // One Label is filled anew on each round, so its lines are taken over before the next call,
    // and only the first line_count of them belong to the current label.
    while (reader.next(label)) {
        back.labels.emplace_back();
        back.visible.emplace_back();
        back.first_lines.push_back(label.first_line_number);
        for (std::size_t i = 0; i < label.line_count; ++i) {
            back.labels.back().push_back(label.lines[i].text);
            back.visible.back().push_back(label.lines[i].visible);
        }
    }
    // The loop stops on false alone, so without this check a read error could pass for the end of
    // the text.
    EXPECT_EQ(reader.error(), 0);
    return back;
}

using Lines = std::vector<std::string>;

TEST(LabelFile, SixLinesToALabelTheLastMayBeShort) {
    const ReadBack back =
        read_labels(dos("\nConfirming QSO with:  AA0SCA\n\n23-Nov-91 1631Z 20  CW  599\n\n\n"
                        "Confirming QSO with:  AA0U\n\n23-Nov-91 0216Z 20  CW  599\n"
                        "23-Nov-91 1045Z 15  CW  599\n\n\n"
                        "\nConfirming QSO with:  K1ABC\n\n23-Nov-91 1045Z 15  CW  599\n"));
    ASSERT_EQ(back.labels.size(), 3u);
    EXPECT_EQ(back.labels[0], (Lines{"", "Confirming QSO with:  AA0SCA", "",
                                     "23-Nov-91 1631Z 20  CW  599", "", ""}));
    EXPECT_EQ(back.labels[1],
              (Lines{"Confirming QSO with:  AA0U", "", "23-Nov-91 0216Z 20  CW  599",
                     "23-Nov-91 1045Z 15  CW  599", "", ""}));
    EXPECT_EQ(back.labels[2],
              (Lines{"", "Confirming QSO with:  K1ABC", "", "23-Nov-91 1045Z 15  CW  599"}));
    EXPECT_EQ(back.first_lines, (std::vector<std::uint64_t>{1, 7, 13}));
}

TEST(LabelFile, DosTextRules) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Lines> labels;
    };
    // The Ctrl-Z case splits its literal because a hex escape takes in every hex digit that
    // follows, so \x1AC would be a single escape. Text without lines makes no label, while one
    // blank line makes a label with one empty line. A line of blanks is trimmed to nothing but
    // still takes its place among the six.
    const Case cases[] = {
        {"empty", "", {}},
        {"only a Ctrl-Z", "\x1A\r\n", {}},
        {"one blank line", "\r\n", {{""}}},
        {"a Ctrl-Z ends the text",
         "A\r\nB\r\n\x1A"
         "C\r\nD\r\n",
         {{"A", "B"}}},
        {"plain line feeds and a last line without one", "A\nB\nC", {{"A", "B", "C"}}},
        {"a CR inside a line is dropped", "A\rB\r\n", {{"AB"}}},
        {"blanks at the end of a line print nothing", "AB   \r\n    \r\n", {{"AB", ""}}},
        {"blanks inside and before are kept", "  A  B\r\n", {{"  A  B"}}},
        {"seven lines make two labels",
         "1\n2\n3\n4\n5\n6\n7\n",
         {{"1", "2", "3", "4", "5", "6"}, {"7"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_labels(c.bytes).labels, c.labels) << c.what;
    }
}

// A line longer than any label is kept only so far, but its length is
// known whole; a line read in several pieces is one line.
TEST(LabelFile, LongLines) {
    const std::string piecewise(700, 'x');
    // These are 1500 + 1 + 300 = 1801 characters, of which 1501 are visible. The z lies past the
    // kept part, so it shows in the count alone, and the blanks after it must be left out of the
    // count although they too come after the cut.
    const std::string huge = std::string(1500, 'y') + "z" + std::string(300, ' ');
    const ReadBack back = read_labels(dos(piecewise + "\n" + huge + "\nnext\n"));
    ASSERT_EQ(back.labels.size(), 1u);
    ASSERT_EQ(back.labels[0].size(), 3u);
    EXPECT_EQ(back.labels[0][0], piecewise);
    EXPECT_EQ(back.visible[0][0], 700u);
    EXPECT_EQ(back.labels[0][1], std::string(logfile::LabelReader::kKeptChars, 'y'));
    EXPECT_EQ(back.visible[0][1], 1501u);
    EXPECT_EQ(back.labels[0][2], "next");
}

struct WholeFile {
    bool ok = false;
    logfile::LabelFileSummary summary;
    logfile::LabelStore lines;
};

// fitting is the greatest line width with which the labels are still kept. The reader and its file
// end with this function, so the summary and the store must hold by themselves what the tests look
// at later.
WholeFile read_whole(const std::string& bytes, std::size_t fitting) {
    ScratchDir dir;
    write_file(dir / "L.qsl", bytes);
    logfile::InputFile in;
    EXPECT_TRUE(in.open(dir / "L.qsl"));
    logfile::LabelReader reader(in);
    WholeFile whole;
    whole.ok = logfile::read_labels(reader, fitting, whole.summary, whole.lines);
    return whole;
}

TEST(LabelFile, ReadOnceFindsTheWidestLineAndKeepsTheLabels) {
    WholeFile whole =
        read_whole(dos("\nConfirming QSO with:  AA0SCA\n\n23-Nov-91 1631Z 20  CW  599\n\n\n"
                       "\nConfirming QSO with:  VP2E/K1ABCDE   \n\nx\n"),
                   49);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.summary.labels, 2u);
    EXPECT_EQ(whole.summary.last_label_lines, 4u);
    EXPECT_EQ(whole.summary.widest, 34u);
    EXPECT_EQ(whole.summary.widest_line_number, 8u);
    EXPECT_EQ(whole.summary.widest_text, "Confirming QSO with:  VP2E/K1ABCDE");
    // The text is compared before StoredLabels goes over the store, because that pass uses the
    // store up.
    EXPECT_EQ(whole.lines.text(),
              "\nConfirming QSO with:  AA0SCA\n\n23-Nov-91 1631Z 20  CW  599\n\n\n"
              "\nConfirming QSO with:  VP2E/K1ABCDE\n\nx\n");

    // The stored labels are the labels the file holds, line for line.
    logfile::StoredLabels stored(whole.lines);
    logfile::Label label;
    std::vector<Lines> labels;
    std::vector<std::uint64_t> first_lines;
    while (stored.next(label)) {
        labels.emplace_back();
        first_lines.push_back(label.first_line_number);
        for (std::size_t i = 0; i < label.line_count; ++i) {
            labels.back().push_back(label.lines[i].text);
            // Every line here fits and is stored without its end blanks, so the visible count is
            // just the size of the text.
            EXPECT_EQ(label.lines[i].visible, label.lines[i].text.size());
        }
    }
    EXPECT_EQ(labels, (std::vector<Lines>{{"", "Confirming QSO with:  AA0SCA", "",
                                           "23-Nov-91 1631Z 20  CW  599", "", ""},
                                          {"", "Confirming QSO with:  VP2E/K1ABCDE", "", "x"}}));
    EXPECT_EQ(first_lines, (std::vector<std::uint64_t>{1, 7}));
}

// A line too wide for any label means no PDF: nothing more is kept, but
// the summary still names the widest line of the whole file.
TEST(LabelFile, ReadOnceKeepsNothingPastALineTooWide) {
    const std::string wide(40, 'w');
    const WholeFile whole = read_whole(
        dos("A\n" + wide + "\nB\n" + wide + "ww\nC\n" + std::string(100, ' ') + "\n"), 39);
    // A line too wide is an answer, not a failed read, so the result is still true.
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.summary.labels, 1u);
    EXPECT_EQ(whole.summary.widest, 42u);
    EXPECT_EQ(whole.summary.widest_line_number, 4u);
    EXPECT_EQ(whole.lines.text(), "");
    // The limit is inclusive: 40 characters with 40 fitting keep the whole text.
    EXPECT_EQ(read_whole(dos("A\n" + wide + "\n"), 40).lines.text(), "A\n" + wide + "\n");
}

}  // namespace

// Labels past the first chunk of the store come back line for line, and
// the store gives its chunks back as they are printed.
TEST(LabelFile, StoredLabelsAcrossChunks) {
    logfile::LabelStore store;
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    // Lengths run from 0 to 60 and letters from a to z. As 61 and 26 share no factor, a pair of
    // length and letter returns only after 61 * 26 = 1586 lines, which makes a lost or swapped
    // line show. The count adds one byte per line for its line feed.
    for (std::size_t i = 0; bytes < 2 * logfile::LabelStore::kChunkSize + 1000; ++i) {
        lines.push_back(std::string(i % 61, static_cast<char>('a' + i % 26)));
        store.add_line(lines.back());
        bytes += lines.back().size() + 1;
    }
    // A line as long as a chunk takes a chunk of its own.
    lines.push_back(std::string(logfile::LabelStore::kChunkSize + 5, 'L'));
    store.add_line(lines.back());
    lines.push_back("last");
    store.add_line(lines.back());

    logfile::StoredLabels stored(store);
    logfile::Label label;
    std::vector<std::string> back;
    std::uint64_t expected_first = 1;
    while (stored.next(label)) {
        EXPECT_EQ(label.first_line_number, expected_first);
        // The next label starts where the lines of this one end: 1, 7, 13 and so on.
        expected_first += label.line_count;
        for (std::size_t i = 0; i < label.line_count; ++i)
            back.push_back(label.lines[i].text);
    }
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the elements, one of which is
    // longer than a chunk.
    EXPECT_TRUE(back == lines);
    // Going through the labels empties the store, so they can be read from it only once.
    EXPECT_TRUE(store.empty());
}
