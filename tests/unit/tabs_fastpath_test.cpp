// Tab expansion and space compression against byte-by-byte walks of their
// rules: random lines made of what the window scans and the stretch moves
// must get right (TABs, runs of spaces short and long, quotes, backslashes,
// double-byte characters whose second byte is 0x5C), of lengths around the
// window and block sizes and up to the work buffer's limit; and sweeps of a
// run, a TAB or a quoted range over every place near the window edges.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "converter/tabs.h"
#include "shown.h"

namespace {

// Room between two pages that may be neither read nor written: a look one
// byte outside it stops the test program, where AddressSanitizer lets a
// 16-byte load that ends one byte behind a buffer pass. Bytes are placed
// against the page behind the room, or against the page before it.
class Fenced {
public:
    explicit Fenced(size_t room) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        room_ = (room + page - 1) / page * page;
        void* p = mmap(nullptr, room_ + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        start_ = static_cast<uint8_t*>(p) + page;
        mprotect(start_ - page, page, PROT_NONE);
        mprotect(start_ + room_, page, PROT_NONE);
    }

    // Where n bytes go: against the fence behind them, or before them.
    uint8_t* place(size_t n, bool against_the_end) { return against_the_end ? start_ + room_ - n : start_; }

private:
    uint8_t* start_;
    size_t room_;
};

// Two rooms, each big enough for any text or destination here: made once.
Fenced& first_room() {
    static Fenced room(1 << 16);
    return room;
}
Fenced& second_room() {
    static Fenced room(1 << 16);
    return room;
}

constexpr uint16_t work_size = 6152;

// Expansion one byte at a time: false and the first capacity - 1 bytes when
// the result does not fit.
std::pair<bool, std::string> expanded(const std::string& text, unsigned width, size_t capacity) {
    std::string out;
    for (char c : text) {
        const size_t n = c == '\t' ? width - out.size() % width : 1;
        for (size_t i = 0; i < n; ++i) {
            if (out.size() == capacity - 1) return {false, out};
            out += c == '\t' ? ' ' : c;
        }
    }
    return {true, out};
}

// Compression one byte at a time, the column being the place in the text:
// from a space outside quotes, the spaces up to the next stop; all of them
// become a TAB when they reach it and are more than the threshold.
std::string compressed(const std::string& text, unsigned width, unsigned threshold, bool quoted) {
    std::string out;
    char open = 0;  // the quote of the range open
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' && open == 0) {
            const size_t stop = (i / width + 1) * width;
            size_t end = i;
            while (end < stop && end < text.size() && text[end] == ' ') ++end;
            if (end == stop && end - i > threshold) {
                out += '\t';
            } else {
                out.append(end - i, ' ');
            }
            i = end;
            continue;
        }
        out += c;
        ++i;
        if (!quoted) continue;
        if (open == 0) {
            if (c == '"' || c == '\'') open = c;
        } else if (c == open) {
            open = 0;
        } else if (c == '\\' && i < text.size()) {
            out += text[i++];
        }
    }
    return out;
}

std::string random_line(std::mt19937& rng, size_t length) {
    static const uint8_t leads[] = {0x81, 0x82, 0x88, 0x9F, 0xE0, 0xFC};
    static const uint8_t trails[] = {0x40, 0x5C, 0x60, 0x7E, 0x80, 0x9F, 0xA0, 0xFC};
    std::string s;
    while (s.size() < length) {
        switch (rng() % 10) {
        case 0: s.append(1 + rng() % 3, '\t'); break;
        case 1: s.append(1 + rng() % 12, ' '); break;
        case 2: s.append(1 + rng() % 70, ' '); break;  // over a window edge
        case 3: s += "\"'\\"[rng() % 3]; break;
        case 4:
            s += static_cast<char>(leads[rng() % sizeof leads]);
            s += static_cast<char>(trails[rng() % sizeof trails]);
            break;
        case 5: s += static_cast<char>(0xA1 + rng() % 63); break;  // half-width katakana
        default:
            for (unsigned n = 1 + rng() % 9; n > 0; --n) s += static_cast<char>('a' + rng() % 26);
        }
    }
    s.resize(length);
    if (length > 0 && rng() % 4 != 0) s.back() = '\n';
    return s;
}

// Short lines, lengths at the block and window edges, ordinary and long
// lines, and (for compression) lines as long as the work buffer holds.
size_t random_length(std::mt19937& rng, size_t longest) {
    static const size_t edges[] = {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129};
    switch (rng() % 8) {
    case 0: return rng() % 16;
    case 1: return edges[rng() % (sizeof edges / sizeof edges[0])];
    case 2: return 1000 + rng() % 600;
    case 3: return longest - rng() % 200;
    default: return rng() % 200;
    }
}

// The source and its NUL against the fence behind them, or against the one
// before; the destination against the fence behind its capacity.
void check_expansion(const std::string& line, unsigned width, uint16_t capacity, const std::string& what) {
    const std::string text = line.substr(0, line.find('\0'));
    const auto [want_fits, want] = expanded(text, width, capacity);
    const std::string where = what + ": \"" + shown(line) + "\" width " + std::to_string(width) + " capacity " +
                              std::to_string(capacity);
    for (bool against_the_end : {true, false}) {
        uint8_t* const source = first_room().place(text.size() + 1, against_the_end);
        memcpy(source, text.c_str(), text.size() + 1);
        uint8_t* const destination = second_room().place(capacity, true);
        memset(destination, 0xEE, capacity);
        uint16_t length = 0;
        const bool fits = expand_tabs(source, static_cast<uint16_t>(text.size()), static_cast<uint16_t>(width), destination, capacity, length);
        ASSERT_EQ(fits, want_fits) << where;
        ASSERT_EQ(length, want.size()) << where;
        ASSERT_EQ(std::string(destination, destination + length), want) << where;
        ASSERT_EQ(destination[length], 0) << where;
    }
}

// The text and its NUL against the fence behind them; or against the one
// before, with spaces and a quote behind the NUL that a compression going on
// past it would change.
void check_compression(const std::string& line, unsigned width, unsigned threshold, bool quoted,
                       const std::string& what) {
    const std::string want = compressed(line, width, threshold, quoted);
    const std::string where = what + ": \"" + shown(line) + "\" width " + std::to_string(width) + " threshold " +
                              std::to_string(threshold) + (quoted ? " quoted" : "");
    for (bool against_the_end : {true, false}) {
        const std::string guard = against_the_end ? "" : std::string(17, ' ') + "\"" + std::string(17, ' ');
        const std::string buffer = line + '\0' + guard;
        uint8_t* const text = first_room().place(buffer.size(), against_the_end);
        memcpy(text, buffer.data(), buffer.size());
        uint16_t length = static_cast<uint16_t>(line.size());
        ASSERT_TRUE(compress_spaces(text, length, static_cast<uint16_t>(width), static_cast<uint16_t>(threshold),
                                    quoted ? 1 : 0))
            << where;
        ASSERT_EQ(length, want.size()) << where;
        ASSERT_EQ(std::string(text, text + length), want) << where;
        ASSERT_EQ(text[length], 0) << where;
        ASSERT_EQ(std::string(text + line.size() + 1, text + buffer.size()), guard) << "behind the NUL, " << where;
    }
}

TEST(TabsFastPath, ExpansionMatchesTheWalkAtEveryWidth) {
    std::mt19937 rng(29);
    for (int round = 0; round < 20000; ++round) {
        std::string line = random_line(rng, random_length(rng, 1537));
        if (rng() % 10 == 0) line.insert(0, 300 + rng() % 150, '\t');  // near the work buffer's limit
        if (rng() % 40 == 0 && !line.empty()) line[rng() % line.size()] = '\0';  // the text ends there
        const unsigned width = 1 + round % 16;
        const size_t whole = expanded(line.substr(0, line.find('\0')), width, 65536).second.size();
        // The work buffer, or a capacity at the limit of the result: just
        // enough, a byte short, a few to spare, or small.
        const size_t capacities[] = {work_size, whole + 1, whole, whole + 1 + rng() % 40, 2 + rng() % 100};
        const size_t capacity = capacities[rng() % 5];
        if (capacity < 2 || capacity > 0xFFFF) continue;
        check_expansion(line, width, static_cast<uint16_t>(capacity), "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

TEST(TabsFastPath, CompressionMatchesTheWalk) {
    const unsigned widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17, 31, 32, 33, 63, 64, 65, 100, 128, 200, 255};
    std::mt19937 rng(31);
    for (int round = 0; round < 30000; ++round) {
        std::string line = random_line(rng, random_length(rng, 6151));
        if (rng() % 2 == 0) {
            // As the converter hands it over: expanded first, no TAB left.
            const auto [fits, text] = expanded(line, 1 + rng() % 16, work_size);
            line = text;
        }
        const unsigned width = widths[rng() % (sizeof widths / sizeof widths[0])];
        const unsigned thresholds[] = {0, 0, 1, width / 2, width - 1, static_cast<unsigned>(rng() % width)};
        const unsigned threshold = thresholds[rng() % 6] % width;
        check_compression(line, width, threshold, rng() % 2 == 0, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// A run of each length behind each number of letters up to past the second
// window edge, for widths that divide the window and widths that do not;
// alone, followed by a second one that ends the text, and followed by one
// that ends a few bytes before it.
TEST(TabsFastPath, EveryRunAtEveryPlace) {
    struct Setting {
        unsigned width;
        unsigned threshold;
    };
    const Setting settings[] = {{1, 0}, {3, 1}, {4, 0}, {8, 0}, {8, 3}, {13, 12}, {64, 0}, {100, 50}};
    for (const Setting& s : settings) {
        for (size_t letters = 0; letters <= 140; ++letters) {
            for (size_t run : {1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65, 130}) {
                const std::string lead = std::string(letters, 'a') + std::string(run, ' ');
                for (const std::string& line : {lead + "b\n", lead + "b" + std::string(run, ' '),
                                                lead + "bcd" + std::string(run, ' ') + "e\n"}) {
                    check_compression(line, s.width, s.threshold, false, "sweep");
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// A quoted range with an escaped quote, and a backslash at the very end,
// moved over the window edges.
TEST(TabsFastPath, QuotedRangesAtEveryPlace) {
    for (size_t letters = 0; letters <= 140; ++letters) {
        const std::string lead(letters, 'a');
        const std::string spaces(9, ' ');
        const std::string lines[] = {
            lead + "\"" + spaces + "\\\"" + spaces + "\"" + spaces + "x\n",
            lead + "'" + spaces + "\\'" + spaces + "\\\\'" + spaces + "x\n",
            lead + spaces + "\"" + spaces + "\\",
        };
        for (const std::string& line : lines) {
            for (unsigned width : {4u, 8u}) {
                check_compression(line, width, 0, true, "quote sweep");
                if (HasFatalFailure()) return;
            }
        }
    }
}

// TABs behind each number of letters, at every width, with the buffer just
// big enough and a byte short.
TEST(TabsFastPath, EveryTabAtEveryPlace) {
    for (unsigned width = 1; width <= 16; ++width) {
        for (size_t letters = 0; letters <= 140; ++letters) {
            for (size_t tabs : {1, 2, 5}) {
                const std::string line = std::string(letters, 'a') + std::string(tabs, '\t') + "b\n";
                const size_t whole = expanded(line, width, 65536).second.size();
                for (size_t capacity : {size_t(work_size), whole + 1, whole}) {
                    check_expansion(line, width, static_cast<uint16_t>(capacity), "sweep");
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

}  // namespace
