// How names look to a DOS program: upper case, 8.3 form. The rules every host
// that shows a DOS view of its own directories applies.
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
#include <string>
#include <string_view>

namespace dos::view {

inline constexpr size_t short_stem_limit = 8;
inline constexpr size_t short_extension_limit = 3;

// A byte that a short name may hold on its own (not a lead byte).
bool is_short_name_byte(uint8_t b);

// ASCII a-z as A-Z; a lead byte and the byte after it are left as they are.
std::string dos_upper(std::string_view name);
void dos_upper_in_place(std::string& name);

// Whether a name is a valid short name as it stands (so in upper case).
bool is_valid_short_name(std::string_view name);

// The part before the last "." (all of it without one), and the part after.
std::string_view stem_of(std::string_view name);
std::string_view extension_of(std::string_view name);

// What an alias keeps of a name: its stem part (at most six bytes) and its
// extension part (at most three, empty without an extension).
struct AliasParts {
    std::string stem;
    std::string extension;
};
AliasParts alias_parts(std::string_view name);

// The alias with the number N, as described above.
std::string numbered_alias(const AliasParts& parts, uint32_t number);

// The 11 bytes of a directory entry's name: 8 of stem and 3 of extension,
// blank-padded. In a pattern "*" fills the rest of its field with "?".
void spread_name(std::string_view name, char (&fields)[11]);

// Whether a DOS name matches a search pattern the way the DOS search matches
// it: both spread into their 8 + 3 fields, and "?" matches any byte, the
// padding of a shorter name included.
bool matches_search_pattern(std::string_view upper_pattern, std::string_view dos_name);

}  // namespace dos::view
