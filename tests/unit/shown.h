// Bytes as readable text in test messages, and a line as the reader delivers it.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

// Printable ASCII as it is, every other byte as \xNN.
inline std::string shown(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

struct Line {
    std::string text;  // as read_line stores it: the line end folded into one LF
    bool ended;        // line_ended
    bool operator==(const Line&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << '"' << shown(l.text) << '"' << (l.ended ? "+" : "-");
}

// Where two byte strings first differ, with a little of each from there:
// for outputs too long to show whole.
inline std::string first_difference(const std::string& got, const std::string& want) {
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    if (at == got.size() && at == want.size()) return "";
    const size_t from = at < 16 ? 0 : at - 16;
    return "at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (want " +
           std::to_string(want.size()) + "): got ..." + shown(got.substr(from, 48)) + " want ..." +
           shown(want.substr(from, 48));
}
