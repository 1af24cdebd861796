// The option words of wadro: each letter, with the number that may follow it
// directly, applied to `settings` in command-line order.
#include "options.h"

#include "../lib/sjis.h"

#include "../lib/dos/dos.h"
#include "../lib/messages.h"
#include "../lib/number.h"
#include "settings.h"

namespace {

constexpr uint16_t default_tab_width = 8;
constexpr uint16_t max_expand_width = 16;
constexpr uint16_t max_compress_width = 255;
constexpr uint16_t max_eol_mode = static_cast<uint16_t>(EolMode::crlf_3);
constexpr uint8_t default_number_width = 5;
constexpr uint8_t max_number_width = 16;
constexpr uint16_t separator_limit = separator_size - 1;

// Both errors go to standard output, like the help text, and end the run
// before any file has been touched.
[[noreturn]] void fail_with(const Message& message) {
    (void)dos::write_file(dos::stdout_handle, message.text, message.length);
    dos::terminate(1);
}

[[noreturn]] void fail_bad_option() { fail_with(msg::bad_option); }
[[noreturn]] void fail_out_of_range() { fail_with(msg::value_out_of_range); }

[[nodiscard]] constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number directly behind a letter, as its low 16 bits: a minus sign wraps
// it to a large value, so "-t-1" is out of range rather than accepted.
[[nodiscard]] uint16_t read_short(const char*& text) {
    const ParsedNumber number = parse_decimal(text);
    text = number.end;
    return static_cast<uint16_t>(number.value);
}

// -t, -s and -z take a missing or zero width as 8.
[[nodiscard]] uint16_t read_tab_width(const char*& text) {
    const uint16_t width = read_short(text);
    return width == 0 ? default_tab_width : width;
}

void apply_expand_width(const char*& text) {
    const uint16_t width = read_tab_width(text);
    if (width > max_expand_width) fail_out_of_range();
    settings.expand_width = width;
}

// Compression only ever follows an expansion, so -s alone implies -t8.
void apply_compress_width(const char*& text) {
    const uint16_t width = read_tab_width(text);
    if (width > max_compress_width) fail_out_of_range();
    if (settings.min_compress_run != 0 && width <= settings.min_compress_run) fail_out_of_range();
    settings.compress_width = width;
    if (settings.expand_width == 0) settings.expand_width = default_tab_width;
}

void apply_min_compress_run(const char*& text) {
    const uint16_t run = read_tab_width(text);
    if (run > max_compress_width) fail_out_of_range();
    if (settings.compress_width != 0 && run >= settings.compress_width) fail_out_of_range();
    settings.min_compress_run = run;
}

void apply_eol_mode(const char*& text) {
    const uint16_t mode = read_short(text);
    if (mode > max_eol_mode) fail_out_of_range();
    settings.eol_mode = static_cast<EolMode>(mode);
}

// -o alone rewrites every input in place; -oPATH sends everything to PATH,
// which is the whole rest of the word, quotes and all.
void apply_output(const char* rest) {
    settings.output_mode = OutputMode::in_place;
    if (*rest == 0) return;
    uint16_t n = 0;
    while (rest[n] != 0 && n < output_path_size - 1) {
        settings.output_path[n] = rest[n];
        ++n;
    }
    settings.output_path[n] = 0;
    settings.output_mode = OutputMode::to_path;
}

// STR of -n: up to the quote that opened it, the end of the word, or 29
// bytes, whichever comes first. A double-byte character may be cut at 29.
void copy_separator(const char* text) {
    char terminator = 0;
    if (*text == '"' || *text == '\'') terminator = *text++;
    uint16_t n = 0;
    while (n < separator_limit && text[n] != 0 && text[n] != terminator) {
        settings.number_separator[n] = text[n];
        ++n;
    }
    settings.number_separator[n] = 0;
}

// -nN,M,L,STR: each part is optional, and a part ends the word unless a comma
// follows it. Whatever is left behind the last part is ignored.
void apply_numbering(const char* text) {
    settings.numbering = true;
    settings.number_width = default_number_width;
    settings.number_step = 1;

    if (is_digit(*text)) {
        const uint16_t width = read_short(text);
        if (width > max_number_width) fail_out_of_range();
        settings.number_width = static_cast<uint8_t>(width);
    }
    if (*text++ != ',') return;
    const uint16_t step = read_short(text);
    if (step != 0) settings.number_step = step;

    if (*text++ != ',') return;
    const ParsedNumber zero = parse_decimal(text);
    settings.line_zero_number = zero.value;
    text = zero.end;

    if (*text++ != ',') return;
    copy_separator(text);
}

// Applies the letter at the front of `text` and whatever it reads behind
// itself. Gives false when the letter took the rest of the word (-o, -n).
[[nodiscard]] bool apply_letter(const char*& text) {
    // Only the letters are folded; the values behind them keep their case.
    const char letter = static_cast<char>(ascii_upper(static_cast<uint8_t>(*text++)));
    switch (letter) {
    case '?': show_usage();
    case 'T': apply_expand_width(text); return true;
    case 'S': apply_compress_width(text); return true;
    case 'Z': apply_min_compress_run(text); return true;
    case 'R': apply_eol_mode(text); return true;
    case 'M': settings.trim_trailing = true; return true;
    case 'U': settings.case_mode = CaseMode::to_upper; return true;
    case 'L': settings.case_mode = CaseMode::to_lower; return true;
    case 'D': settings.delete_leading = read_short(text); return true;
    case 'A': settings.append_eof_mark = true; return true;
    case 'B': settings.keep_quoted = true; return true;
    case 'C': settings.strip_controls = true; return true;
    case 'K':
        settings.dbcs_aware = true;
        if (*text == '-') {
            settings.dbcs_aware = false;
            ++text;
        }
        return true;
    case 'V': settings.verbose = true; return true;
    case 'E': return true;  // accepted; changes no setting
    case 'O': apply_output(text); return false;
    case 'N': apply_numbering(text); return false;
    default: fail_bad_option();  // also a digit, sign or comma no letter took
    }
}

}  // namespace

void show_usage() {
    (void)dos::write_file(dos::stdout_handle, msg::usage.text, msg::usage.length);
    dos::terminate(0);
}

void parse_option_argument(const char* text) {
    if (*text == 0) show_usage();  // a bare "-"
    bool word_goes_on = true;
    while (word_goes_on && *text != 0) word_goes_on = apply_letter(text);
    // Every finished option word turns the line check on, even one that
    // changes nothing else.
    settings.validate_lines = true;
}
