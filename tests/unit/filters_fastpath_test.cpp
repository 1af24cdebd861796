// The block-at-a-time case change and the stretch-copying tab expansion
// against byte-by-byte walks of the same rules, over random lines made of the
// bytes that matter: letters of both cases, lead bytes, second bytes that
// look like letters, TABs, blanks, LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "converter/filters.h"
#include "converter/tabs.h"
#include "lib/records.h"
#include "lib/sjis.h"

namespace {

const uint8_t alphabet[] = {'a', 'z', 'm', 'A', 'Z', 'M', '`', '{', '@', '[', 0x81, 0x82, 0x9F, 0xE0,
                            0xFC, 0x61, 0x41, 0xA0, 0xDF, 0x80, 0xFD, 0x09, 0x20, 0x0A, 0x7F, '0'};

std::vector<uint8_t> random_line(std::mt19937& rng, size_t max_length) {
    std::vector<uint8_t> line(rng() % (max_length + 1));
    for (uint8_t& b : line) b = alphabet[rng() % sizeof alphabet];
    if (rng() % 3 == 0) {  // a run of lead bytes, pairing up in turn
        const size_t at = line.empty() ? 0 : rng() % line.size();
        for (size_t i = at; i < line.size() && i < at + 1 + rng() % 9; ++i) line[i] = 0x81;
    }
    return line;
}

// The walk of the rules: a lead byte and the byte after it are skipped (a
// lead byte before the NUL ends the walk), every other letter of the case
// being replaced changes.
std::vector<uint8_t> case_changed(std::vector<uint8_t> line, bool to_upper, bool dbcs) {
    for (size_t i = 0; i < line.size(); ++i) {
        const uint8_t b = line[i];
        if (dbcs && is_sjis_lead(b)) {
            ++i;
            continue;
        }
        if (to_upper && b >= 'a' && b <= 'z') line[i] = static_cast<uint8_t>(b - 0x20);
        if (!to_upper && b >= 'A' && b <= 'Z') line[i] = static_cast<uint8_t>(b + 0x20);
    }
    return line;
}

// The case change with the widest vectors the processor has, and with those
// every processor of the kind has.
class CaseChange : public ::testing::TestWithParam<LineScan> {
protected:
    void SetUp() override { set_line_scan(GetParam()); }
    void TearDown() override { set_line_scan(LineScan::vectors); }
};

INSTANTIATE_TEST_SUITE_P(Scans, CaseChange, ::testing::Values(LineScan::vectors, LineScan::base_vectors));

TEST_P(CaseChange, MatchesTheWalk) {
    std::mt19937 rng(17);
    for (int round = 0; round < 20000; ++round) {
        const std::vector<uint8_t> line = random_line(rng, round % 10 == 0 ? 1537 : 140);
        const bool to_upper = rng() % 2, dbcs = rng() % 4 != 0;
        std::vector<uint8_t> got = line;
        got.push_back(0);
        const uint16_t length = change_case(got.data(), static_cast<uint16_t>(line.size()), to_upper, dbcs);
        got.pop_back();
        ASSERT_EQ(length, line.size());
        ASSERT_EQ(got, case_changed(line, to_upper, dbcs))
            << "round " << round << ", upper " << to_upper << ", dbcs " << dbcs;
    }
}

// Whole lines changed where they lie, line ends and all, against each line
// changed on its own: a lead byte before the line end, runs of lead bytes
// across 16- and 64-byte blocks, every kind of line end.
TEST_P(CaseChange, OfWholeLinesMatchesLineByLine) {
    std::mt19937 rng(23);
    const char* const line_ends[] = {"\n", "\r", "\r\n"};
    for (int round = 0; round < 5000; ++round) {
        const bool to_upper = rng() % 2, dbcs = rng() % 4 != 0;
        std::vector<uint8_t> text, want;
        for (unsigned n = 1 + rng() % 12; n > 0; --n) {
            std::vector<uint8_t> line = random_line(rng, round % 7 == 0 ? 300 : 70);
            for (uint8_t& b : line) {
                if (b == 0x0A) b = 'q';  // one line end per line, at its end
            }
            std::vector<uint8_t> changed = line;
            changed.push_back(0x0A);
            changed.push_back(0);
            (void)change_case(changed.data(), static_cast<uint16_t>(line.size() + 1), to_upper, dbcs);
            const std::string end = line_ends[rng() % 3];
            text.insert(text.end(), line.begin(), line.end());
            text.insert(text.end(), end.begin(), end.end());
            want.insert(want.end(), changed.begin(), changed.begin() + static_cast<long>(line.size()));
            want.insert(want.end(), end.begin(), end.end());
        }
        change_case_of_lines(text.data(), static_cast<uint16_t>(text.size()), to_upper, dbcs);
        ASSERT_EQ(text, want) << "round " << round << ", upper " << to_upper << ", dbcs " << dbcs;
    }
}

// Control codes and broken pairs taken out a block at a time against the
// walk (the portable build's): lines with every control code, lead bytes
// before line ends, before the end of a block and as the last byte, runs of
// lead bytes across blocks.
class StripControls : public ::testing::TestWithParam<LineScan> {
protected:
    void TearDown() override { set_line_scan(LineScan::vectors); }
};

INSTANTIATE_TEST_SUITE_P(Scans, StripControls,
                         ::testing::Values(LineScan::vectors, LineScan::base_vectors, LineScan::wide_vectors));

TEST_P(StripControls, MatchesTheWalk) {
    std::mt19937 rng(29);
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> line = random_line(rng, round % 10 == 0 ? 1537 : 200);
        for (uint8_t& b : line) {
            if (rng() % 9 == 0) b = static_cast<uint8_t>(rng() % 0x20);  // control codes, kept ones too
        }
        if (!line.empty() && rng() % 3 == 0) line[std::min<size_t>(line.size() - 1, 63 + rng() % 2)] = 0x82;
        if (rng() % 4 == 0) line.push_back(0x0A);
        const bool dbcs = rng() % 4 != 0, ended = rng() % 2;
        // Two bytes behind the text, which no way may touch.
        std::vector<uint8_t> want = line, got = line;
        want.insert(want.end(), {0xEE, 0xEE});
        got.insert(got.end(), {0xEE, 0xEE});
        set_line_scan(LineScan::words);
        const uint16_t want_length = strip_control_codes(want.data(), static_cast<uint16_t>(line.size()), ended, dbcs);
        set_line_scan(GetParam());
        const uint16_t got_length = strip_control_codes(got.data(), static_cast<uint16_t>(line.size()), ended, dbcs);
        ASSERT_EQ(got_length, want_length) << "round " << round << ", dbcs " << dbcs << ", ended " << ended;
        ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + got_length),
                  std::vector<uint8_t>(want.begin(), want.begin() + want_length))
            << "round " << round << ", dbcs " << dbcs << ", ended " << ended;
        ASSERT_EQ(got[line.size()], 0xEE) << "written behind the text";
        ASSERT_EQ(want[line.size()], 0xEE) << "written behind the text";
    }
}

// The walk of the expansion rules with its capacity: false and a cut copy
// when the result does not fit.
std::pair<bool, std::vector<uint8_t>> expanded(const std::vector<uint8_t>& source, uint16_t width, uint16_t capacity) {
    std::vector<uint8_t> out;
    for (uint8_t b : source) {
        const size_t n = b == 0x09 ? width - out.size() % width : 1;
        for (size_t i = 0; i < n; ++i) {
            if (out.size() == capacity - 1u) return {false, out};
            out.push_back(b == 0x09 ? 0x20 : b);
        }
    }
    return {true, out};
}

TEST(TabsFastPath, ExpansionMatchesTheWalk) {
    std::mt19937 rng(19);
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> source = random_line(rng, round % 10 == 0 ? 1583 : 120);
        for (uint8_t& b : source) {
            if (rng() % 4 == 0) b = 0x09;  // TABs aplenty, in runs too
        }
        const uint16_t width = static_cast<uint16_t>(1 + rng() % 16);
        const uint16_t capacities[] = {6152, 6152, 2, 17, 64, static_cast<uint16_t>(source.size() * width + 16),
                                       static_cast<uint16_t>(source.size() * width + 15)};
        const uint16_t capacity = capacities[rng() % (sizeof capacities / sizeof capacities[0])];
        if (capacity < 2) continue;
        std::vector<uint8_t> terminated = source;
        terminated.push_back(0);
        std::vector<uint8_t> destination(capacity + 1, 0xEE);
        uint16_t length = 0;
        const bool fits = expand_tabs(terminated.data(), static_cast<uint16_t>(source.size()), width, destination.data(), capacity, length);
        const auto [want_fits, want] = expanded(source, width, capacity);
        ASSERT_EQ(fits, want_fits) << "round " << round << ", width " << width << ", capacity " << capacity;
        ASSERT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + want.size()), want)
            << "round " << round << ", width " << width << ", capacity " << capacity;
        ASSERT_EQ(destination[want.size()], 0);
        ASSERT_EQ(length, want.size());
        ASSERT_EQ(destination[capacity], 0xEE) << "written beyond the capacity";
    }
}

}  // namespace
