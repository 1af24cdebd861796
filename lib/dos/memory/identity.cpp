// The in-memory DOS's file identity and exclusive create. Its disk has no
// access rights and standard input is never a file on it.
#include <string>

#include "../dos.h"
#include "memory.h"

namespace dos {

namespace {

std::string folded(const char* path) {
    std::string out;
    for (const char* p = path; *p; ++p) {
        char c = *p == '/' ? '\\' : *p;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    }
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
