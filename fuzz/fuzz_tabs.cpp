// expand_tabs and compress_spaces over any line and any settings the option
// parser allows. Expansion must give the plain model's text, or fail exactly
// when that text does not fit, leaving its first capacity - 1 bytes;
// compression must give the plain model's text, and compressing an expanded
// line and expanding it again with the compression's width gives the same
// expanded line.
//
// Input: [expand width] [compress width] [threshold] [flags] [capacity] line...
#include <cstring>
#include <memory>

#include "converter/tabs.h"
#include "fuzz_check.h"

namespace {

std::string model_expand(const std::string& text, unsigned width) {
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            out.append(width - out.size() % width, ' ');
        } else {
            out += c;
        }
    }
    return out;
}

// Runs of spaces cut at tab stops; a stretch that reaches its stop and is
// longer than the threshold becomes one TAB. With quotes kept, nothing
// between a quote and the same quote (a backslash carrying the byte after
// it) is touched.
std::string model_compress(const std::string& text, unsigned width, unsigned threshold, bool keep_quoted) {
    std::string out;
    char open = 0;
    for (size_t col = 0; col < text.size();) {
        const char c = text[col];
        if (open != 0) {
            if (c == '\\') {
                out += c;
                ++col;
                if (col == text.size()) break;
                out += text[col++];
                continue;
            }
            if (c == open) open = 0;
            out += c;
            ++col;
            continue;
        }
        if (c == ' ') {
            const size_t to_stop = width - col % width;
            size_t run = 0;
            while (run < to_stop && col + run < text.size() && text[col + run] == ' ') ++run;
            if (run == to_stop && run > threshold) {
                out += '\t';
            } else {
                out.append(run, ' ');
            }
            col += run;
            continue;
        }
        if (keep_quoted && (c == '"' || c == '\'')) open = c;
        out += c;
        ++col;
    }
    return out;
}

std::string as_string(const uint8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint16_t expand_width = 1 + in.byte() % 16;
    const uint16_t compress_width = 1 + in.byte();  // 1 to 256: 256 is refused
    const uint16_t threshold = in.byte() % compress_width;
    const uint8_t flags = in.byte();
    const bool keep_quoted = flags & 1;
    // The converter's work buffer, or a small one to meet the limit often.
    const uint16_t capacity = (flags & 2) ? 6152 : static_cast<uint16_t>(2 + in.byte());
    const std::string line = in.until_nul(6152);

    std::unique_ptr<uint8_t[]> expanded(new uint8_t[capacity]);
    uint16_t length = 0;
    const bool fits = expand_tabs(reinterpret_cast<const uint8_t*>(line.c_str()), static_cast<uint16_t>(line.size()), expand_width, expanded.get(),
                                  capacity, length);
    const std::string expected = model_expand(line, expand_width);
    const std::string got = as_string(expanded.get());
    fuzz::check(length == got.size(), "the length given is that of the text stored");
    if (expected.size() <= capacity - 1u) {
        fuzz::check(fits && got == expected, "the expansion of the model",
                    fuzz::shown(line) + " width " + std::to_string(expand_width));
    } else {
        fuzz::check(!fits && got == expected.substr(0, capacity - 1u),
                    "a line that does not fit: false and its first capacity - 1 bytes");
        return 0;
    }

    // Compression in place, then the round trip.
    const bool compressed = compress_spaces(expanded.get(), length, compress_width, threshold, keep_quoted);
    if (compress_width > 255) {
        fuzz::check(!compressed && as_string(expanded.get()) == expected && length == expected.size(),
                    "a width above 255 changes nothing");
        return 0;
    }
    const std::string squeezed = as_string(expanded.get());
    fuzz::check(compressed && squeezed == model_compress(expected, compress_width, threshold, keep_quoted),
                "the compression of the model",
                fuzz::shown(expected) + " width " + std::to_string(compress_width) + " threshold " +
                    std::to_string(threshold) + (keep_quoted ? " -b" : ""));
    fuzz::check(length == squeezed.size(), "the length given is that of the compressed text");
    if (compress_width <= 16) {
        std::unique_ptr<uint8_t[]> again(new uint8_t[6152]);
        uint16_t again_length = 0;
        fuzz::check(expand_tabs(expanded.get(), length, compress_width, again.get(), 6152, again_length) &&
                        as_string(again.get()) == expected && again_length == expected.size(),
                    "expanding a compressed line gives the expanded line back", fuzz::shown(squeezed));
    }
    return 0;
}
