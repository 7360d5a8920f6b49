// Writes the bundled example: contest.bin, the binary log of a CW contest
// weekend, and master.qsl, a small master list that shares some of its calls.
//
//   make_example OUTPUT_FOLDER
//
// The calls are made up. The output depends on nothing but this file, so the
// files in examples/ can always be made again byte for byte.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "logfile/dos_text.h"
#include "logfile/file_io.h"
#include "logfile/log_io.h"
#include "logfile/master_list.h"

namespace {

// A small fixed-seed generator (xorshift64*), the same on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ULL;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    template <typename T>
    const T& pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
    }

  private:
    std::uint64_t state_;
};

std::string make_call(Random& rnd) {
    static const std::vector<std::string> prefixes = {
        "K",  "W",  "N",  "AA", "KB", "WA", "VE3", "VE7", "DL", "DK", "G",  "F",  "I",
        "JA", "OH", "SM", "UA", "LU", "PY", "ZS",  "VK",  "EA", "ON", "PA", "OK", "HB9"};
    const std::string& prefix = rnd.pick(prefixes);
    std::string call = prefix;
    // Prefixes that carry their own digit take none.
    if (!std::isdigit(static_cast<unsigned char>(call.back())))
        call += static_cast<char>('0' + rnd.below(10));
    const int letters = 1 + rnd.below(3);
    for (int i = 0; i < letters; ++i)
        call += static_cast<char>('A' + rnd.below(26));
    return call;
}

// Band codes 1 to 6 (160 to 10 m) with the shares of a winter weekend.
std::int8_t pick_band(Random& rnd) {
    const int r = rnd.below(100);
    if (r < 6) return 1;
    if (r < 22) return 2;
    if (r < 47) return 3;
    if (r < 77) return 4;
    if (r < 91) return 5;
    return 6;
}

// A frequency in hundreds of hertz in the CW end of the band.
std::int32_t pick_frequency(Random& rnd, std::int8_t band) {
    static const std::int32_t base_khz[] = {0, 1800, 3500, 7000, 14000, 21000, 28000};
    return (base_khz[band] + rnd.below(60)) * 10 + rnd.below(10);
}

void fill(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

bool write_log(const std::string& path, const std::vector<logfile::QsoRecord>& records) {
    logfile::OutputFile out;
    if (!out.open(path)) return false;
    logfile::LogWriter writer(out);
    writer.write_header({"CONTEST", 'C'});
    for (const auto& r : records)
        writer.write(r);
    return out.close();
}

bool write_master(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& lines) {
    logfile::OutputFile out;
    if (!out.open(path)) return false;
    logfile::DosTextWriter text(out);
    for (const auto& [call, bands] : lines) {
        char line[logfile::kMasterLineSize];
        text.write({line, logfile::format_master_line(call, {bands.data(), bands.size()}, line)});
    }
    return out.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: make_example OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    Random rnd(0x51C0FFEE);

    // The stations on the air: made-up calls, a few of them portable.
    std::vector<std::string> calls;
    while (calls.size() < 140) {
        std::string call = make_call(rnd);
        if (std::find(calls.begin(), calls.end(), call) == calls.end()) calls.push_back(call);
    }
    calls.insert(calls.end(), {"VP2E/K1ABC", "W1AW/P", "KH6/N0XYZ", "VE3ABC/VE8"});
    static const std::vector<std::string> sections = {"MA", "CT", "ON", "BC", "EU", "NA",
                                                      "SA", "AF", "OC", "AS", "TX", "CA"};

    // 1991-11-23 00:00:00 UTC, the start of the weekend.
    const std::int32_t start = 690854400;
    std::vector<logfile::QsoRecord> records;
    std::int32_t t = start + 47;
    std::vector<std::pair<std::string, std::int8_t>> worked;
    for (int serial = 1; serial <= 220; ++serial) {
        t += 60 + rnd.below(14 * 60);
        logfile::QsoRecord r;
        // Now and then a station already worked comes back on another band
        // (and once in a while on the same one).
        std::string call;
        std::int8_t band = pick_band(rnd);
        if (!worked.empty() && rnd.below(100) < 18) {
            const auto& again = rnd.pick(worked);
            call = again.first;
            if (rnd.below(100) < 85) band = static_cast<std::int8_t>(again.second % 6 + 1);
        } else {
            call = rnd.pick(calls);
        }
        worked.emplace_back(call, band);
        // The station's zone and section stay the same all weekend.
        std::uint32_t h = 0;
        for (char c : call)
            h = h * 31 + static_cast<unsigned char>(c);
        r.number = static_cast<std::int16_t>(1 + h % 40);
        r.first_long = pick_frequency(rnd, band);
        r.second_long = serial;
        r.qso_time = t;
        r.flags = static_cast<std::uint8_t>((rnd.below(100) < 3 ? 0x01 : 0) |
                                            (rnd.below(100) < 20 ? 0x02 : 0));
        r.band_code = band;
        fill(r.call.data(), r.call.size(), call);
        fill(r.short_text.data(), r.short_text.size(), sections[h / 40 % sections.size()]);
        r.trailer = -1;
        records.push_back(r);
    }

    // The master list: some of the weekend's calls, already confirmed on a
    // band or two, and calls from earlier contests, in no particular order.
    std::vector<std::pair<std::string, std::string>> master;
    for (std::size_t i = 0; i < 14; ++i) {
        const std::string& call = worked[i * 11].first;
        const std::int8_t band = worked[i * 11].second;
        std::string bands = "000000";
        bands[static_cast<std::size_t>(band - 1)] = '1';
        if (i % 3 == 0) bands[static_cast<std::size_t>((band + 2) % 6)] = '1';
        if (i % 4 == 1) bands[static_cast<std::size_t>(band - 1)] = '0';  // a new band now
        if (std::none_of(master.begin(), master.end(),
                         [&](const auto& m) { return m.first == call; }))
            master.emplace_back(call, bands);
    }
    while (master.size() < 36) {
        const std::string call = make_call(rnd);
        if (std::any_of(master.begin(), master.end(),
                        [&](const auto& m) { return m.first == call; }))
            continue;
        std::string bands;
        for (int b = 0; b < 6; ++b)
            bands += rnd.below(100) < 35 ? '1' : '0';
        master.emplace_back(call, bands);
    }
    std::swap(master[3], master[30]);
    std::swap(master[7], master[22]);

    if (!write_log(folder + "/contest.bin", records) ||
        !write_master(folder + "/master.qsl", master)) {
        std::perror(folder.c_str());
        return 1;
    }
    return 0;
}
