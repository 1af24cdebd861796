#include "convert.h"

#include <cstring>

#include "../lib/args.h"
#include "../lib/ascii.h"
#include "../lib/filenames.h"
#include "../lib/messages.h"
#include "../lib/number.h"
#include "batches.h"
#include "files.h"
#include "filters.h"
#include "lines.h"
#include "steps.h"
#include "options.h"
#include "settings.h"
#include "tabs.h"

using namespace ascii;

uint8_t line_buffer[max_prefix + read_limit + copy_slack];
TextStream stream;
uint32_t line_number;

namespace {

constexpr uint16_t name_storage_size = 10240;

uint8_t expand_buffer[expand_size + copy_slack];  // also where warnings are composed
char name_storage[name_storage_size];

const char* input_name;
bool run_failed;

uint8_t* append(uint8_t* to, const void* from, uint16_t n) {
    memcpy(to, from, n);
    return to + n;
}

// One line about the current line of the current input, on standard error.
void warn_line(const Message& message) {
    uint8_t* p = expand_buffer;
    p = append(p, input_name, string_length(input_name));
    *p++ = ' ';
    p = reinterpret_cast<uint8_t*>(format_number(line_number, fmt_none, 5, 0, reinterpret_cast<char*>(p)));
    p = append(p, " : ", 3);
    p = append(p, message.text, message.length);
    *p++ = BEL;
    *p++ = LF;
    (void)write_line(dos::stderr_handle, expand_buffer, expand_size);
}

// Nothing after the prefix writes to it, so it stays in line_buffer from one
// line to the next: when the number only went up by one, it goes up in
// place, as on a counter, its nines turning into zeros and the digit before
// them (or the space before them, in a field wider than the number) going
// up; a number cut to its last digits that were all nines shows zeros. Only
// a number that grows out of its natural width is written anew.
struct PrefixKept {
    bool valid;
    uint32_t number;      // the number the prefix shows
    uint16_t digits_end;  // where its last digit ends
    uint16_t length;
};
PrefixKept kept_prefix;

// The digit at `at` of the prefix one up, written with the whole word it
// lies in: the prefix is copied a word at a time right after, and a load
// can take its bytes from a store of the same word, not from a store of one
// byte in it.
void raise_prefix_digit(uint16_t at) {
    uint8_t* word = line_buffer + (at & ~7u);
    uint64_t w;
    memcpy(&w, word, sizeof w);
    w += uint64_t(1) << (8 * (at & 7u));
    memcpy(word, &w, sizeof w);
}

// A number separator may hold LF bytes; a line without a prefix holds no LF
// but the one at its end.
bool prefix_may_hold_lf;

// The text of a converted line and its line end, written the plain way: as
// one text with its LF behind it, which write_line writes as the line end.
// The prefix stays in line_buffer, the text behind it. False when DOS took
// fewer bytes.
void put_converted(dos::Handle output, uint16_t prefix, const Converted& c, bool ended, InputWrites& writes) {
    uint8_t* bytes = c.bytes;
    uint16_t length = c.length;
    if (c.form == Converted::Form::behind_prefix && prefix > 0) {
        // The text moved down behind the prefix when bytes left its start.
        if (bytes != line_buffer + prefix) memmove(line_buffer + prefix, bytes, length);
        bytes = line_buffer;
        length = static_cast<uint16_t>(length + prefix);
    }
    if (ended) bytes[length++] = LF;
    const IoResult r = prefix_may_hold_lf ? write_text(output, bytes, length) : write_whole_line(output, bytes, length);
    writes.failed = !r.ok;
    writes.complete &= r.ok && r.count == length;
}

// The next line read, converted and written the plain way; false at the end
// of the input. `continues` tells whether the line read before was cut.
bool convert_next_line(dos::Handle output, InputWrites& writes, bool& continues) {
    line_number += settings.number_step;
    const uint16_t prefix = settings.numbering ? build_prefix() : 0;
    const IoResult r = read_line(stream, line_buffer + prefix, read_limit);
    if (!r.ok) fail_read(r.error);
    if (r.count == 0) return false;
    const bool ended = stream.line_ended;
    const LineEnd end = ended ? LineEnd::line_end : stream.line_cut ? LineEnd::cut : LineEnd::last;
    const Line line{line_buffer + prefix, static_cast<uint16_t>(r.count - (ended ? 1 : 0)), end, !continues};
    continues = stream.line_cut;
    put_converted(output, prefix, convert_line(prefix, line, look_at_everything, expand_buffer), ended, writes);
    return true;
}

}  // namespace

bool warn_if_invalid(const uint8_t* text, uint16_t length) {
    const LineFault fault = validate_line(text, length, settings.dbcs_aware);
    if (fault == LineFault::none) return false;
    warn_line(fault == LineFault::nul_byte ? msg::nul_in_line : msg::bad_second_byte);
    return true;
}

bool expand_line(uint16_t prefix, const uint8_t* text, uint16_t length, bool ended, uint8_t* to, uint16_t& expanded) {
    // The line end counts as one byte of the line.
    const uint16_t capacity = static_cast<uint16_t>(expand_size - (ended ? 1 : 0));
    uint16_t done = 0;
    if (prefix > 0 && !expand_tabs(line_buffer, prefix, settings.expand_width, to, capacity, done)) return false;
    if (!expand_tabs_after(text, length, settings.expand_width, to, done, capacity, expanded)) return false;
    if (settings.compress_width > 0) {
        (void)compress_spaces(to, expanded, settings.compress_width, settings.min_compress_run, settings.keep_quoted);
    }
    return true;
}

void fail_read(uint16_t code) {
    warn_line(msg::read_error);
    end_run(code);
}

uint16_t string_length(const char* text) {
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The prefix when its last digit cannot simply go up: over its nines, or
// written anew. Out of line, so that the common case is inlined.
[[gnu::noinline]] static uint16_t rebuild_prefix() {
    PrefixKept& k = kept_prefix;
    if (k.valid && line_number == k.number + 1 && line_number != 0) {
        uint16_t at = k.digits_end;
        while (at > 0 && line_buffer[at - 1] == '9') line_buffer[--at] = '0';
        if (at > 0) {
            line_buffer[at - 1] = line_buffer[at - 1] == ' ' ? '1' : static_cast<uint8_t>(line_buffer[at - 1] + 1);
            k.number = line_number;
            return k.length;
        }
        if (settings.number_width > 0) {
            k.number = line_number;
            return k.length;
        }
    }
    char* start = reinterpret_cast<char*>(line_buffer);
    char* p = format_number(line_number, fmt_none, settings.number_width, settings.number_width, start);
    const uint16_t separator = string_length(settings.number_separator);
    memcpy(p, settings.number_separator, separator);
    const uint16_t digits_end = static_cast<uint16_t>(p - start);
    k = {true, line_number, digits_end, static_cast<uint16_t>(digits_end + separator)};
    return k.length;
}

uint16_t build_prefix() {
    const PrefixKept& k = kept_prefix;
    // (A number that wrapped round to 0 changes every digit.)
    if (k.valid && line_number == k.number + 1 && line_number != 0 && line_buffer[k.digits_end - 1] != '9') {
        raise_prefix_digit(k.digits_end - 1);
        kept_prefix.number = line_number;
        return k.length;
    }
    return rebuild_prefix();
}

namespace {

void expand_file_arguments() {
    FillResult r = fill_file_list(dos::attr_read_only);
    if (r.status == FillStatus::not_found) fail_not_found(arg_list.current_arg);
    if (r.status == FillStatus::list_full) {
        (void)write_bytes(dos::stdout_handle, msg::too_many_files.text, msg::too_many_files.length);
        note_failure();
    }
}

// Creating the output file would truncate an input before it is read.
void refuse_output_that_is_an_input(bool named_inputs) {
    const char* path = settings.output_path;
    bool clash = !named_inputs && dos::same_file(path, nullptr);
    if (named_inputs) {
        for (const char* name = file_list_rewind(); !clash && name != nullptr && *name != 0; name = file_list_next()) {
            clash = dos::same_file(path, name);
        }
    }
    if (clash) fail_file(path, msg::output_is_input, 1);
}

void apply_eol_mode() {
    switch (settings.eol_mode) {
    case EolMode::lf: set_eol_sequence(LF, 0); break;
    case EolMode::cr: set_eol_sequence(CR, 0); break;
    default: set_eol_sequence(CR, LF); break;
    }
}

}  // namespace

void note_failure() { run_failed = true; }

bool convert_stream(dos::Handle output, const char* name) {
    dos::Handle input = name != nullptr ? open_or_fail(name) : dos::stdin_handle;
    return convert_input(output, input, name);
}

bool convert_input(dos::Handle output, dos::Handle input, const char* name) {
    input_name = name != nullptr ? name : msg::standard_input.text;
    init_stream(stream, input, settings.dbcs_aware);
    line_number = settings.line_zero_number;
    kept_prefix.valid = false;
    prefix_may_hold_lf = settings.numbering && memchr(settings.number_separator, LF,
                                                      string_length(settings.number_separator)) != nullptr;

    InputWrites writes{false, true};
    if (classifying_pays && takes_classified_way()) {
        convert_classified(output, writes);
    } else {
        bool continues = false;
        while (!writes.failed && convert_next_line(output, writes, continues)) {
        }
    }
    if (settings.append_eof_mark) {
        const IoResult r = write_line(output, &EOF_MARK, 1);
        writes.complete &= r.ok && r.count == 1;
    }
    if (input != dos::stdin_handle) (void)dos::close_file(input);
    return writes.complete;
}

void converter_main() {
    init_settings();
    run_failed = false;
    expansion_reset();
    init_args(dos::command_tail());
    file_list_init(name_storage, name_storage_size);
    separate_options();
    for (uint16_t i = 0; i < arg_list.option_count; ++i) parse_option_argument(arg_list.words[i] + 1);
    apply_eol_mode();

    reset_rewrites();
    const bool named_inputs = arg_list.file_arg_count > 0;
    if (named_inputs) expand_file_arguments();

    dos::Handle output = dos::stdout_handle;
    if (settings.output_mode == OutputMode::to_path) {
        refuse_output_that_is_an_input(named_inputs);
        output = create_or_fail(settings.output_path);
    }

    if (named_inputs) {
        for (const char* name = file_list_rewind(); name != nullptr && *name != 0; name = file_list_next()) {
            if (settings.output_mode == OutputMode::in_place) {
                rewrite_in_place(name);
            } else if (!convert_stream(output, name)) {
                note_failure();
            }
        }
    } else if (!convert_stream(output, nullptr)) {
        note_failure();
    }
    if (settings.output_mode == OutputMode::to_path && !dos::close_file(output).ok) note_failure();
    end_run(run_failed ? 1 : 0);
}
