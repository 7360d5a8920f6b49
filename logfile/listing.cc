#include "logfile/listing.h"

#include "logfile/text_format.h"

namespace logfile {

ListingTime format_listing_time(TimeValue t) {
    const UtcTime tm = utc_breakdown(t);
    ListingTime lt{};
    TextCursor date(lt.date);
    date.two_digits(tm.mon + 1);
    date.put('/');
    date.two_digits(tm.mday);
    date.put('/');
    date.two_digits(tm.year);
    lt.date_size = static_cast<std::size_t>(date.pos() - lt.date);

    if (t == 0) {
        std::memset(lt.time, ' ', sizeof lt.time);
    } else {
        lt.time[0] = static_cast<char>('0' + tm.hour / 10);
        lt.time[1] = static_cast<char>('0' + tm.hour % 10);
        lt.time[2] = static_cast<char>('0' + tm.min / 10);
        lt.time[3] = static_cast<char>('0' + tm.min % 10);
    }
    return lt;
}

std::size_t format_listing_line(const QsoRecord& r, std::int64_t running_number, char* out) {
    const ListingTime lt = format_listing_time(r.qso_time);
    TextCursor line(out);
    line.put(lt.date_text());
    line.put(' ');
    line.put(lt.time_text());
    line.put(' ');
    line.int_right(running_number, 4);
    line.put(' ');
    line.right(band_name(r.band_code), 3);
    line.put(' ');
    line.left(r.call_text(), 14);
    line.put(' ');
    line.int_left(r.number, 3);
    line.put(' ');
    line.left(r.short_text_text(), 4);
    line.put(' ');
    line.put(kListingPlaceholder);
    line.put(' ');
    line.int_right(r.first_long, 9);
    line.put(' ');
    line.int_right(r.second_long, 9);
    line.put(' ');
    line.put(r.first_flag() ? '1' : '0');
    line.put(' ');
    line.put(r.second_flag() ? '1' : '0');
    line.put('\n');
    return static_cast<std::size_t>(line.pos() - out);
}

}  // namespace logfile
