// The country file read into countries and prefixes, and the country of
// a call: its exact entry, else its home call's, else the longest prefix.
#include "logfile/cty.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "country_fixture.h"

namespace {

using logfile::CountryFile;
using qslsort_test::kCountryFile;

// Country-file texts go through CountryFile::parse, and the tests then read the countries, the
// lookups and the entry tables it has built. A text that is refused is judged by the two values
// parse hands back, a line number and a reason. Each test makes its own CountryFile, and a lookup
// comes only after a parse that ASSERT_TRUE has let pass. The larger tables run in loops that
// print the row's call or text, so a failure names its row.
TEST(CountryFile, ReadsTheEntitiesOfTheDxccListOnly) {
    CountryFile file;
    std::uint64_t line = 0;
    std::string reason;
    ASSERT_TRUE(file.parse(kCountryFile, line, reason)) << line << ": " << reason;
    // Joined into one string, the prefixes check the number of countries, their order and their
    // spelling at once. The loop puts a comma after each, hence the one at the end of the expected
    // text.
    std::string prefixes;
    for (const logfile::Country& c : file.countries())
        prefixes += c.prefix + ",";
    EXPECT_EQ(prefixes, "DL,EA,EA8,G,GM,K,KH6,VE,VK,3D2,3D2/c,");
    EXPECT_EQ(file.countries().front().name, "Fed. Rep. of Germany");
}

TEST(CountryFile, FindsTheCountryOfACall) {
    CountryFile file;
    std::uint64_t line = 0;
    std::string reason;
    ASSERT_TRUE(file.parse(kCountryFile, line, reason));
    struct Case {
        const char* call;
        const char* country;  // its primary prefix, "" for none
    };
    // Several rows come in pairs that differ by one rule. EA1ABC goes by its prefix to EA, while
    // EA1XYZ has an entry of its own that sends it to EA8, and EA1XYZ/P gets there through its
    // home call. EA8/DL1ABC is DL because the home call decides, not the part before the slash.
    const Case cases[] = {
        {"DL1ABC", "DL"},
        {"dl1abc", "DL"},
        {"DA0XX", "DL"},
        {"EA1ABC", "EA"},
        {"EA8ABC", "EA8"},
        {"AM8X", "EA8"},  // the longer prefix
        {"EA1XYZ", "EA8"},
        {"EA1XYZ/P", "EA8"},  // an exact entry, with its overrides
        {"DL1ABC/P", "DL"},
        {"EA8/DL1ABC", "DL"},
        {"DL1ABC/QRP", "DL"},
        {"DL1ABC/MM", "DL"},
        {"DL1ABC/AM", "DL"},
        {"W1AW/4", "K"},
        {"VE3ABC/VE8", "VE"},
        {"K/DL1ABC", "DL"},
        {"M0ABC", "G"},
        {"2E0ABC", "G"},
        {"MM0ABC", "GM"},
        {"GB2ELH", "G"},
        {"GB2ELH/LH", "GM"},  // the exact entry of the whole call first
        {"GM3ZET", "GM"},
        {"GM8ABC", "GM"},  // the Shetlands are not on the list
        {"KH6ABC", "KH6"},
        {"KH7Z", "KH6"},
        {"KH6XYZ", "K"},
        {"AH6A", "KH6"},
        {"VY2ZZ", "VE"},
        {"3D2ABC", "3D2"},
        {"3D2C", "3D2/c"},
        {"3D2CR/P", "3D2/c"},
        {"ZZ9ZZ", ""},
        {"", ""},
        {"/", ""},
    };
    for (const Case& c : cases) {
        // country_of gives a null pointer for a call of no country. It becomes an empty string
        // here, so the rows with "" check for null without reading through the pointer.
        const logfile::Country* country = file.country_of(c.call);
        EXPECT_EQ(country ? country->prefix : std::string(), c.country) << c.call;
    }
}

TEST(CountryFile, HomeCallOfAPortableCall) {
    struct Case {
        const char* call;
        const char* home;
    };
    // In each row the home call is the longest part between the slashes: KH6/W1AW/MM has parts of
    // 3, 4 and 2 characters and gives W1AW. DL1AB and G4XYZ both have 5, so the first one wins.
    const Case cases[] = {
        {"DL1ABC", "DL1ABC"},     {"DL1ABC/P", "DL1ABC"},
        {"EA8/DL1ABC", "DL1ABC"}, {"W1AW/4", "W1AW"},
        {"VE3ABC/VE8", "VE3ABC"}, {"DL1AB/G4XYZ", "DL1AB"},  // first of equals
        {"W1AW/QRP/P", "W1AW"},   {"P/W1AW", "W1AW"},
        {"DL/P", "DL"},           {"KH6/W1AW/MM", "W1AW"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logfile::home_call(c.call), c.home) << c.call;
}

TEST(CountryFile, RefusesAFileThatIsNotOneWithItsLine) {
    struct Case {
        const char* text;
        std::uint64_t line;
        const char* reason;  // the start of it
    };
    const Case cases[] = {
        {"Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL\n    DL;\n", 1, "not the first line"},
        {"Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL:\n    DL,DA\n"
         "Spain: 14: 37: EU: 40.3: 4.8: -1.0: EA:\n    EA;\n",
         3, "the prefixes of the entity of line 1 end without ';'"},
        {"Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL:\n    DL,\n    DA,\n", 3,
         "the prefixes of the entity of line 1 end without ';'"},
        {"Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL:\n    DL,D-A;\n", 2, "'D-A' is not"},
        {"Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL:\n    DL,\n    DA(14;\n", 3, "'DA(14'"},
        {"Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL:\n    DL,=(14);\n", 2, "'=(14)' is not"},
        {"Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL:\n    DL; DA\n", 2, "text after the ';'"},
        {"Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL: x\n    DL;\n", 1, "text after the primary"},
        {"Germany: 14: 28: EU: 51.0: -10.0: -1.0: :\n    DL;\n", 1, "an entity without a primary"},
        {": 14: 28: EU: 51.0: -10.0: -1.0: DL:\n    DL;\n", 1, "an entity without a name"},
        {"", 0, "no entity of the DXCC list"},
        {"Sicily: 15: 28: EU: 37.5: -14.0: -1.0: *IT9:\n    IT9;\n", 0, "no entity"},
    };
    for (const Case& c : cases) {
        CountryFile file;
        // Starts at a value no row expects, so a line of 0 shows that parse has set it.
        std::uint64_t line = 99;
        std::string reason;
        EXPECT_FALSE(file.parse(c.text, line, reason)) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_TRUE(reason.starts_with(c.reason)) << c.text << "\n" << reason;
    }
}

// The entries live in the file's own text, in upper case, one per text
// (the first entity keeps it), after the text parsed is gone and the file
// moved; a file packed with short entries makes the tables grow.
TEST(CountryFile, KeepsItsEntriesAfterTheTextIsGone) {
    CountryFile file;
    {
        // The same entries are given twice on purpose, in mixed case: EA5, DA and =EA1ZZ stand
        // under Germany and again under Spain, where they must be dropped.
        std::string text = "Germany: 14: 28: EU: 51.0: -10.0: -1.0: DL:\n    dl,Da,=dl1abc,=EA1ZZ,";
        for (int i = 0; i < 3000; ++i)
            text += "=X" + std::to_string(i) + ",Y" + std::to_string(i) + ",";
        text += "EA5;\nSpain: 14: 37: EU: 40.3: 4.8: -1.0: EA:\n    EA,EA5,DA,=EA1ZZ,=DL2XX;\n";
        std::uint64_t line = 0;
        std::string reason;
        ASSERT_TRUE(file.parse(text, line, reason)) << line << ": " << reason;
        // Overwrites the characters before the string goes, so an entry that still pointed into
        // this text would read as question marks instead of passing by luck.
        text.assign(text.size(), '?');
    }
    const CountryFile moved = std::move(file);
    struct Case {
        const char* call;
        const char* country;
    };
    // Y17A matches both Y1 and Y17. X3000 is one past the last number of the loop and has no
    // prefix to fall back on, so it has no country.
    const Case cases[] = {{"DL1ABC", "Germany"}, {"DA1X", "Germany"}, {"EA1ZZ", "Germany"},
                          {"EA5X", "Germany"},   {"EA1X", "Spain"},   {"DL2XX", "Spain"},
                          {"X2999", "Germany"},  {"Y17A", "Germany"}, {"X3000", ""},
                          {"dl1abc", "Germany"}};
    for (const Case& c : cases) {
        const logfile::Country* country = moved.country_of(c.call);
        EXPECT_EQ(country ? country->name : std::string(), c.country) << c.call;
    }
    // Exact calls: DL1ABC, EA1ZZ, 3000 of X and DL2XX make 3003. Prefixes: DL, DA, 3000 of Y, EA5
    // and EA make 3004. Spain's second EA5, DA and EA1ZZ add nothing. The longest prefixes are
    // those from Y1000 to Y2999, with 5 characters.
    EXPECT_EQ(moved.exact_calls().size(), 3003u);
    EXPECT_EQ(moved.prefixes().size(), 3004u);
    EXPECT_EQ(moved.entries(), 6007u);
    EXPECT_EQ(moved.exact_calls().front().text, "DL1ABC");
    EXPECT_EQ(moved.prefixes().front().text, "DL");
    EXPECT_EQ(moved.prefixes().back().text, "EA");
    EXPECT_EQ(moved.prefixes().back().country, 1u);
    EXPECT_EQ(moved.longest_prefix_size(), 5u);
}

TEST(CountryFile, TakesDosLinesAndBlankLinesBetweenEntities) {
    CountryFile file;
    std::uint64_t line = 0;
    std::string reason;
    // A CR left on its line would count as text after the primary prefix or after the ';', and the
    // file would be refused. The last line has no line end at all and must still be read.
    ASSERT_TRUE(
        file.parse("\r\nGermany: 14: 28: EU: 51.0: -10.0: -1.0: DL:\r\n    DL,\r\n"
                   "    DA;\r\n\r\nSpain: 14: 37: EU: 40.3: 4.8: -1.0: EA:\r\n    EA;",
                   line, reason))
        << line << ": " << reason;
    ASSERT_EQ(file.countries().size(), 2u);
    EXPECT_EQ(file.country_of("DA1X")->name, "Germany");
    EXPECT_EQ(file.country_of("EA1X")->name, "Spain");
}

}  // namespace
