// The merge's rules, and the readers of the speed layer against the plain
// loops that feed the same rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "log_builder.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"
#include "qsl/master_line.h"
#include "qsl/merge.h"
#include "qsl/read_ahead.h"
#include "support.h"

namespace {

using test_support::make_record;

// The calls of a merge as master lines, in the order of the list, with the
// notes' bands, and the counts.
struct Result {
    std::vector<std::string> lines;
    std::uint64_t records = 0, new_calls = 0, new_bands = 0, labels = 0;
    bool operator==(const Result&) const = default;
};

Result merge(const std::vector<std::string>& master, const std::string& log_path, bool ahead) {
    qsl::RunContext context;
    qsl::Arena arena;
    qsl::CallTable table;
    qsl::CallList list;
    qsl::Merge merge(context, arena, table, list);
    if (ahead) {
        qsl::MasterLinesAhead lines(merge, table, master.size() * 22);
        for (const std::string& line : master)
            EXPECT_TRUE(lines.add(line));
        lines.finish();
    } else {
        for (const std::string& line : master)
            EXPECT_TRUE(merge.add_master_line(line));
    }
    logfile::InputFile file;
    EXPECT_TRUE(file.open(log_path));
    logfile::LogReader reader(file);
    logfile::LogHeader header;
    EXPECT_TRUE(reader.read_header(header));
    if (ahead) {
        qsl::LogReadAhead records(reader, table);
        while (const logfile::QsoRecord* r = records.next())
            EXPECT_NE(merge.add(*r), qsl::Merge::Outcome::kOutOfMemory);
    } else {
        logfile::QsoRecord r;
        while (reader.next(r))
            EXPECT_NE(merge.add(r), qsl::Merge::Outcome::kOutOfMemory);
    }
    Result result{{}, merge.records(), merge.new_calls(), merge.new_bands(), context.label_count};
    for (const qsl::CallEntry* e : list) {
        char line[qsl::kMasterLineSize];
        std::string text(line, qsl::format_master_line(*e, line));
        for (const qsl::QsoNote* n = e->notes; n; n = n->next)
            text += std::to_string(n->band);
        result.lines.push_back(text);
    }
    return result;
}

TEST(Merge, NewCallNewBandKnownBandAndOutsideTheBands) {
    test_support::ScratchDir dir;
    test_support::write_file(dir / "LOG.bin",
                             test_support::log_bytes({
                                 make_record("K1ABC", 2, 1000),  // known call, new band
                                 make_record("K1ABC", 1, 1000),  // known on that band
                                 make_record("W1AW", 3, 1000),   // new call
                                 make_record("W1AW", 3, 1000),   // now known on its band
                                 make_record("N0ONE", 0, 1000),  // "ALL": only counted
                                 make_record("N0ONE", 7, 1000),  // outside: only counted
                             }));
    const Result r = merge({"K1ABC         100000\n"}, (dir / "LOG.bin").string(), false);
    EXPECT_EQ(r.lines,
              (std::vector<std::string>{"K1ABC         110000\n1", "W1AW          001000\n2"}));
    EXPECT_EQ(r.records, 6u);
    EXPECT_EQ(r.new_calls, 1u);
    EXPECT_EQ(r.new_bands, 1u);
    EXPECT_EQ(r.labels, 2u);
}

// Many master lines (repeats among them) and records: the readers that
// fetch ahead and link later give what the plain loops give.
TEST(Merge, ReadingAheadChangesNothing) {
    std::mt19937 rnd(37);
    std::vector<std::string> master;
    for (int i = 0; i < 30000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%-14s%06d\n",
                      ("K" + std::to_string(rnd() % 20000)).c_str(),
                      static_cast<int>(rnd() % 2) * 100000 + static_cast<int>(rnd() % 2));
        master.push_back(line);
    }
    std::vector<logfile::QsoRecord> records;
    for (int i = 0; i < 40000; ++i)
        records.push_back(make_record("K" + std::to_string(rnd() % 30000),
                                      static_cast<std::int8_t>(rnd() % 8),
                                      static_cast<std::int32_t>(1000 + i)));
    test_support::ScratchDir dir;
    test_support::write_file(dir / "LOG.bin", test_support::log_bytes(records));
    const std::string log = (dir / "LOG.bin").string();
    EXPECT_TRUE(merge(master, log, true) == merge(master, log, false));
}

}  // namespace
