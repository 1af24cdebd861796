// How names look to a DOS program: upper case, 8.3 form. The rules every
// host that shows a DOS view of its own directories applies.
//
// Upper-casing turns ASCII a-z into A-Z and nothing else; a lead byte and the
// byte after it are one character and never change. A valid short name
// consists of a stem of 1 to 8 bytes and, after at most one ".", an extension
// of 1 to 3 bytes; its bytes are A-Z, 0-9, the punctuation
// ! # $ % & ' ( ) - @ ^ _ ` { } ~, the single-byte katakana 0xA1-0xDF and
// double-byte characters (a lead byte and a valid second byte, counting two).
// Bytes that code page 932 does not define alone (0x80, 0xA0, 0xFD-0xFF), a
// lead byte without its second byte, blanks and the characters DOS reserves
// for paths and patterns make a name that needs an alias.
//
// An alias, in the style of VFAT: up to six bytes of the stem (the part
// before the last "."), "~N", and up to three bytes of the last extension.
// Both parts drop spaces and dots, keep whole double-byte characters and turn
// any other byte a short name may not hold into "_"; a part ends before a
// double-byte character that would cross its limit. With a number of two or
// more digits the stem gives up bytes so that it and "~N" still fit into
// eight.
#pragma once

#include <cstdint>

#include "bytes.h"

namespace dos::layer {

inline constexpr uint32_t short_stem_limit = 8;
inline constexpr uint32_t short_extension_limit = 3;
inline constexpr uint32_t short_name_limit = 12;

// A DOS name, at most 12 bytes.
struct ShortName {
    char data[short_name_limit + 1];
    uint8_t size;

    Bytes bytes() const { return {data, size}; }
    void set(Bytes b);
};

// A byte that a short name may hold on its own (not a lead byte).
bool is_short_name_byte(uint8_t b);

// Whether a name is a valid short name as it stands (so in upper case).
bool is_valid_short_name(Bytes name);

// The name upper-cased; false when it is longer than a short name can be.
bool upper_short(Bytes name, ShortName& out);

// What an alias keeps of a name: its stem part (at most six bytes) and its
// extension part (at most three, empty without an extension).
struct AliasParts {
    char stem[6];
    char extension[3];
    uint8_t stem_size;
    uint8_t extension_size;

    Bytes stem_bytes() const { return {stem, stem_size}; }
    Bytes extension_bytes() const { return {extension, extension_size}; }
};
AliasParts alias_parts(Bytes name);

// The alias with the number N, as described above.
ShortName numbered_alias(const AliasParts& parts, uint32_t number);

// A DOS stem and an extension put together: STEM or STEM.EXT; false when the
// result is no valid short name.
bool joined_name(Bytes stem, Bytes extension, ShortName& out);

// Whether a DOS name matches a search pattern the way the DOS search matches
// it: both spread into their 8 + 3 fields, "*" filling the rest of its field
// with "?", and "?" matches any byte, the padding of a shorter name included.
bool matches_search_pattern(Bytes upper_pattern, Bytes dos_name);

}  // namespace dos::layer
