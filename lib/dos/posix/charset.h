// The character set of the system, as the C library's locale gives it, and
// how names and words cross between it and code page 932, the programs' own.
//
// Only a UTF-8 system converts, as a Japanese Windows converts names and the
// command line to its ANSI code page: a text that is valid UTF-8, holds
// characters beyond ASCII, and has a code page 932 form for every one of
// them is given to the programs in that form, and back. A form counts only
// when it converts back to the very same characters, so that no two names
// meet in one spelling by the conversion alone: "¥" (whose code page 932
// form would be the byte of "\") and "〜" (whose form is that of "～") stay
// as they are. Every other text, and every text under any other set (C,
// POSIX, a Shift-JIS locale), is taken as its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos::posix {

// Reads the system's character set from the locale the environment names
// (LC_ALL, LC_CTYPE, LANG). The start-up code calls it once, first of all;
// until then nothing is converted.
void read_system_charset();

// Whether the system's names and terminals speak UTF-8.
bool system_speaks_utf8();

// A host name or command-line word as the programs see it: its code page
// 932 form where it has one, else its bytes.
std::string cp932_from_host(std::string_view host_text);

// A name in code page 932 as the host spells it: in UTF-8 where those bytes
// are code page 932 characters beyond ASCII that convert, else as its bytes.
std::string host_from_cp932(std::string_view cp932);

// Appends the UTF-8 form of code page 932 bytes to `out` as far as they
// convert; gives the number of bytes taken: all of them, or those before the
// first character that does not convert or that the bytes end inside. Takes
// nothing unless the system speaks UTF-8.
size_t utf8_from_cp932(const uint8_t* bytes, size_t count, std::string& out);

}  // namespace dos::posix
