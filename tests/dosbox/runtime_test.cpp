// RTEST.COM: checks the real-mode memory functions (lib/dos/dos16/runtime.cpp)
// where they run, in DOS. Each failed check writes its name on standard
// output; with none failed the output is "ok". The exit code is the number of
// failed checks.
#include <cstddef>
#include <cstdint>

#include "lib/dos/dos.h"

extern "C" {
void* memcpy(void* destination, const void* source, size_t n);
void* memmove(void* destination, const void* source, size_t n);
void* memset(void* destination, int value, size_t n);
int memcmp(const void* a, const void* b, size_t n);
void* memchr(const void* text, int value, size_t n);
}

namespace {

constexpr uint16_t area_size = 400;
constexpr uint8_t guard = 0xA5;
// The functions under test work on area, while expected gets the same change from plain loops.
// Comparing the two over all 400 bytes also catches a write outside the target range.
uint8_t area[area_size];
uint8_t expected[area_size];
uint16_t failures;

// A failed write is ignored here. The exit code still carries the number of failures.
void say(const char* text) {
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    (void)dos::write_file(dos::stdout_handle, text, n);
}

// A failure is counted and named, and the run goes on, so one run reports all failed checks.
void check(bool passed, const char* name) {
    if (passed) return;
    ++failures;
    say(name);
    say("\r\n");
}

// Fills both areas with a pattern no function under test produces.
void reset() {
    // Neighbouring bytes differ by 7 modulo 256 and a value comes back only after 256 bytes (index
    // 0 and 256 both hold 1), so a copy that is off by a few bytes shows up.
    for (uint16_t i = 0; i < area_size; ++i) area[i] = expected[i] = static_cast<uint8_t>(i * 7 + 1);
}

// Compares with its own loop because memcmp is itself under test.
bool area_as_expected() {
    for (uint16_t i = 0; i < area_size; ++i) {
        if (area[i] != expected[i]) return false;
    }
    return true;
}

struct MoveCase {
    const char* name;
    uint16_t from;
    uint16_t to;
    uint16_t count;
};

// Overlapping moves in both directions. Going up from 10 to 11, a plain copy from the front would
// spread byte 10 over all 300 places; going down, a copy from the back would do the like.
constexpr MoveCase moves[] = {
    {"memmove: nothing", 10, 20, 0},
    {"memmove: apart", 10, 200, 50},
    {"memmove: onto itself", 10, 10, 50},
    {"memmove: up by one", 10, 11, 300},
    {"memmove: up by five", 10, 15, 300},
    {"memmove: down by one", 11, 10, 300},
    {"memmove: down by five", 15, 10, 300},
    {"memmove: one byte up", 10, 11, 1},
};

void check_memmove() {
    for (const MoveCase& c : moves) {
        reset();
        // The reference: through a separate buffer, one byte at a time.
        uint8_t copy[area_size];
        // The source is read completely before anything is written, so overlap cannot affect the
        // expected bytes.
        for (uint16_t i = 0; i < c.count; ++i) copy[i] = expected[c.from + i];
        for (uint16_t i = 0; i < c.count; ++i) expected[c.to + i] = copy[i];
        void* r = memmove(area + c.to, area + c.from, c.count);
        check(r == area + c.to && area_as_expected(), c.name);
    }
}

void check_memcpy() {
    constexpr uint16_t counts[] = {0, 1, 2, 7, 300};
    for (uint16_t n : counts) {
        reset();
        for (uint16_t i = 0; i < n; ++i) expected[50 + i] = expected[i + 360 - n];
        void* r = memcpy(area + 50, area + 360 - n, n);
        check(r == area + 50 && area_as_expected(), "memcpy: a count of bytes, nothing around them");
    }
}

void check_memset() {
    // The last two values do not fit a byte: -1 must store 0xFF and 0x141 must store 0x41.
    constexpr int values[] = {0, 0x5C, 0xFF, -1, 0x141};
    constexpr uint16_t counts[] = {0, 1, 33};
    for (int value : values) {
        for (uint16_t n : counts) {
            reset();
            for (uint16_t i = 0; i < n; ++i) expected[100 + i] = static_cast<uint8_t>(value);
            void* r = memset(area + 100, value, n);
            check(r == area + 100 && area_as_expected(), "memset: the low byte of the value, n times");
        }
    }
}

void check_memcmp() {
    // The second bytes decide. Taken as signed, 0x80 would be -128 and sort below 0x01, which
    // turns both results round.
    const uint8_t low[] = {'a', 0x01, 'x'};
    const uint8_t high[] = {'a', 0x80, 'y'};
    check(memcmp(low, low, 3) == 0, "memcmp: equal");
    check(memcmp(low, high, 3) < 0, "memcmp: bytes compare unsigned (below)");
    check(memcmp(high, low, 3) > 0, "memcmp: bytes compare unsigned (above)");
    check(memcmp(low, high, 1) == 0, "memcmp: only n bytes");
    check(memcmp(low, high, 0) == 0, "memcmp: nothing to compare");
}

void check_memchr() {
    // "a" and 0x81 occur twice, so the first hit must win. The NUL in the middle must not stop the
    // search: from text + 2, 0x81 is found only behind it.
    const uint8_t text[] = {'a', 0x81, 'b', 0, 'a', 0x81};
    check(memchr(text, 'a', 6) == text, "memchr: the first byte");
    check(memchr(text, 0x81, 6) == text + 1, "memchr: a high byte");
    check(memchr(text, -127, 6) == text + 1, "memchr: the value as unsigned char");
    check(memchr(text, 0, 6) == text + 3, "memchr: a NUL");
    check(memchr(text + 2, 0x81, 4) == text + 5, "memchr: the last byte");
    check(memchr(text, 'z', 6) == nullptr, "memchr: not found");
    check(memchr(text + 2, 'b', 0) == nullptr, "memchr: nothing to search");
    // The "b" is at index 2, just behind the two bytes searched.
    check(memchr(text, 'b', 2) == nullptr, "memchr: only n bytes");
}

}  // namespace

void program_main() {
    check_memmove();
    check_memcpy();
    check_memset();
    check_memcmp();
    check_memchr();
    if (failures == 0) say("ok\r\n");
    dos::terminate(failures);
}
