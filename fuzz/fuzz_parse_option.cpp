// parse_option_argument over any option words, applied one after another to
// fresh settings as the converter does, under the in-memory DOS that catches
// the end of the process. Whatever the words: no crash; the run ends with the
// help text (0), one of the two option messages (1), or settings that are
// all within their ranges.
//
// Input: the option words (without their "-"), separated by NULs.
#include <cstring>
#include <vector>

#include "converter/options.h"
#include "converter/settings.h"
#include "fuzz_check.h"
#include "lib/dos/memory/memory.h"
#include "lib/messages.h"

namespace mem = dos::memory;

namespace {

std::vector<std::string> words;

void apply_words() {
    for (const std::string& word : words) parse_option_argument(word.c_str());
}

std::string text(const Message& m) { return std::string(m.text, m.length); }

bool terminated_within(const char* field, size_t size) { return memchr(field, 0, size) != nullptr; }

void check_ranges(const ConverterSettings& s) {
    fuzz::check(s.expand_width <= 16, "expand_width 0 to 16");
    fuzz::check(s.compress_width <= 255, "compress_width 0 to 255");
    fuzz::check(s.compress_width == 0 || s.expand_width != 0, "compression always follows an expansion");
    fuzz::check(s.min_compress_run <= 255, "min_compress_run 0 to 255");
    fuzz::check(s.compress_width == 0 || s.min_compress_run < s.compress_width,
                "min_compress_run below compress_width");
    fuzz::check(static_cast<uint16_t>(s.case_mode) <= 2, "case_mode 0 to 2");
    fuzz::check(static_cast<uint16_t>(s.eol_mode) <= 3, "eol_mode 0 to 3");
    fuzz::check(s.number_width <= 16, "number_width 0 to 16");
    fuzz::check(s.number_step != 0, "number_step never 0");
    fuzz::check(static_cast<int>(s.keep_quoted) <= 1, "keep_quoted 0 or 1");
    fuzz::check(static_cast<int>(s.output_mode) >= -1 && static_cast<int>(s.output_mode) <= 1, "output_mode -1, 0 or 1");
    fuzz::check(s.output_mode != OutputMode::to_path || s.output_path[0] != 0, "-oPATH has a path");
    fuzz::check(terminated_within(s.output_path, output_path_size), "output_path ends within its buffer");
    fuzz::check(terminated_within(s.number_separator, separator_size), "number_separator ends within its buffer");
    fuzz::check(s.numbering || s.number_width == 0, "a number width only with numbering");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    words.clear();
    while (!in.empty() && words.size() < 63) words.push_back(in.until_nul(126));

    mem::reset();
    init_settings();
    const int code = mem::run(apply_words);
    const std::string& out = mem::standard_output();

    switch (code) {
    case -1:  // every word applied
        fuzz::check(out.empty(), "applying options writes nothing");
        fuzz::check(mem::calls_made() == 0, "applying options makes no DOS call");
        check_ranges(settings);
        fuzz::check(settings.validate_lines == !words.empty(), "every finished option word turns validation on");
        break;
    case 0:
        fuzz::check(out == text(msg::usage), "exit code 0 only with the help text", fuzz::shown(out));
        break;
    case 1:
        fuzz::check(out == text(msg::bad_option) || out == text(msg::value_out_of_range),
                    "exit code 1 only with an option message", fuzz::shown(out));
        break;
    default:
        fuzz::fail("an exit code other than 0 or 1", std::to_string(code));
    }
    return 0;
}
