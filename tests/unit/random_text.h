// Random text for the scans' tests, made of the bytes that decide line ends,
// faults and pairs, and the tests' parameter: every way of scanning a load.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "lib/records.h"

namespace random_text {


// Bytes that decide line ends, the end-of-file mark, faults and pairs: line
// ends, 0x1A, NUL, blanks, lead bytes at both ends of both ranges, valid and
// invalid second bytes, single-byte katakana and plain ASCII.
inline const uint8_t alphabet[] = {0x0D, 0x0A, 0x1A, 0x00, 0x09, 0x20, 0x81, 0x9F, 0xE0, 0xFC, 0x82,
                            0x40, 0x7F, 0x80, 0xA0, 0xDF, 0xFD, 0x5C, 'a', 'Z', '0'};

// Random text: mostly short lines, now and then a long run without a line
// end, runs of lead bytes, and runs of CR or LF.
inline std::string random_input(std::mt19937& rng, size_t length) {
    std::string s;
    auto pick = [&] { return static_cast<char>(alphabet[rng() % sizeof alphabet]); };
    while (s.size() < length) {
        switch (rng() % 8) {
        case 0: s.append(1 + rng() % 3000, 'x'); break;                        // a long stretch
        case 1: s.append(1 + rng() % 9, static_cast<char>(0x81 + rng() % 2)); break;  // lead runs
        case 2: s.append(1 + rng() % 4, rng() % 2 ? '\r' : '\n'); break;
        default:
            for (unsigned n = rng() % 60; n > 0; --n) s += pick();
            s += rng() % 3 ? "\n" : "\r\n";
        }
    }
    s.resize(length);
    if (rng() % 4 == 0) s += '\x1a';
    return s;
}

inline std::string repeated(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

inline size_t random_chunk(std::mt19937& rng) {
    const size_t chunks[] = {0, 0, 0, 1, 2, 7, 63, 64, 65, 1000, 4096, 20479};
    return chunks[rng() % (sizeof chunks / sizeof chunks[0])];
}

inline std::string line_scan_name(const ::testing::TestParamInfo<LineScan>& info) {
    switch (info.param) {
    case LineScan::words: return "Words";
    case LineScan::vectors: return "Vectors";
    case LineScan::wide_vectors: return "WideVectors";
    default: return "BaseVectors";
    }
}

inline const auto every_line_scan =
    ::testing::Values(LineScan::words, LineScan::vectors, LineScan::base_vectors, LineScan::wide_vectors);

}  // namespace random_text

// Each test sets the scan it runs with; the next test starts from the usual one.
class LineScans : public ::testing::TestWithParam<LineScan> {
protected:
    void TearDown() override { set_line_scan(LineScan::vectors); }
};
