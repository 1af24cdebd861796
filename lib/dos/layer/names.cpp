// DOS names: the short-name test, aliases and pattern fields.
#include "names.h"

#include "../../sjis.h"

namespace dos::layer {

namespace {

// Two bytes of the eight stay free for "~" and a single digit.
constexpr uint32_t alias_stem_limit = 6;

// The size is tested before the second byte is read, so a lead byte that ends the name is no pair.
bool is_whole_pair(Bytes s, uint32_t i) { return is_sjis_lead(s[i]) && i + 1 < s.size && is_sjis_trail(s[i + 1]); }

// One part of a name as its alias keeps it, at most `limit` bytes.
uint8_t alias_part(Bytes part, char* out, uint32_t limit) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < part.size;) {
        const uint8_t b = part[i];
        if (is_whole_pair(part, i)) {
            // A pair that does not fit ends the part, though a single byte still might: with a
            // limit of 3, two letters and a pair keep the letters.
            if (n + 2 > limit) break;
            out[n++] = part.data[i];
            out[n++] = part.data[i + 1];
            i += 2;
            continue;
        }
        ++i;
        if (b == ' ' || b == '.') continue;
        if (n + 1 > limit) break;
        const uint8_t upper = ascii_upper(b);
        out[n++] = is_short_name_byte(upper) ? static_cast<char>(upper) : '_';
    }
    return static_cast<uint8_t>(n);
}

// How much of an alias stem fits into `limit` bytes without halving a
// double-byte character (the stem holds only whole pairs).
uint32_t stem_within(Bytes stem, uint32_t limit) {
    // For a letter and two pairs with a limit of 4, the end goes to 1, then 3, and stops before 5.
    uint32_t end = 0;
    while (end < stem.size) {
        const uint32_t width = is_sjis_lead(stem[end]) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return end;
}

// Blanks pad the field and bytes past its width are ignored; "A*" in a field of 8 becomes "A" and
// seven "?".
void spread_field(Bytes part, char* field, uint32_t width) {
    memset(field, ' ', width);
    for (uint32_t i = 0; i < part.size && i < width; ++i) {
        if (part.data[i] == '*') {
            memset(field + i, '?', width - i);
            return;
        }
        field[i] = part.data[i];
    }
}

// The 8 + 3 fields of a name or a pattern: the stem before the first ".".
void spread_name(Bytes name, char (&fields)[11]) {
    uint32_t dot = 0;
    while (dot < name.size && name.data[dot] != '.') ++dot;
    spread_field(name.first(dot), fields, short_stem_limit);
    spread_field(name.from(dot + 1), fields + short_stem_limit, short_extension_limit);
}

}  // namespace

void ShortName::set(Bytes b) {
    size = static_cast<uint8_t>(b.size < short_name_limit ? b.size : short_name_limit);
    memcpy(data, b.data, size);
    data[size] = 0;
}

// Lower case is refused: alias_part folds a byte before asking, while is_valid_short_name rejects
// the name.
bool is_short_name_byte(uint8_t b) {
    if (b >= 'A' && b <= 'Z') return true;
    if (b >= '0' && b <= '9') return true;
    if (b >= 0xA1 && b <= 0xDF) return true;  // single-byte katakana
    for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p) {
        if (b == static_cast<uint8_t>(*p)) return true;
    }
    return false;
}

// Refuses "A.B.C" at the second dot, ".A" for its empty stem, and "A." only at the end, where the
// extension is still empty.
bool is_valid_short_name(Bytes name) {
    uint32_t stem = 0, extension = 0;
    bool in_extension = false;
    for (uint32_t i = 0; i < name.size;) {
        if (name.data[i] == '.') {
            if (in_extension || stem == 0) return false;
            in_extension = true;
            ++i;
            continue;
        }
        uint32_t width;
        if (is_whole_pair(name, i)) {
            width = 2;
        } else if (is_short_name_byte(name[i])) {
            width = 1;
        } else {
            return false;
        }
        uint32_t& length = in_extension ? extension : stem;
        length += width;
        if (length > (in_extension ? short_extension_limit : short_stem_limit)) return false;
        i += width;
    }
    return stem > 0 && (!in_extension || extension > 0);
}

// True says only that the name fits, not that it is valid; on false `out` is left as it was.
bool upper_short(Bytes name, ShortName& out) {
    if (name.size > short_name_limit) return false;
    upper_case_name(name.data, out.data, name.size);
    out.size = static_cast<uint8_t>(name.size);
    out.data[out.size] = 0;
    return true;
}

AliasParts alias_parts(Bytes name) {
    AliasParts parts;
    parts.stem_size = alias_part(stem_of(name), parts.stem, alias_stem_limit);
    parts.extension_size = alias_part(extension_of(name), parts.extension, short_extension_limit);
    return parts;
}

ShortName numbered_alias(const AliasParts& parts, uint32_t number) {
    char tail[12];
    uint32_t digits = 0;
    // Digits go in from the back, and the test for none yet lets 0 give "0". The largest number
    // has ten digits, which with "~" take 11 of the 12 bytes.
    for (uint32_t n = number; digits == 0 || n != 0; n /= 10) tail[11 - digits++] = static_cast<char>('0' + n % 10);
    tail[11 - digits] = '~';
    const Bytes numbered{tail + 11 - digits, digits + 1};
    // Number 12 makes "~12", which leaves 5 bytes for the stem; from seven digits on no stem is
    // left.
    const uint32_t room = numbered.size < short_stem_limit ? short_stem_limit - numbered.size : 0;
    ShortName alias;
    alias.size = 0;
    const uint32_t kept = stem_within(parts.stem_bytes(), room);
    memcpy(alias.data, parts.stem, kept);
    alias.size = static_cast<uint8_t>(kept);
    const uint32_t tail_room = short_name_limit - alias.size;
    const uint32_t tail_kept = numbered.size < tail_room ? numbered.size : tail_room;
    memcpy(alias.data + alias.size, numbered.data, tail_kept);
    alias.size = static_cast<uint8_t>(alias.size + tail_kept);
    // An extension that does not fit is dropped whole with its dot: "~" and eight digits make 9
    // bytes, and ".TXT" would make 13.
    if (parts.extension_size != 0 && alias.size + 1u + parts.extension_size <= short_name_limit) {
        alias.data[alias.size++] = '.';
        memcpy(alias.data + alias.size, parts.extension, parts.extension_size);
        alias.size = static_cast<uint8_t>(alias.size + parts.extension_size);
    }
    alias.data[alias.size] = 0;
    return alias;
}

// The bytes are joined before they are tested, so `out` may already be overwritten when the answer
// is false.
bool joined_name(Bytes stem, Bytes extension, ShortName& out) {
    if (stem.size + 1 + extension.size > short_name_limit) return false;
    memcpy(out.data, stem.data, stem.size);
    out.size = static_cast<uint8_t>(stem.size);
    if (extension.size != 0) {
        out.data[out.size++] = '.';
        memcpy(out.data + out.size, extension.data, extension.size);
        out.size = static_cast<uint8_t>(out.size + extension.size);
    }
    out.data[out.size] = 0;
    return is_valid_short_name(out.bytes());
}

// Compares byte by byte, so both names must be in upper case and a double-byte character takes two
// "?". Pattern "A*.?" matches "ABC", as its last "?" meets a blank.
bool matches_search_pattern(Bytes upper_pattern, Bytes dos_name) {
    char pattern[11], name[11];
    spread_name(upper_pattern, pattern);
    spread_name(dos_name, name);
    for (uint32_t i = 0; i < sizeof name; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

}  // namespace dos::layer
