// ASCII letters in upper case, whatever the locale: for calls, prefixes and
// the words of the command line, which are ASCII by their formats.
#pragma once

#include <string>
#include <string_view>

namespace logfile {

inline char upper_case(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upper_case(std::string_view text) {
    std::string up(text);
    for (char& c : up)
        c = upper_case(c);
    return up;
}

}  // namespace logfile
