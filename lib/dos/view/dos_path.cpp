/*
 * Cuts a path in one left-to-right pass into views of the caller's text, which must therefore
 * outlive the DosPath.
 */
#include "dos_path.h"

#include <cstdint>

#include "../../sjis.h"

namespace dos::view {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

DosPath split_dos_path(std::string_view path) {
    DosPath parts;
    size_t i = 0;
    if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        i = 2;
    }
    if (i < path.size() && is_separator(path[i])) {
        parts.absolute = true;
        ++i;
    }
    size_t start = i;
    for (;; ++i) {
        if (i == path.size() || is_separator(path[i])) {
            // Empty components are kept: "A\" gives "A" and "", and an empty path gives one empty
            // component.
            parts.components.push_back(path.substr(start, i - start));
            if (i == path.size()) break;
            start = i + 1;
        } else if (is_sjis_lead(static_cast<uint8_t>(path[i])) && i + 1 < path.size()) {
            // The second byte may be 0x5C, the code of "\", and must not split the character.
            ++i;
        }
    }
    return parts;
}

}  // namespace dos::view
