// How host file names look to a DOS program: upper case, 8.3 form.
//
// A host name is upper-cased (ASCII a-z only). When that is a valid short
// name it is the entry's DOS name as it stands. A valid short name consists
// of a stem of 1 to 8 bytes and, after at most one ".", an extension of 0 to
// 3 bytes, with no "." at the end; its bytes are A-Z, 0-9, the punctuation
// ! # $ % & ' ( ) - @ ^ _ ` { } ~, the single-byte katakana 0xA1-0xDF and
// double-byte characters (a lead byte and a valid trail byte, counting two).
//
// Every other name gets an alias in the style of VFAT: up to six bytes of its
// stem (the part before its last "."), "~N", and up to three bytes of its last
// extension. Both parts drop spaces and dots, keep whole double-byte
// characters and turn any other byte a short name may not hold into "_"; a
// part ends before a double-byte character that would cross its limit.
// With a number of two or more digits the stem gives up bytes so that it and
// "~N" still fit into eight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos::posix {

// ASCII a-z as A-Z; a lead byte and the byte after it are left as they are.
std::string dos_upper(std::string_view name);

// Whether an upper-cased name is a valid short name as described above.
bool is_valid_short_name(std::string_view name);

// Names beginning with "." are hidden: they have no DOS name and are never
// listed.
inline bool is_hidden_name(std::string_view host_name) {
    return !host_name.empty() && host_name[0] == '.';
}

// The DOS names of a directory's visible entries, given in ascending byte
// order of their host names; the result is in the same order. Valid short
// names are claimed first (the first of several spellings that differ only in
// case keeps it), then aliases are numbered in host-name order, so the same
// directory gets the same names on every machine.
std::vector<std::string> assign_dos_names(const std::vector<std::string_view>& sorted_host_names);

// Whether a DOS name matches a search pattern the way the DOS search matches
// it: both are spread into the 8 + 3 fields of a directory entry, "*" fills
// the rest of its field with "?", and "?" matches any byte, padding included.
bool matches_search_pattern(std::string_view upper_pattern, std::string_view dos_name);

}  // namespace dos::posix
