// Notes, contact times, the label layout and the label writer, in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/dos_text.h"
#include "logfile/progress.h"
#include "qsl/fast_labels.h"
#include "qsl/labels.h"
#include "qsl/qsl.h"
#include "support.h"

namespace {

using qsl::CallEntry;
using test_support::dos;
using test_support::make_record;
using test_support::read_file;
using test_support::ScratchDir;

// What a stream received, for the console messages.
using test_support::Capture;

// The braces zero the entry first, so notes starts out null and whatever the copy does not reach
// stays zero. The copy checks no length against e.bands; the callers here pass exactly six flags,
// in band order from 160 to 10.
CallEntry make_entry(std::string_view call, std::string_view bands) {
    CallEntry e{};
    qsl::set_call(e, call);
    std::copy(bands.begin(), bands.end(), e.bands);
    return e;
}

// Follows the list from its head, so the result shows the order in which the notes are linked. An
// entry without notes gives an empty vector.
std::vector<int> note_bands(const CallEntry& e) {
    std::vector<int> bands;
    for (const qsl::QsoNote* n = e.notes; n; n = n->next)
        bands.push_back(n->band);
    return bands;
}

// 1985-01-15, 14:23 UTC plus one hour per band index.
constexpr std::int32_t kJan15 = 474647010;
// The index counts from zero, so the hour tells the band: time_of(2) is 474647010 + 7200, which is
// 16:23. Indexes from -1 to 6 stay within the same day, from 13:23 to 20:23.
std::int32_t time_of(int band) {
    return kJan15 + 3600 * band;
}

// Adds notes for the band codes in the order given, each at time_of(index).
void add_notes(qsl::RunContext& context, qsl::Arena& arena, CallEntry& e,
               const std::vector<int>& band_codes) {
    for (int code : band_codes) {
        // A log record's band code counts from 1 and a note's band from 0, hence code - 1 for the
        // time.
        const auto record = make_record("", static_cast<std::int8_t>(code), time_of(code - 1));
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // the notes added so far.
        ASSERT_TRUE(qsl::add_note(context, arena, e, record));
    }
}

// Closes the file before reading it back, so that buffered output has reached the disk. The checks
// are EXPECT because an ASSERT can stand only in a function that returns void.
std::string labels_text(const qsl::RunContext& context, const CallEntry& e) {
    ScratchDir dir;
    logfile::OutputFile out;
    EXPECT_TRUE(out.open((dir / "labels").string()));
    qsl::write_entry_labels(context, e, out);
    EXPECT_TRUE(out.close());
    return read_file(dir / "labels");
}

// The same through the writer of whole blocks.
std::string fast_labels_text(const qsl::RunContext& context, const CallEntry& e) {
    ScratchDir dir;
    logfile::OutputFile out;
    EXPECT_TRUE(out.open((dir / "labels").string()));
    // The writer is a temporary: it is destroyed at the end of this statement, while the file is
    // still open, and the close follows.
    qsl::FastLabelWriter(context, out).write(e);
    EXPECT_TRUE(out.close());
    return read_file(dir / "labels");
}

TEST(FormatQsoTime, DateAndTimeTexts) {
    // A time of 0 keeps its date but has four blanks for the time, while -1, one second earlier,
    // prints in full. Seconds are dropped: 947944980 is 50580 seconds into its day, 14:03. With
    // two year digits, 1901 and 2001 would both read 01.
    const struct {
        std::int32_t t;
        const char* date;
        const char* time;
    } cases[] = {
        {0, "01-Jan-70", "    "},
        {kJan15, "15-Jan-85", "1423Z"},
        {690986040, "24-Nov-91", "1234Z"},
        {947944980, "15-Jan-00", "1403Z"},  // from 2000 on the year keeps two digits
        {INT32_MAX, "19-Jan-38", "0314Z"},
        {-1, "31-Dec-69", "2359Z"},  // before 1970, by the same calendar
        {INT32_MIN, "13-Dec-01", "2045Z"},
    };
    for (const auto& c : cases) {
        const qsl::QsoTime qt = qsl::format_qso_time(c.t);
        EXPECT_STREQ(qt.date, c.date) << c.t;
        EXPECT_STREQ(qt.time, c.time) << c.t;
    }
}

// The formatter that keeps the date of the day against the plain one, for
// times in the order of a log (across midnights), at random, and around
// zero and the ends of the range.
TEST(QsoTimeFormatter, AgreesWithFormatQsoTime) {
    // 86399 and 86400 lie on either side of a midnight, as do -86400 and -86401. The closing 0,
    // 59, 0 stays within one minute of one day, where a result kept from the last call must not
    // hide the special text for time 0.
    std::vector<std::int32_t> times = {0,      1,         -1,        86399, 86400, -86400,
                                       -86401, INT32_MAX, INT32_MIN, 0,     59,    0};
    std::mt19937 rnd(23);
    std::int64_t t = kJan15 - 3 * 86400;
    // Steps of 0 to 899 seconds average about 450, so 20000 of them cover some 104 days. Between
    // two log times come a random one and the negative of the first, which makes the formatter
    // change its day on almost every call.
    for (int i = 0; i < 20000; ++i) {
        t += static_cast<std::int64_t>(rnd() % 900);
        times.push_back(static_cast<std::int32_t>(t));
        times.push_back(static_cast<std::int32_t>(rnd()));
        times.push_back(static_cast<std::int32_t>(-static_cast<std::int64_t>(t)));
    }
    // One formatter serves the whole list, since what it keeps from one call to the next is what
    // the test is about. A new one for each time would have nothing to carry over.
    qsl::QsoTimeFormatter formatter;
    for (std::int32_t time : times) {
        const qsl::QsoTime expected = qsl::format_qso_time(time);
        const qsl::QsoTime got = formatter.format(time);
        // Compares the full arrays, the bytes from the terminator on included, where a string
        // comparison would stop at the first zero byte.
        ASSERT_EQ(std::string(got.date, sizeof got.date),
                  std::string(expected.date, sizeof expected.date))
            << time;
        ASSERT_EQ(std::string(got.time, sizeof got.time),
                  std::string(expected.time, sizeof expected.time))
            << time;
    }
}

TEST(AddNote, NotesComeInBandOrderWhateverTheOrderOfTheContacts) {
    // next_permutation walks all 720 orders only when it starts from the sorted one; it returns
    // false, and ends the loop, when it wraps round to it.
    std::vector<int> codes = {1, 2, 3, 4, 5, 6};
    do {
        // The context is new for each order because label_count adds up over the notes of a
        // context; a shared one would hold 12 after the second order.
        qsl::RunContext context;
        qsl::Arena arena;
        CallEntry e = make_entry("K1ABC", "000000");
        add_notes(context, arena, e, codes);
        ASSERT_EQ(note_bands(e), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        ASSERT_EQ(context.label_count, 6u);
        // The band alone fixes the expected time, so this shows that a note keeps its own
        // contact's time wherever it is put in the list.
        for (const qsl::QsoNote* n = e.notes; n; n = n->next)
            ASSERT_STREQ(n->time, qsl::format_qso_time(time_of(n->band)).time);
    } while (std::next_permutation(codes.begin(), codes.end()));

    // Fewer notes, in any order, keep the order too.
    qsl::RunContext context;
    qsl::Arena arena;
    CallEntry e = make_entry("K1ABC", "000000");
    add_notes(context, arena, e, {5, 2, 6});
    // Codes 5, 2, 6 are bands 4, 1, 5 and come out as 1, 4, 5.
    EXPECT_EQ(note_bands(e), (std::vector<int>{1, 4, 5}));
    EXPECT_STREQ(e.notes->date, "15-Jan-85");
}

// The lines of a call's labels for 1 to 6 notes: H the heading, Q the next
// contact line, B a blank line.
TEST(WriteEntryLabels, BlocksForOneToSixNotes) {
    // A block is six lines with at most three contacts, so four notes or more take two blocks:
    // four split 2 + 2, five 3 + 2 and six 3 + 3. A single note has its heading one line lower.
    const char* const layouts[] = {
        "BHBQBB", "HBQQBB", "HBQQQB", "HBQQBBHBQQBB", "HBQQQBHBQQBB", "HBQQQBHBQQQB",
    };
    const char* const qso_lines[] = {
        "15-Jan-85 1423Z 160 CW  599\n", "15-Jan-85 1523Z 80  CW  599\n",
        "15-Jan-85 1623Z 40  CW  599\n", "15-Jan-85 1723Z 20  CW  599\n",
        "15-Jan-85 1823Z 15  CW  599\n", "15-Jan-85 1923Z 10  CW  599\n",
    };
    for (int n = 1; n <= 6; ++n) {
        qsl::RunContext context;
        qsl::choose_mode(context, 'C');
        qsl::Arena arena;
        CallEntry e = make_entry("VP2E/K1ABC", "000000");
        std::vector<int> codes;
        // The codes go in from the highest down, so the expected lines come out right only if
        // add_note sorts them.
        for (int code = n; code >= 1; --code)
            codes.push_back(code);
        add_notes(context, arena, e, codes);

        std::string expected;
        // Runs on through both blocks: with four notes the second block starts at the third
        // contact line, 40 metres.
        int q = 0;
        for (const char* p = layouts[n - 1]; *p; ++p) {
            if (*p == 'H') expected += "Confirming QSO with:  VP2E/K1ABC\n";
            if (*p == 'Q') expected += qso_lines[q++];
            if (*p == 'B') expected += "\n";
        }
        EXPECT_EQ(labels_text(context, e), dos(expected)) << n << " notes";
    }
}

// The case of the letter matters to choose_mode: 'C' gives CW and 599 in the tests around this
// one, 'c' gives SSB and "59 ", whose padding blank stays at the end of the line.
TEST(WriteEntryLabels, SsbTimeZeroAndTheYear2000) {
    qsl::RunContext context;
    qsl::choose_mode(context, 'c');
    qsl::Arena arena;
    CallEntry e = make_entry("W1AW", "000000");
    ASSERT_TRUE(qsl::add_note(context, arena, e, make_record("W1AW", 2, 0)));
    ASSERT_TRUE(qsl::add_note(context, arena, e, make_record("W1AW", 6, 947944980)));
    EXPECT_EQ(labels_text(context, e), dos("Confirming QSO with:  W1AW\n"
                                           "\n"
                                           "01-Jan-70      80  SSB 59 \n"
                                           "15-Jan-00 1403Z 10  SSB 59 \n"
                                           "\n"
                                           "\n"));
}

// Notes outside the six bands never reach the label writer in a run; given
// some, it shows them without a band and puts notes past six on a further
// block.
TEST(WriteEntryLabels, NotesOutsideTheSixBands) {
    qsl::RunContext context;
    qsl::choose_mode(context, 'C');
    qsl::Arena arena;
    CallEntry e = make_entry("K1ABC", "000000");
    // Codes 7 and 0 become bands 6 and -1 and are sorted like the others, so -1 comes first, at
    // 13:23, and 6 last, at 20:23. The eight notes are laid out as six, in two blocks, and then
    // two.
    add_notes(context, arena, e, {7, 1, 2, 3, 4, 5, 6, 0});
    // Counts the notes added, those without a band included, and not the blocks: eight here,
    // though three are printed.
    EXPECT_EQ(context.label_count, 8u);
    EXPECT_EQ(labels_text(context, e), dos("Confirming QSO with:  K1ABC\n"
                                           "\n"
                                           "15-Jan-85 1323Z ??? CW  599\n"
                                           "15-Jan-85 1423Z 160 CW  599\n"
                                           "15-Jan-85 1523Z 80  CW  599\n"
                                           "\n"
                                           "Confirming QSO with:  K1ABC\n"
                                           "\n"
                                           "15-Jan-85 1623Z 40  CW  599\n"
                                           "15-Jan-85 1723Z 20  CW  599\n"
                                           "15-Jan-85 1823Z 15  CW  599\n"
                                           "\n"
                                           "Confirming QSO with:  K1ABC\n"
                                           "\n"
                                           "15-Jan-85 1923Z 10  CW  599\n"
                                           "15-Jan-85 2023Z ??? CW  599\n"
                                           "\n"
                                           "\n"));
}

// The labels of an entry as the line codes say, each line printed on its
// own with printf's formats and made DOS text at the end.
std::string plain_labels(const qsl::RunContext& context, const CallEntry& e) {
    static const char* const kBands[] = {"160", "80 ", "40 ", "20 ", "15 ", "10 "};
    std::vector<const qsl::QsoNote*> notes;
    for (const qsl::QsoNote* n = e.notes; n; n = n->next)
        notes.push_back(n);
    const std::string call(qsl::call_text(e));
    const std::string mode(context.mode_text), report(context.report_text);
    std::string text;
    std::size_t next = 0;
    // Takes the notes in groups of at most six, because the layout is chosen by the number of
    // notes in a group; fourteen give 6, 6 and 2. The body lowers remaining, so the loop has no
    // step.
    for (std::size_t remaining = notes.size(); remaining > 0;) {
        const std::size_t count = std::min<std::size_t>(remaining, 6);
        remaining -= count;
        for (std::size_t row = 0; row < qsl::LabelLayout::kLines; ++row) {
            const int code = qsl::kLabelLayout.code(row, count);
            char line[128];
            // The end code is a blank line as well as the end of the group, so its line is added
            // before the break. Without the break, rows below a short layout would be read.
            if (code == qsl::LabelLayout::kBlank || code == qsl::LabelLayout::kEnd) {
                text += "\n";
                if (code == qsl::LabelLayout::kEnd) break;
            } else if (code == qsl::LabelLayout::kHeading) {
                std::snprintf(line, sizeof line, "Confirming QSO with:  %s\n", call.c_str());
                text += line;
            } else {
                // Any other code means a contact line and takes the next note in list order. next
                // is not reset between groups, and the layout must hold exactly count such rows,
                // or the index would leave the vector.
                const qsl::QsoNote& n = *notes[next++];
                const char* band = n.band >= 0 && n.band < 6 ? kBands[n.band] : "???";
                std::snprintf(line, sizeof line, "%s %s %s %s %s\n", n.date, n.time, band,
                              mode.c_str(), report.c_str());
                text += line;
            }
        }
    }
    return dos(text);
}

// The label writer, and the one of whole blocks, against the plain one:
// calls of any bytes (a line feed among them), one to fourteen notes on
// bands inside and outside the six, times of 0 and others, and mode and
// report texts of both log kinds and of other lengths.
TEST(WriteEntryLabels, AgreesWithTheLinesPrintedOneByOne) {
    std::mt19937 rnd(29);
    // The zero byte is appended on its own, since one inside the literal would end the string
    // there.
    const std::string bytes = std::string("AZ09/ \n\r\xC4\xFF") + '\0';
    for (int i = 0; i < 3000; ++i) {
        qsl::RunContext context;
        qsl::choose_mode(context, i % 2 ? 'C' : 'S');
        // These texts replace what choose_mode has set, so they must come after it. When i is a
        // multiple of both 7 and 13, as 0 and 91 are, the longer texts below win.
        if (i % 7 == 0) {
            context.mode_text = "MIXED";
            context.report_text = "5NN9";
        }
        if (i % 13 == 0) {
            // Longer than the block writer's pieces of a line hold.
            context.mode_text = "RADIOTELETYPE-BAUDOT";
            context.report_text = "599 5NN";
        }
        std::string call;
        // The length, 0 to 13, is drawn once, when k is set. About two bytes in three are capital
        // letters, the rest come from the awkward ones above.
        for (std::size_t k = rnd() % 14; k > 0; --k)
            call += rnd() % 3 ? static_cast<char>('A' + rnd() % 26) : bytes[rnd() % bytes.size()];
        CallEntry e = make_entry(call, "000000");
        qsl::Arena arena;
        // One entry in four may have up to fourteen notes, which takes three groups; the others
        // stay within one.
        const std::size_t notes = 1 + (rnd() % 4 == 0 ? rnd() % 14 : rnd() % 6);
        for (std::size_t k = 0; k < notes; ++k) {
            // One code in ten ranges from 0 to 11, which is band -1 to 10, so some fall on either
            // side of the six. Repeated bands occur too.
            const auto code =
                static_cast<std::int8_t>(rnd() % 10 == 0 ? rnd() % 12 : 1 + rnd() % 6);
            const std::int32_t t = rnd() % 5 == 0 ? 0 : static_cast<std::int32_t>(rnd());
            ASSERT_TRUE(qsl::add_note(context, arena, e, make_record("", code, t)));
        }
        const std::string text = labels_text(context, e);
        ASSERT_EQ(text, plain_labels(context, e))
            << testing::PrintToString(call) << " " << notes << " notes";
        ASSERT_EQ(fast_labels_text(context, e), text)
            << testing::PrintToString(call) << " " << notes << " notes, whole blocks";
    }
}

// Writes entries as a run writes its sorted calls, through qsl's CallWriter,
// with the progress and the histogram qsl shows, the label file and
// master.new in a scratch folder.
struct LabelRun {
    // labels is empty both when no label was written and when the file could not be opened; the
    // console text tells the two apart.
    std::string console, labels, master_new;
};

LabelRun write_labels_for(std::deque<CallEntry>& entries, qsl::RunContext& context,
                          const ScratchDir& dir) {
    logfile::OutputFile master_new, labels;
    EXPECT_TRUE(master_new.open((dir / "master.new").string()));
    Capture console;
    const std::string label_name = (dir / "LOG.qsl").string();
    // A label file that fails to open ends the run before any call is written, so master.new,
    // already created, stays empty.
    if (!labels.open(label_name)) {
        std::fprintf(console.file(), "QSL: unable to open %s file\n", label_name.c_str());
    } else {
        // The writer lives in this branch only and is gone before either file is closed and read
        // back.
        qsl::CallWriter writer(context, master_new, labels);
        logfile::ProgressLine progress(console.file(), "WRITING master.qsl: ", " calls written");
        std::size_t n = 0;
        for (const CallEntry& e : entries) {
            writer.write(e);
            // n is raised before the test, so the line shows at 100, 200 and so on, never at 0.
            // finish then prints the final count, also when it is 0, and ends the line before the
            // histogram follows.
            if (++n % 100 == 0) progress.show(n);
        }
        progress.finish(n);
        qsl::print_histogram(writer.histogram(), console.file());
    }
    LabelRun run;
    run.console = console.text();
    if (labels.is_open()) {
        EXPECT_TRUE(labels.close());
        run.labels = read_file(dir / "LOG.qsl");
    }
    EXPECT_TRUE(master_new.close());
    run.master_new = read_file(dir / "master.new");
    return run;
}

TEST(WriteLabels, LabelsMasterLinesAndHistogram) {
    ScratchDir dir;
    qsl::RunContext context;
    qsl::choose_mode(context, 'C');
    qsl::Arena arena;
    std::deque<CallEntry> entries;
    entries.push_back(make_entry("AA1AA", "111111"));  // all confirmed before, no note
    entries.push_back(make_entry("K1ABC", "100000"));
    add_notes(context, arena, entries.back(), {1});
    // Four flags are '1', so the call counts under 4 bands. Its four notes make two blocks of two,
    // in band order despite the order given here.
    entries.push_back(make_entry("W1AW", "1x1011"));  // 'x' is not a band worked
    add_notes(context, arena, entries.back(), {6, 1, 3, 5});
    entries.push_back(make_entry("ZZ9ZZ", "000000"));

    const LabelRun run = write_labels_for(entries, context, dir);
    // The counts add up to three for four calls: ZZ9ZZ has no band worked, and there is no line
    // for 0 bands.
    EXPECT_EQ(run.console,
              "WRITING master.qsl: 4 calls written\n"
              "Calls worked on 1 bands: 1\n"
              "Calls worked on 2 bands: 0\n"
              "Calls worked on 3 bands: 0\n"
              "Calls worked on 4 bands: 1\n"
              "Calls worked on 5 bands: 0\n"
              "Calls worked on 6 bands: 1\n");
    EXPECT_EQ(run.master_new, dos("AA1AA         111111\n"
                                  "K1ABC         100000\n"
                                  "W1AW          1x1011\n"
                                  "ZZ9ZZ         000000\n"));
    EXPECT_EQ(run.labels, dos("\n"
                              "Confirming QSO with:  K1ABC\n"
                              "\n"
                              "15-Jan-85 1423Z 160 CW  599\n"
                              "\n"
                              "\n"
                              "Confirming QSO with:  W1AW\n"
                              "\n"
                              "15-Jan-85 1423Z 160 CW  599\n"
                              "15-Jan-85 1623Z 40  CW  599\n"
                              "\n"
                              "\n"
                              "Confirming QSO with:  W1AW\n"
                              "\n"
                              "15-Jan-85 1823Z 15  CW  599\n"
                              "15-Jan-85 1923Z 10  CW  599\n"
                              "\n"
                              "\n"));
}

TEST(WriteLabels, NoCalls) {
    ScratchDir dir;
    // No mode is chosen, as without notes no line needs its text.
    qsl::RunContext context;
    std::deque<CallEntry> entries;
    const LabelRun run = write_labels_for(entries, context, dir);
    EXPECT_EQ(run.console,
              "WRITING master.qsl: 0 calls written\n"
              "Calls worked on 1 bands: 0\n"
              "Calls worked on 2 bands: 0\n"
              "Calls worked on 3 bands: 0\n"
              "Calls worked on 4 bands: 0\n"
              "Calls worked on 5 bands: 0\n"
              "Calls worked on 6 bands: 0\n");
    EXPECT_EQ(run.labels, "");
    EXPECT_EQ(run.master_new, "");
}

TEST(WriteLabels, ProgressAfterEvery100thCall) {
    ScratchDir dir;
    qsl::RunContext context;
    std::deque<CallEntry> entries;
    std::string master;
    // The calls have a flag set but no notes, so they reach master.new and the histogram while the
    // label file stays empty. "K007" and ten blanks fill the 14 columns before the flags.
    for (int i = 0; i < 250; ++i) {
        char call[16];
        std::snprintf(call, sizeof call, "K%03d", i);
        entries.push_back(make_entry(call, "001000"));
        master += std::string(call) + "          001000\n";
    }
    const LabelRun run = write_labels_for(entries, context, dir);
    EXPECT_EQ(run.console,
              "WRITING master.qsl: 100 calls written\r"
              "WRITING master.qsl: 200 calls written\r"
              "WRITING master.qsl: 250 calls written\n"
              "Calls worked on 1 bands: 250\n"
              "Calls worked on 2 bands: 0\n"
              "Calls worked on 3 bands: 0\n"
              "Calls worked on 4 bands: 0\n"
              "Calls worked on 5 bands: 0\n"
              "Calls worked on 6 bands: 0\n");
    EXPECT_EQ(run.labels, "");
    EXPECT_EQ(run.master_new, dos(master));
}

TEST(WriteLabels, LabelFileThatCannotBeCreated) {
    ScratchDir dir;
    // A folder of that name makes the open fail whatever rights the user has, which a
    // write-protected file would not do for a superuser.
    std::filesystem::create_directory(dir / "LOG.qsl");
    qsl::RunContext context;
    qsl::Arena arena;
    std::deque<CallEntry> entries;
    entries.push_back(make_entry("K1ABC", "100000"));
    add_notes(context, arena, entries.back(), {1});
    const LabelRun run = write_labels_for(entries, context, dir);
    EXPECT_EQ(run.console, "QSL: unable to open " + (dir / "LOG.qsl").string() + " file\n");
    EXPECT_EQ(run.master_new, "");
}

// master.new and the histogram of many entries against printf's line and a
// plain count of the flags '1': calls of any bytes, a line feed among them,
// and flags of any characters.
TEST(WriteLabels, MasterLinesAndHistogramAgreeWithPrintf) {
    ScratchDir dir;
    qsl::RunContext context;
    std::deque<CallEntry> entries;
    std::mt19937 rnd(31);
    // The literal is split because a hex escape takes in all hex digits that follow: joined up,
    // the digits 1111000 would become part of \xC4.
    const std::string bytes = std::string("AZ09/ \n\xC4") + "1111000x";
    std::string master;
    qsl::BandHistogram histogram{};
    for (int i = 0; i < 5000; ++i) {
        std::string call, bands;
        for (std::size_t k = rnd() % 14; k > 0; --k)
            call += bytes[rnd() % bytes.size()];
        // '1' stands twice among the five characters, so two flags in five count as worked.
        for (std::size_t k = 0; k < 6; ++k)
            bands += "01x\n1"[rnd() % 5];
        entries.push_back(make_entry(call, bands));
        char line[64];
        // Prints the call as the entry holds it, not the random text it was made from, so whatever
        // set_call changes is in both lines. The format pads or cuts to 14 and 6 characters: 21
        // bytes with the line feed.
        std::snprintf(line, sizeof line, "%-14.14s%6.6s\n", entries.back().call,
                      entries.back().bands);
        master += line;
        ++histogram[static_cast<std::size_t>(std::count(bands.begin(), bands.end(), '1'))];
    }
    const LabelRun run = write_labels_for(entries, context, dir);
    // Compared as a plain bool, so a failure does not print two texts of 5000 lines.
    EXPECT_TRUE(run.master_new == dos(master));
    std::string counts;
    // Starts at 1 because the count for calls with no band, kept in histogram[0], is not printed.
    for (std::size_t k = 1; k <= 6; ++k)
        counts += "Calls worked on " + std::to_string(k) +
                  " bands: " + std::to_string(histogram[k]) + "\n";
    // Fifty progress lines ending in a carriage return come first, so only the end is compared.
    // The last of them also says 5000; the line feed marks the one from finish.
    EXPECT_TRUE(run.console.ends_with("WRITING master.qsl: 5000 calls written\n" + counts))
        << run.console.substr(run.console.size() - 300);
}

}  // namespace
