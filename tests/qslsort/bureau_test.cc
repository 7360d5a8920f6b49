// The bundle of a call, the order of the bundles, and the managers' file.
#include "qslsort/bureau.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "country_fixture.h"

namespace {

using qslsort::BureauRules;
using qslsort::Managers;

// The parsed country file that the bundle tests share. A failed parse is recorded by EXPECT_TRUE
// and the test goes on, as ASSERT_TRUE cannot return from a constructor.
struct Fixture {
    logfile::CountryFile file;
    Fixture() {
        std::uint64_t line = 0;
        std::string reason;
        EXPECT_TRUE(file.parse(qslsort_test::kCountryFile, line, reason));
    }
    BureauRules rules(std::vector<const char*> split, const char* home = nullptr) const {
        BureauRules r;
        // The rules point into this fixture, so it must outlive them; each test declares it first.
        r.countries = &file;
        for (const char* prefix : split)
            r.split.push_back(file.country_of_prefix(prefix));
        if (home) r.home = file.country_of_prefix(home);
        return r;
    }
};

TEST(Bureau, BundleOfACall) {
    const Fixture f;
    const BureauRules plain = f.rules({"K", "VE", "VK"});
    const BureauRules home = f.rules({"K", "VE", "VK"}, "DL");
    const BureauRules none = f.rules({});
    struct Case {
        const BureauRules* rules;
        const char* call;
        const char* key;
    };
    // The key is the main prefix of the call's country, plus, for a split country, the digit of
    // the home call: VA3ABC gives VE3, and W1AW/4 stays in K1. Whole-call entries of the country
    // file win over prefixes, so KH6XYZ counts as K and gives K6, while KH6ABC is Hawaii and gives
    // KH6. GM3ZET, listed under *GM/s, goes with GM. A split country's call without a digit, such
    // as K, keeps the bare prefix.
    const Case cases[] = {
        {&plain, "DL1ABC", "DL"},   {&plain, "EA8/DL1ABC", "DL"}, {&plain, "EA8ABC", "EA8"},
        {&plain, "EA1XYZ", "EA8"},  {&plain, "W1AW", "K1"},       {&plain, "W1AW/4", "K1"},
        {&plain, "AA0SCA", "K0"},   {&plain, "N5X", "K5"},        {&plain, "KH6XYZ", "K6"},
        {&plain, "KH6ABC", "KH6"},  {&plain, "VA3ABC", "VE3"},    {&plain, "VE3ABC/VE8", "VE3"},
        {&plain, "VK2ABC", "VK2"},  {&plain, "3D2C", "3D2/c"},    {&plain, "ZZ9ZZ", "?"},
        {&plain, "GM3ZET", "GM"},   {&home, "DL1ABC", "DL1"},     {&home, "DA0XX", "DL0"},
        {&home, "DL1ABC/P", "DL1"}, {&home, "EA8/DL2XYZ", "DL2"}, {&home, "W1AW", "K1"},
        {&none, "W1AW", "K"},       {&none, "VK2ABC", "VK"},      {&plain, "K", "K"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qslsort::bundle_of(*c.rules, c.call).key, c.key) << c.call;
    // A call of no known country still gets a bundle, "?", but its country is null, so check
    // before following the pointer.
    EXPECT_EQ(qslsort::bundle_of(plain, "ZZ9ZZ").country, nullptr);
    EXPECT_EQ(qslsort::bundle_of(plain, "W1AW").country->name, "United States of America");
}

TEST(Bureau, OrderOfTheBundles) {
    const Fixture f;
    const BureauRules home = f.rules({"K"}, "DL");
    std::vector<std::string> calls = {"ZZ9ZZ", "W1AW", "DL2A",   "3D2ABC", "EA8A", "EA1A",
                                      "DL1A",  "K0A",  "3D2C",   "G4A",    "DA0A", "MM0A",
                                      "KH6A",  "DL",   "VE3ABC", "2E0A"};
    std::vector<qslsort::Bundle> bundles;
    for (const std::string& call : calls)
        bundles.push_back(qslsort::bundle_of(home, call));
    // std::sort needs a strict weak ordering, so goes_before must return false for two bundles of
    // equal key, such as G4A and 2E0A.
    std::sort(bundles.begin(), bundles.end(),
              [&](const qslsort::Bundle& a, const qslsort::Bundle& b) {
                  return qslsort::goes_before(home, a, b);
              });
    std::string keys;
    for (const qslsort::Bundle& b : bundles)
        keys += b.key + " ";
    // Home bundles lead, the unknown one ends, and the rest go by key. Comparing keys alone would
    // fail here: in ASCII, 3D2 comes before DL, and "?" falls between the digits and the letters.
    // G appears twice because each call made its own bundle.
    EXPECT_EQ(keys, "DL DL0 DL1 DL2 3D2 3D2/c EA EA8 G G GM K0 K1 KH6 VE ? ");
}

TEST(Bureau, ReadsTheManagers) {
    Managers managers;
    std::uint64_t line = 0;
    std::string reason;
    ASSERT_TRUE(
        managers.parse("# managers of the contest\n"
                       "dl1abc   w1aw\n"
                       "\n"
                       "  EA8/DL2XYZ\tG3ABC  # since 1990\r\n"
                       "   # nothing\n"
                       "VP2EE N2AA",
                       line, reason))
        << line << ": " << reason;
    // Stops the test on null, since the next line dereferences the result.
    ASSERT_NE(managers.manager_of("DL1ABC"), nullptr);
    EXPECT_EQ(*managers.manager_of("DL1ABC"), "W1AW");
    EXPECT_EQ(*managers.manager_of("EA8/DL2XYZ"), "G3ABC");
    EXPECT_EQ(*managers.manager_of("VP2EE"), "N2AA");
    // The entry is for EA8/DL2XYZ as a whole, so the home call alone does not find it.
    EXPECT_EQ(managers.manager_of("DL2XYZ"), nullptr);
    // The lookup runs one way: W1AW appears only as a manager.
    EXPECT_EQ(managers.manager_of("W1AW"), nullptr);
}

TEST(Bureau, RefusesABadManagersLineWithItsNumber) {
    struct Case {
        const char* text;
        std::uint64_t line;
        const char* reason;
    };
    const Case cases[] = {
        {"DL1ABC W1AW\nDL2ABC\n", 2, "not a call and its manager (CALL MANAGER)"},
        {"DL1ABC W1AW K2ABC\n", 1, "not a call and its manager (CALL MANAGER)"},
        {"# x\n\nDL1ABC MANAGER\n", 3, "not a call and its manager (CALL MANAGER)"},
        {"DL1ABC W1-AW\n", 1, "not a call and its manager (CALL MANAGER)"},
        {"DL1ABC W1AW\ndl1abc K2ABC\n", 2, "DL1ABC has its manager on line 1"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, as DL1ABC recurs and would otherwise be refused as a duplicate.
        Managers managers;
        std::uint64_t line = 0;
        std::string reason;
        EXPECT_FALSE(managers.parse(c.text, line, reason)) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
    }
}

}  // namespace
