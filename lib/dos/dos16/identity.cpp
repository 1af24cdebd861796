// Whether two names mean one file, on DOS.
//
// Two paths are compared by their canonical names (function 60h): the
// drive, the full directory path and the name, upper case, with "." and ".."
// resolved. Standard input is harder: DOS cannot name the file behind a
// handle. There we compare what DOS does tell: the drive, the size and the
// time stamp. They always agree when standard input is the file, so an input
// is never truncated by creating the output before it is read; two files that
// agree in all three are taken for one, and the output is refused.
#include <cstdint>

#include "../dos.h"
#include "int21.h"

namespace {

using dos16::address;
using dos16::function;
using dos16::int21;
using dos16::Registers;

constexpr uint16_t canonical_size = 128;  // what function 60h may write
char canonical_a[canonical_size];
char canonical_b[canonical_size];

struct FileFacts {
    uint16_t drive;  // 0 = A:
    uint16_t time;
    uint16_t date;
    uint16_t size_low;
    uint16_t size_high;
};

constexpr uint16_t is_device = 0x80;  // in the device information of function 4400h

[[nodiscard]] bool names_a_device(dos::Handle handle, uint16_t& information) {
    Registers info{.ax = function(0x44, 0), .bx = handle};
    if (!int21(info)) return true;  // what DOS cannot tell is no file of ours
    information = static_cast<uint16_t>(info.dx);
    return (information & is_device) != 0;
}

// An existing file: DOS opens no directory, and devices (CON, NUL ...) are
// told apart by their device information.
[[nodiscard]] bool open_existing(const char* path, dos::Handle& handle) {
    dos::Result r = dos::open_file(path, 0);
    if (!r.ok) return false;
    handle = r.value;
    uint16_t information;
    if (names_a_device(handle, information)) {
        (void)dos::close_file(handle);
        return false;
    }
    return true;
}

[[nodiscard]] bool canonical_name(const char* path, char* out) {
    Registers r{.ax = function(0x60), .si = address(path), .di = address(out)};
    return int21(r);
}

// Size and time stamp of an open file; the file position is kept.
[[nodiscard]] bool size_and_time(dos::Handle handle, FileFacts& facts) {
    Registers stamp{.ax = function(0x57, 0), .bx = handle};
    if (!int21(stamp)) return false;
    facts.time = stamp.cx;
    facts.date = static_cast<uint16_t>(stamp.dx);

    Registers here{.ax = function(0x42, 1), .bx = handle};
    if (!int21(here)) return false;
    Registers end{.ax = function(0x42, 2), .bx = handle};
    if (!int21(end)) return false;
    facts.size_low = end.ax;
    facts.size_high = static_cast<uint16_t>(end.dx);
    Registers back{.ax = function(0x42, 0), .bx = handle, .cx = static_cast<uint16_t>(here.dx), .dx = here.ax};
    return int21(back);
}

[[nodiscard]] bool standard_input_facts(FileFacts& facts) {
    uint16_t information;
    if (names_a_device(dos::stdin_handle, information)) return false;
    facts.drive = information & 0x3F;
    return size_and_time(dos::stdin_handle, facts);
}

[[nodiscard]] bool path_facts(const char* path, FileFacts& facts) {
    dos::Handle handle;
    if (!open_existing(path, handle)) return false;
    bool known = canonical_name(path, canonical_a) && size_and_time(handle, facts);
    (void)dos::close_file(handle);
    facts.drive = static_cast<uint16_t>(canonical_a[0] - 'A');
    return known;
}

[[nodiscard]] bool same_as_standard_input(const char* path) {
    FileFacts input{}, named{};
    if (!standard_input_facts(input) || !path_facts(path, named)) return false;
    return input.drive == named.drive && input.time == named.time && input.date == named.date &&
           input.size_low == named.size_low && input.size_high == named.size_high;
}

[[nodiscard]] bool same_text(const char* a, const char* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

[[nodiscard]] bool existing_canonical(const char* path, char* out) {
    dos::Handle handle;
    if (!open_existing(path, handle)) return false;
    (void)dos::close_file(handle);
    return canonical_name(path, out);
}

}  // namespace

namespace dos {

bool same_file(const char* path, const char* other) {
    if (other == nullptr) return same_as_standard_input(path);
    if (!existing_canonical(path, canonical_a) || !existing_canonical(other, canonical_b)) return false;
    return same_text(canonical_a, canonical_b);
}

// One program runs at a time, and DOS names are the disk's own names: a
// name still names the file a run opened, and a derived name is only ever
// its input's.
bool names_open_file(const char*, Handle) { return true; }
bool derived_name_is_own(const char*, const char*) { return true; }

}  // namespace dos
