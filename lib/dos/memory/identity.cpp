// The in-memory DOS's file identity and exclusive create. Its disk has no
// access rights and standard input is never a file on it.
#include <string>

#include "../dos.h"
#include "memory.h"

namespace dos {

namespace {

// The disk's own form of a path: upper case outside double-byte characters,
// backslashes, no leading ".\", so that two spellings of one file compare equal.
std::string folded(const char* path) {
    std::string out;
    for (const char* p = path; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && p[1] != 0) {
            out += *p++;
            out += *p;
            continue;
        }
        char c = *p == '/' ? '\\' : *p;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    }
    while (out.rfind(".\\", 0) == 0) out.erase(0, 2);
    return out;
}

}  // namespace

Result create_new_file(const char* path) {
    if (memory::exists(path)) return Result::failure(err_file_exists);
    return create_file(path, attr_normal);
}

bool same_file(const char* path, const char* other) {
    return other != nullptr && memory::exists(path) && folded(path) == folded(other);
}

Result copy_access_rights(const char*, Handle) { return Result::success(0); }

}  // namespace dos
