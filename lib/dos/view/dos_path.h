// The parts of a DOS path: an optional drive ("A:"), a leading separator for
// the root, and the components between "\" or "/" (never the second byte of a
// double-byte character).
#pragma once

#include <string_view>
#include <vector>

namespace dos::view {

struct DosPath {
    std::string_view drive;  // "X:" or empty
    bool absolute = false;   // a separator right after the drive
    std::vector<std::string_view> components;  // at least one; the last may be empty
};

DosPath split_dos_path(std::string_view path);

inline bool is_dot_component(std::string_view c) { return c == "." || c == ".."; }

}  // namespace dos::view
