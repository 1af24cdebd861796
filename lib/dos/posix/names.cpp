// DOS names for host names: upper-casing, the short-name test and aliases.
#include "names.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "../../sjis.h"

namespace dos::posix {

namespace {

constexpr size_t stem_limit = 8;
constexpr size_t extension_limit = 3;
constexpr size_t alias_stem_limit = 6;

bool is_short_name_byte(uint8_t b) {
    if (b >= 'A' && b <= 'Z') return true;
    if (b >= '0' && b <= '9') return true;
    if (b >= 0xA1 && b <= 0xDF) return true;  // single-byte katakana
    return b != 0 && std::strchr("!#$%&'()-@^_`{}~", b) != nullptr;
}

bool is_whole_pair(std::string_view s, size_t i) {
    return is_sjis_lead(static_cast<uint8_t>(s[i])) && i + 1 < s.size() &&
           is_sjis_trail(static_cast<uint8_t>(s[i + 1]));
}

// One part of a long name as its alias keeps it (see names.h), at most
// `limit` bytes.
std::string alias_part(std::string_view part, size_t limit) {
    std::string out;
    for (size_t i = 0; i < part.size();) {
        uint8_t b = static_cast<uint8_t>(part[i]);
        if (is_whole_pair(part, i)) {
            if (out.size() + 2 > limit) break;
            out.append(part.substr(i, 2));
            i += 2;
            continue;
        }
        ++i;
        if (b == ' ' || b == '.') continue;
        if (out.size() + 1 > limit) break;
        if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
        out += is_short_name_byte(b) ? static_cast<char>(b) : '_';
    }
    return out;
}

// The longest start of an alias stem that fits into `limit` bytes without
// halving a double-byte character (the stem holds only whole pairs).
std::string_view stem_within(std::string_view stem, size_t limit) {
    size_t end = 0;
    while (end < stem.size()) {
        size_t width = is_sjis_lead(static_cast<uint8_t>(stem[end])) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return stem.substr(0, end);
}

std::string numbered_alias(std::string_view stem, std::string_view extension, uint32_t number) {
    std::string tail(1, '~');
    tail += std::to_string(number);
    size_t room = tail.size() < stem_limit ? stem_limit - tail.size() : 0;
    std::string alias(stem_within(stem, room));
    alias += tail;
    if (!extension.empty()) {
        alias += '.';
        alias.append(extension);
    }
    return alias;
}

// Fills one field of a directory entry's 8 + 3 name from a name or pattern
// part; "*" fills the rest of the field with "?".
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

void spread_name(std::string_view name, char (&fields)[11]) {
    size_t dot = name.find('.');
    spread_field(name.substr(0, dot), fields, stem_limit);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    spread_field(extension, fields + stem_limit, extension_limit);
}

}  // namespace

std::string dos_upper(std::string_view name) {
    std::string out(name);
    for (size_t i = 0; i < out.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(out[i]);
        if (is_sjis_lead(b)) {
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            out[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
    return out;
}

bool is_valid_short_name(std::string_view name) {
    size_t stem = 0, extension = 0;
    bool in_extension = false;
    for (size_t i = 0; i < name.size();) {
        size_t width;
        if (name[i] == '.') {
            if (in_extension || stem == 0) return false;
            in_extension = true;
            ++i;
            continue;
        }
        if (is_whole_pair(name, i)) {
            width = 2;
        } else if (is_short_name_byte(static_cast<uint8_t>(name[i]))) {
            width = 1;
        } else {
            return false;
        }
        size_t& length = in_extension ? extension : stem;
        length += width;
        if (length > (in_extension ? extension_limit : stem_limit)) return false;
        i += width;
    }
    return stem > 0 && (!in_extension || extension > 0);
}

std::vector<std::string> assign_dos_names(const std::vector<std::string_view>& sorted_host_names) {
    std::vector<std::string> names(sorted_host_names.size());
    // Views of the names given out so far; `names` never grows, so they stay valid.
    std::unordered_set<std::string_view> taken;
    taken.reserve(sorted_host_names.size() * 2);
    std::vector<size_t> needing_alias;
    for (size_t i = 0; i < sorted_host_names.size(); ++i) {
        names[i] = dos_upper(sorted_host_names[i]);
        if (!is_valid_short_name(names[i]) || !taken.insert(names[i]).second) {
            names[i].clear();
            needing_alias.push_back(i);
        }
    }
    // The next number to try for each stem and extension: every alias costs
    // few tries even when thousands of names share their first six bytes.
    std::unordered_map<std::string, uint32_t> next_number;
    for (size_t i : needing_alias) {
        std::string_view host = sorted_host_names[i];
        size_t dot = host.rfind('.');
        std::string stem = alias_part(host.substr(0, dot), alias_stem_limit);
        std::string extension =
            dot == std::string_view::npos ? std::string{} : alias_part(host.substr(dot + 1), extension_limit);
        uint32_t& number = next_number.try_emplace(stem + '/' + extension, 1).first->second;
        std::string alias = numbered_alias(stem, extension, number++);
        while (taken.count(alias) != 0) alias = numbered_alias(stem, extension, number++);
        names[i] = std::move(alias);
        taken.insert(names[i]);
    }
    return names;
}

bool matches_search_pattern(std::string_view upper_pattern, std::string_view dos_name) {
    char pattern[11], name[11];
    spread_name(upper_pattern, pattern);
    spread_name(dos_name, name);
    for (size_t i = 0; i < sizeof name; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

}  // namespace dos::posix
