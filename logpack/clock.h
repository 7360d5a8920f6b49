// The program's own date-and-time clock.
//
// logpack converts each date of a listing by setting this clock to it and
// reading it back, so the clock's rules for what it accepts decide the
// result. The clock lives inside the process: it starts at a given date and
// time (the host's local time in a real run) and runs on in real time,
// measured on a monotonic source, from its last setting. The host's own
// clock is only ever read.
#pragma once

#include <cstdint>

#include "logfile/calendar.h"

namespace logpack {

// The clock counts hundredths of a second, in nanoseconds of its source.
inline constexpr std::int64_t kNsPerHundredth = 10'000'000;
inline constexpr std::int64_t kNsPerSecond = 100 * kNsPerHundredth;

// Nanoseconds on a clock that never goes back.
class MonotonicSource {
  public:
    virtual ~MonotonicSource() = default;
    virtual std::int64_t now_ns() = 0;
};

// The system's monotonic clock in its cheapest form where there is one (one
// kernel tick, 1 to 10 ms, fine enough for a clock that counts hundredths of
// a second), since the clock is read for every dated line.
class SystemMonotonicSource : public MonotonicSource {
  public:
    std::int64_t now_ns() override;
};

class Clock {
  public:
    // Starts at date and time; source measures how far it runs on and must
    // outlive the clock.
    Clock(const logfile::ClockDate& date, const logfile::ClockTime& time, MonotonicSource& source);
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    logfile::ClockDate get_date();
    logfile::ClockTime get_time();

    // Accepts years 1980 to 2099, months 1 to 12 and the days of that month
    // (29 February in years divisible by 4); the time of day runs on.
    // Anything else leaves the clock as it is. True when accepted.
    bool set_date(const logfile::ClockDate& date);
    // Accepts hours 0 to 23, minutes and seconds 0 to 59 and hundredths 0 to
    // 99; the date stays. Anything else leaves the clock as it is.
    bool set_time(const logfile::ClockTime& time);

    // set_date, set_time, get_date and get_time one right after the other,
    // all at one moment, so the source is read once.
    void set_and_get(const logfile::ClockDate& date, const logfile::ClockTime& time,
                     logfile::ClockDate& date_now, logfile::ClockTime& time_now);
    // set_and_get of a date and a time that valid_date and valid_time
    // accept, for a caller that has checked them: the clock then shows
    // them, so there is nothing to read back. The source is read once, as
    // set_and_get reads it.
    void set_accepted(const logfile::ClockDate& date, const logfile::ClockTime& time) {
        // All that run_on and the two settings leave: the moment, the date
        // and the time of day.
        mark_ = source_.now_ns();
        date_ = date;
        day_ns_ = day_ns_of(time);
    }

    static bool valid_date(const logfile::ClockDate& date);
    static bool valid_time(const logfile::ClockTime& time);

  private:
    static std::int64_t day_ns_of(const logfile::ClockTime& t) {
        return ((t.hour * 60 + t.minute) * 60 + t.second) * kNsPerSecond +
               t.hundredths * kNsPerHundredth;
    }

    // Brings date_ and day_ns_ to the present moment of the source.
    void run_on();
    logfile::ClockTime time_of_day() const;

    MonotonicSource& source_;
    logfile::ClockDate date_;
    std::int64_t day_ns_;  // time of day, nanoseconds since midnight
    std::int64_t mark_;    // source reading at which date_ and day_ns_ held
};

// The host's local date and time now, as a clock start.
void host_local_time(logfile::ClockDate& date, logfile::ClockTime& time);

}  // namespace logpack
