/*
 * Keeps a date and a time of day that advance with a monotonic source. date_ and day_ns_ are true
 * for the source reading in mark_; run_on adds what has passed since then and carries full days
 * into the date. The getters and the accepted settings call it first, so setting one half leaves
 * the other at the present moment.
 */
#include "logpack/clock.h"

#include <time.h>

#include <chrono>
#include <ctime>

namespace logpack {

namespace {

constexpr std::int64_t kNsPerDay = logfile::kSecondsPerDay * kNsPerSecond;

// Every fourth year is a leap year here, which matches the Gregorian rule from 1980 to 2099
// because 2000 is one too. The month indexes a table and must be 1 to 12.
int days_in_month(int year, int month) {
    if (month == 2 && year % 4 == 0) return 29;
    return logfile::kDaysInMonth[month - 1];
}

// The day after date; the clock's calendar knows no century rule.
logfile::ClockDate next_day(logfile::ClockDate date) {
    // The constructor takes its date unchecked, so a month outside 1 to 12 is treated as January
    // to keep the table index in range.
    const int month = date.month >= 1 && date.month <= 12 ? date.month : 1;
    if (date.day < days_in_month(date.year, month)) {
        ++date.day;
    } else if (month < 12) {
        date.month = static_cast<std::uint8_t>(month + 1);
        date.day = 1;
    } else {
        ++date.year;
        date.month = 1;
        date.day = 1;
    }
    return date;
}

}  // namespace

std::int64_t SystemMonotonicSource::now_ns() {
#ifdef CLOCK_MONOTONIC_COARSE
    std::timespec ts{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0)
        return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
#endif
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Clock::Clock(const logfile::ClockDate& date, const logfile::ClockTime& time,
             MonotonicSource& source)
    : source_(source), date_(date), day_ns_(day_ns_of(time)), mark_(source.now_ns()) {
    // A start time beyond the end of the day rolls into the next day.
    run_on();
}

void Clock::run_on() {
    const std::int64_t now = source_.now_ns();
    // A reading no later than the mark adds nothing, so the time of day never runs backwards here.
    if (now > mark_) day_ns_ += now - mark_;
    mark_ = now;
    // Several midnights may have passed since the last reading: 50 hours from midnight move the
    // date by two days and leave 02:00.
    while (day_ns_ >= kNsPerDay) {
        day_ns_ -= kNsPerDay;
        date_ = next_day(date_);
    }
}

logfile::ClockDate Clock::get_date() {
    run_on();
    return date_;
}

logfile::ClockTime Clock::get_time() {
    run_on();
    return time_of_day();
}

logfile::ClockTime Clock::time_of_day() const {
    // After run_on the value is below one day, so the hour is at most 23. 4529678 hundredths give
    // 45296 seconds, or 12:34:56.78.
    const std::int64_t hundredths = day_ns_ / kNsPerHundredth;
    const std::int64_t seconds = hundredths / 100;
    return {static_cast<std::uint8_t>(seconds / 3600), static_cast<std::uint8_t>(seconds / 60 % 60),
            static_cast<std::uint8_t>(seconds % 60), static_cast<std::uint8_t>(hundredths % 100)};
}

void Clock::set_and_get(const logfile::ClockDate& date, const logfile::ClockTime& time,
                        logfile::ClockDate& date_now, logfile::ClockTime& time_now) {
    // Done before either setting, so a refused half still reads as the present one. The halves are
    // judged separately: 30 February leaves the date alone while a valid time is still set.
    run_on();
    if (valid_date(date)) date_ = date;
    if (valid_time(time)) {
        day_ns_ = day_ns_of(time);
        time_now = time;
    } else {
        time_now = time_of_day();
    }
    date_now = date_;
}

bool Clock::valid_date(const logfile::ClockDate& date) {
    // The month's range is tested before days_in_month uses it as an index.
    return date.year >= 1980 && date.year <= 2099 && date.month >= 1 && date.month <= 12 &&
           date.day >= 1 && date.day <= days_in_month(date.year, date.month);
}

bool Clock::valid_time(const logfile::ClockTime& time) {
    return time.hour <= 23 && time.minute <= 59 && time.second <= 59 && time.hundredths <= 99;
}

bool Clock::set_date(const logfile::ClockDate& date) {
    if (!valid_date(date)) return false;
    // A midnight already passed must be carried into the old date; otherwise the next reading
    // would add it to the new one.
    run_on();
    date_ = date;
    return true;
}

bool Clock::set_time(const logfile::ClockTime& time) {
    if (!valid_time(time)) return false;
    // Moves the mark to now, or the time that passed before this setting would later be added to
    // the new time.
    run_on();
    day_ns_ = day_ns_of(time);
    return true;
}

void host_local_time(logfile::ClockDate& date, logfile::ClockTime& time) {
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    date.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    date.day = static_cast<std::uint8_t>(local.tm_mday);
    time.hour = static_cast<std::uint8_t>(local.tm_hour);
    time.minute = static_cast<std::uint8_t>(local.tm_min);
    // A tm_sec of 60, a leap second, is held at 59, the highest second valid_time accepts.
    time.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    time.hundredths = static_cast<std::uint8_t>(now.tv_nsec / kNsPerHundredth);
}

}  // namespace logpack
