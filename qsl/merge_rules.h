// The rules of the merge: what a contact of the log does to the master list.
//
//   - A band is known to a call when its flag is anything but '0': '1' (a
//     card confirmed), and any other byte a master line holds there ('X', a
//     blank, ...), which the master list keeps as it stands.
//   - A contact on a band that its call does not know yet sets the flag to
//     '1' and gets a note, a contact line on the call's labels. A contact on
//     a known band changes nothing.
//   - A call that the master list does not hold gets an entry with every
//     flag '0', and its contact then takes the same step.
//   - Of repeated master lines of one call the first takes the contacts;
//     the others stay as they are.
//   - A contact outside the six bands is only counted.
#pragma once

#include <cstdint>
#include <cstring>

#include "logfile/record.h"
#include "logfile/utc.h"
#include "qsl/call_entry.h"
#include "qsl/labels.h"

namespace qsl {

inline constexpr char kOpenBand = '0';
inline constexpr char kConfirmedBand = '1';

inline bool band_known(char flag) {
    return flag != kOpenBand;
}

// A new call's entry: the call, every band open, no notes.
inline void start_new_call(CallEntry& entry, const char (&call)[kCallMax + 1]) {
    entry = CallEntry{};
    copy_call(entry.call, call);
    std::memset(entry.bands, kOpenBand, kBandFlags);
}

// A contact on one of the six bands (band_code) at qso_time. When the band
// is open its flag becomes '1' and new_note() gives the room for the
// contact's note; returns whether it did.
template <typename NewNote>
inline bool take_contact(RunContext& context, CallEntry& entry, std::int8_t band_code,
                         logfile::TimeValue qso_time, NewNote new_note) {
    const auto band = static_cast<std::size_t>(logfile::band_index(band_code));
    if (band_known(entry.bands[band])) return false;
    entry.bands[band] = kConfirmedBand;
    QsoNote& note = new_note();
    note = QsoNote{};
    add_note(context, note, entry, band_code, qso_time);
    return true;
}

}  // namespace qsl
