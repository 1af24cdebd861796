// DOS names: upper-casing, the short-name test, aliases and pattern fields.
#include "names.h"

#include <cstring>

#include "../../sjis.h"

namespace dos::view {

namespace {

// Six bytes and "~" with one digit fill the eight of a short stem.
constexpr size_t alias_stem_limit = 6;

bool is_whole_pair(std::string_view s, size_t i) {
    return is_sjis_lead(static_cast<uint8_t>(s[i])) && i + 1 < s.size() &&
           is_sjis_trail(static_cast<uint8_t>(s[i + 1]));
}

// One part of a name as its alias keeps it, at most `limit` bytes.
std::string alias_part(std::string_view part, size_t limit) {
    std::string out;
    for (size_t i = 0; i < part.size();) {
        uint8_t b = static_cast<uint8_t>(part[i]);
        if (is_whole_pair(part, i)) {
            // Stopping here, rather than trying later bytes, keeps the result a true start of the
            // part: with five bytes kept and a limit of six, a pair ends it.
            if (out.size() + 2 > limit) break;
            out.append(part.substr(i, 2));
            i += 2;
            continue;
        }
        ++i;
        // Tested before the limit, so dropped bytes take no room: "my file" becomes "MYFILE".
        if (b == ' ' || b == '.') continue;
        if (out.size() + 1 > limit) break;
        if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
        // A lead byte without a valid second byte also ends up here as "_"; the byte after it is
        // then judged by itself.
        out += is_short_name_byte(b) ? static_cast<char>(b) : '_';
    }
    return out;
}

// The longest start of an alias stem that fits into `limit` bytes without
// halving a double-byte character (the stem holds only whole pairs).
std::string_view stem_within(std::string_view stem, size_t limit) {
    size_t end = 0;
    while (end < stem.size()) {
        // The lead byte alone decides the width, which holds because alias_part has replaced
        // unpaired lead bytes.
        size_t width = is_sjis_lead(static_cast<uint8_t>(stem[end])) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return stem.substr(0, end);
}

void spread_field(std::string_view part, char* field, size_t width) {
    std::memset(field, ' ', width);
    for (size_t i = 0; i < part.size() && i < width; ++i) {
        if (part[i] == '*') {
            std::memset(field + i, '?', width - i);
            return;
        }
        field[i] = part[i];
    }
}

}  // namespace

bool is_short_name_byte(uint8_t b) {
    if (b >= 'A' && b <= 'Z') return true;
    if (b >= '0' && b <= '9') return true;
    if (b >= 0xA1 && b <= 0xDF) return true;  // single-byte katakana
    // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
    // first.
    return b != 0 && std::strchr("!#$%&'()-@^_`{}~", b) != nullptr;
}

void dos_upper_in_place(std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(name[i]);
        if (is_sjis_lead(b)) {
            // The second byte can lie in the range a-z and would become another character if
            // changed. A lead byte at the very end just ends the loop.
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            name[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
}

std::string dos_upper(std::string_view name) {
    std::string out(name);
    dos_upper_in_place(out);
    return out;
}

bool is_valid_short_name(std::string_view name) {
    size_t stem = 0, extension = 0;
    bool in_extension = false;
    for (size_t i = 0; i < name.size();) {
        if (name[i] == '.') {
            // Refuses a second dot and a leading one, hence "." and ".." too.
            if (in_extension || stem == 0) return false;
            in_extension = true;
            ++i;
            continue;
        }
        size_t width;
        if (is_whole_pair(name, i)) {
            width = 2;
        } else if (is_short_name_byte(static_cast<uint8_t>(name[i]))) {
            width = 1;
        } else {
            return false;
        }
        size_t& length = in_extension ? extension : stem;
        length += width;
        if (length > (in_extension ? short_extension_limit : short_stem_limit)) return false;
        i += width;
    }
    // Refuses the empty name and a name ending in its dot, such as "ABC.".
    return stem > 0 && (!in_extension || extension > 0);
}

// Without a dot rfind gives npos, and substr then takes the whole name.
std::string_view stem_of(std::string_view name) { return name.substr(0, name.rfind('.')); }

std::string_view extension_of(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

AliasParts alias_parts(std::string_view name) {
    // "archive.tar.gz" splits at its last dot and gives "ARCHIV" and "GZ".
    return {alias_part(stem_of(name), alias_stem_limit), alias_part(extension_of(name), short_extension_limit)};
}

std::string numbered_alias(const AliasParts& parts, uint32_t number) {
    std::string tail(1, '~');
    tail += std::to_string(number);
    // Number 12 makes a tail of three bytes and leaves room for five: "ARCHIV" and "GZ" become
    // "ARCHI~12.GZ". The test keeps the unsigned subtraction from wrapping when the tail alone
    // fills the stem.
    size_t room = tail.size() < short_stem_limit ? short_stem_limit - tail.size() : 0;
    std::string alias(stem_within(parts.stem, room));
    alias += tail;
    if (!parts.extension.empty()) {
        alias += '.';
        alias += parts.extension;
    }
    return alias;
}

void spread_name(std::string_view name, char (&fields)[11]) {
    // Splits at the first dot, unlike stem_of; for a valid short name, with at most one dot, both
    // agree.
    size_t dot = name.find('.');
    spread_field(name.substr(0, dot), fields, short_stem_limit);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    spread_field(extension, fields + short_stem_limit, short_extension_limit);
}

bool matches_search_pattern(std::string_view upper_pattern, std::string_view dos_name) {
    char pattern[11], name[11];
    spread_name(upper_pattern, pattern);
    spread_name(dos_name, name);
    for (size_t i = 0; i < sizeof name; ++i) {
        // Compares bytes without folding case, so the caller upper-cases the pattern first. "*.*"
        // becomes eleven "?" and matches "README" too, while "*" leaves the extension field blank
        // and matches just names without one.
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

}  // namespace dos::view
