#include "workload.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace bench {

namespace {

const char* const kPrefixes[] = {
    "K",  "W",  "N",  "AA", "AB", "KA", "KB", "KC", "KD", "KE", "KF", "N",  "WA", "WB",
    "WD", "VE", "VA", "DL", "DJ", "DK", "G",  "M",  "F",  "I",  "IK", "EA", "CT", "PA",
    "ON", "OH", "SM", "LA", "OZ", "OK", "SP", "HA", "YU", "UA", "UB", "UR", "JA", "JH",
    "JR", "BY", "VK", "ZL", "ZS", "PY", "LU", "CE", "XE", "HK", "YV", "9A", "4X", "5B",
    "VU", "HL", "BV", "YB", "9M", "HS", "EI", "GM", "GW", "OE", "HB", "LZ", "YO", "SV"};

const char* const kDxPrefixes[] = {"VP2E", "VP9", "KH6", "KL7", "KP4", "FO",  "ZF",
                                   "J3",   "V31", "6Y",  "8P",  "C6A", "PJ2", "FM"};
const char* const kSuffixes[] = {"/P", "/M", "/QRP", "/MM", "/A"};

// Band codes 1 to 6 (160 to 10 m) in the shares of a big contest: 20 and
// 40 m busiest, 160 m rarest.
std::int8_t random_band(Random& rnd) {
    const std::uint32_t r = rnd.below(100);
    if (r < 5) return 1;
    if (r < 18) return 2;
    if (r < 43) return 3;
    if (r < 73) return 4;
    if (r < 89) return 5;
    return 6;
}

std::int32_t frequency(Random& rnd, std::int8_t band) {
    static const std::int32_t base_khz[] = {0, 1800, 3500, 7000, 14000, 21000, 28000};
    return (base_khz[band] + static_cast<std::int32_t>(rnd.below(90))) * 10 +
           static_cast<std::int32_t>(rnd.below(10));
}

// Days from 1970-01-01 to the civil date y-m-d.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3u : 9u)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Saturday 00:00 UTC of the last full weekend of a month, as a time value.
std::int32_t contest_weekend(int year, unsigned month) {
    const unsigned last_day[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int64_t day = days_from_civil(year, month, last_day[month - 1] - 1);
    // 1970-01-01 was a Thursday; step back to a Saturday.
    while ((day + 4) % 7 != 6)
        --day;
    return static_cast<std::int32_t>(day * 86400);
}

void set_text(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

std::string random_call(Random& rnd) {
    std::string call;
    const std::uint32_t shape = rnd.below(100);
    if (shape < 3) {
        call = kDxPrefixes[rnd.below(std::size(kDxPrefixes))];
        call += '/';
    }
    call += kPrefixes[rnd.below(std::size(kPrefixes))];
    call += static_cast<char>('0' + rnd.below(10));
    const std::uint32_t letters = 1 + rnd.below(3);
    for (std::uint32_t i = 0; i < letters; ++i)
        call += static_cast<char>('A' + rnd.below(26));
    if (shape >= 3 && shape < 8) call += kSuffixes[rnd.below(std::size(kSuffixes))];
    if (call.size() > 13) call.resize(13);
    return call;
}

std::vector<std::string> distinct_calls(Random& rnd, std::size_t n) {
    std::unordered_set<std::string> seen;
    seen.reserve(n * 2);
    std::vector<std::string> calls;
    calls.reserve(n);
    while (calls.size() < n) {
        std::string call = random_call(rnd);
        if (seen.insert(call).second) calls.push_back(std::move(call));
    }
    return calls;
}

Workload make_workload(std::size_t records, std::size_t master_calls, std::uint64_t seed) {
    Random rnd(seed);
    const std::size_t stations = std::max<std::size_t>(1, records / 3);
    // A quarter of the stations are new calls to the master list.
    const std::size_t known = std::min(stations - stations / 4, master_calls / 2);
    std::vector<std::string> calls = distinct_calls(rnd, stations + (master_calls - known));

    Workload w;
    // Contest weekends: February, March, June, October and November of 1985
    // to 1999 (June lies inside the daylight window of the listing).
    std::vector<std::int32_t> weekends;
    for (int year = 1985; year <= 1999; ++year)
        for (unsigned month : {2u, 3u, 6u, 10u, 11u})
            weekends.push_back(contest_weekend(year, month));

    static const char* const kSections[] = {"MA", "CT", "ON", "BC", "TX", "CA", "EU", "NA",
                                            "SA", "AF", "OC", "AS", "DX", "QC", "NY", "WI"};
    std::vector<std::int8_t> first_band(stations, 0);
    w.log.reserve(records);
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t weekend = i * weekends.size() / records;
        const std::size_t first = (weekend * records + weekends.size() - 1) / weekends.size();
        const std::size_t per_weekend = records / weekends.size() + 1;
        const auto offset = static_cast<std::int32_t>((i - first) * 172800 / per_weekend);

        // Popular stations come back more often: a square biases the pick.
        const std::uint32_t r = rnd.below(static_cast<std::uint32_t>(stations));
        const std::size_t station =
            rnd.percent(30) ? static_cast<std::size_t>(r) * r / stations : r;
        std::int8_t band = random_band(rnd);
        if (first_band[station] == 0) first_band[station] = band;

        logfile::QsoRecord q;
        q.number = static_cast<std::int16_t>(1 + station % 40);  // the station's zone
        q.first_long = frequency(rnd, band);
        q.second_long = static_cast<std::int32_t>(1 + rnd.below(5000));  // its serial
        q.qso_time = weekends[weekend] + offset + static_cast<std::int32_t>(rnd.below(60));
        q.flags =
            static_cast<std::uint8_t>((rnd.percent(4) ? 0x01 : 0) | (rnd.percent(20) ? 0x02 : 0));
        q.band_code = band;
        set_text(q.call.data(), q.call.size(), calls[station]);
        set_text(q.short_text.data(), q.short_text.size(), kSections[station % 16]);
        q.trailer = -1;
        w.log.push_back(q);
    }

    // Master lines: the first `known` stations with flags of earlier
    // contests (a third already confirmed on their first band here), then
    // calls that this log never worked.
    w.master.reserve(master_calls);
    for (std::size_t i = 0; i < known; ++i) {
        std::string bands(6, '0');
        for (char& b : bands)
            if (rnd.percent(30)) b = '1';
        if (first_band[i] != 0 && i % 3 == 0)
            bands[static_cast<std::size_t>(first_band[i] - 1)] = '1';
        w.master.emplace_back(calls[i], bands);
    }
    for (std::size_t i = stations; i < calls.size(); ++i) {
        std::string bands(6, '0');
        for (char& b : bands)
            if (rnd.percent(35)) b = '1';
        w.master.emplace_back(calls[i], bands);
    }
    // A master list grows over the years in no order of its own.
    for (std::size_t i = w.master.size(); i > 1; --i)
        std::swap(w.master[i - 1], w.master[rnd.below(static_cast<std::uint32_t>(i))]);
    return w;
}

}  // namespace bench
