#include "convert.h"

#include <cstring>

#include "../lib/args.h"
#include "../lib/ascii.h"
#include "../lib/filenames.h"
#include "../lib/lineio.h"
#include "../lib/messages.h"
#include "../lib/number.h"
#include "files.h"
#include "filters.h"
#include "options.h"
#include "settings.h"
#include "tabs.h"

namespace {

using namespace ascii;

constexpr uint16_t read_limit = 1538;       // 1537 bytes of a line and a NUL
constexpr uint16_t max_prefix = 45;         // 16 digits and a 29-byte separator
constexpr uint16_t expand_size = 6152;
constexpr uint16_t name_storage_size = 10240;
constexpr uint16_t gather_size = 8192;

// The gathering of lines reads a little behind their texts (copy_slack).
uint8_t line_buffer[max_prefix + read_limit + copy_slack];
uint8_t expand_buffer[expand_size + copy_slack];  // also where warnings are composed
uint8_t gather_buffer[gather_size];
// Room for the longest composed line, and for a line expanded in place.
static_assert(gather_size >= min_gather_scratch && gather_size >= max_prefix + read_limit + copy_slack + 2 &&
              gather_size >= expand_size + copy_slack + 2);
char name_storage[name_storage_size];
TextStream stream;
LineBatch batch;

// The lines of a batch are gathered and go out in one write per batch (or
// per gather_buffer-full); lines read the slow way are written at once.
LineGather gather;
bool gathering;

uint32_t line_number;
const char* input_name;
bool run_failed;

uint8_t* append(uint8_t* to, const void* from, uint16_t n) {
    memcpy(to, from, n);
    return to + n;
}

uint16_t text_length(const char* text) {
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// One line about the current line of the current input, on standard error.
void warn_line(const Message& message) {
    uint8_t* p = expand_buffer;
    p = append(p, input_name, text_length(input_name));
    *p++ = ' ';
    p = reinterpret_cast<uint8_t*>(format_number(line_number, fmt_none, 5, 0, reinterpret_cast<char*>(p)));
    p = append(p, " : ", 3);
    p = append(p, message.text, message.length);
    *p++ = BEL;
    *p++ = LF;
    // The lines gathered before it go first; when they fail, the input ends
    // there, as it would have ended before the line of the warning was read.
    if (gathering && !flush_gather(gather)) return;
    (void)write_line(dos::stderr_handle, expand_buffer, expand_size);
}

[[noreturn]] void fail_read(uint16_t code) {
    warn_line(msg::read_error);
    dos::terminate(code);
}

// The line-number prefix at the start of line_buffer; gives its length.
//
// Nothing after the prefix writes to it, so it stays in line_buffer from one
// line to the next: when the number only went up by one and its last digit
// was no 9, that digit is the only byte that changes, also when the number
// is cut to its last digits.
struct PrefixKept {
    bool valid;
    uint32_t number;      // the number the prefix shows
    uint16_t digits_end;  // where its last digit ends
    uint16_t length;
};
PrefixKept kept_prefix;

uint16_t build_prefix() {
    PrefixKept& k = kept_prefix;
    // (A number that wrapped round to 0 changes every digit.)
    if (k.valid && line_number == k.number + 1 && line_number != 0 && line_buffer[k.digits_end - 1] != '9') {
        ++line_buffer[k.digits_end - 1];
        k.number = line_number;
        return k.length;
    }
    char* start = reinterpret_cast<char*>(line_buffer);
    char* p = format_number(line_number, fmt_none, settings.number_width, settings.number_width, start);
    uint16_t sep = text_length(settings.number_separator);
    memcpy(p, settings.number_separator, sep);
    k = {true, line_number, static_cast<uint16_t>(p - start), static_cast<uint16_t>(static_cast<uint16_t>(p - start) + sep)};
    return k.length;
}

// Checks the `length` bytes of a line and warns about its fault; true when
// it has one.
bool warn_if_invalid(const uint8_t* line, uint16_t length) {
    LineFault fault = validate_line(line, length, settings.dbcs_aware);
    if (fault == LineFault::none) return false;
    warn_line(fault == LineFault::nul_byte ? msg::nul_in_line : msg::bad_second_byte);
    return true;
}

// The filters that run on the line alone, behind the prefix. Gives false when
// the line is invalid and must be written exactly as read.
// `may_be_faulty` is false for a line that the reader's scan found free of
// what the check looks for.
bool clean_line(uint8_t* line, uint16_t& length, bool may_be_faulty) {
    const bool dbcs = settings.dbcs_aware;
    if (settings.strip_controls) {
        length = strip_control_codes(line, length, dbcs);
    } else if (settings.validate_lines && may_be_faulty && warn_if_invalid(line, length)) {
        if (!settings.numbering) return false;
        length = strip_control_codes(line, length, dbcs);
    }
    if (settings.delete_leading > 0) length = delete_leading_bytes(line, length, settings.delete_leading, dbcs);
    if (settings.case_mode == 1) length = change_case(line, length, false, dbcs);
    if (settings.case_mode == 2) length = change_case(line, length, true, dbcs);
    if (settings.trim_trailing) length = trim_line_end(line, length, dbcs);
    return true;
}

struct Text {
    const uint8_t* bytes;
    uint16_t length;
};

// The composed line with its tabs expanded (and spaces compressed) when that
// is asked for and the result fits; otherwise the composed line as it is.
Text convert_tabs(uint16_t composed_length) {
    uint16_t length;
    if (settings.expand_width == 0 ||
        !expand_tabs(line_buffer, composed_length, settings.expand_width, expand_buffer, expand_size, length)) {
        return {line_buffer, composed_length};
    }
    if (settings.compress_width > 0) {
        (void)compress_spaces(expand_buffer, length, settings.compress_width, settings.min_compress_run,
                              settings.keep_quoted);
    }
    return {expand_buffer, length};
}

// Whether every line leaves as it came, only its line end changed: no prefix,
// no filter, no tabs. Then even a line that fails the check is written as
// read, so lines can go out straight from the input buffer.
bool lines_pass_through() {
    return !settings.numbering && !settings.strip_controls && settings.delete_leading == 0 &&
           settings.case_mode == 0 && !settings.trim_trailing && settings.expand_width == 0;
}

LineCheck check_for_settings() {
    if (!settings.validate_lines || settings.strip_controls) return LineCheck::none;
    return settings.dbcs_aware ? LineCheck::nul_and_pairs : LineCheck::nul;
}

// Whether the only changes to a line are the case of its letters, the blanks
// at its end, its tabs, and a line-number prefix (tabs and prefix not both),
// with lines that may be faulty marked by the scan (a NUL ends what
// change_case looks at, and a faulty line is written as read or stripped).
// Then the sound lines change where they lie in the input buffer and are
// gathered from there, each behind its prefix; a separator with a CR or LF in
// it is left to the filters, which treat a line end inside it.
bool lines_change_in_place(LineCheck check) {
    const char* separator = settings.number_separator;
    const uint16_t separator_length = text_length(separator);
    const bool plain_separator = !settings.numbering || (memchr(separator, CR, separator_length) == nullptr &&
                                                         memchr(separator, LF, separator_length) == nullptr);
    // Columns of tab stops count from the start of the prefix.
    const bool tabs_alone = settings.expand_width == 0 || !settings.numbering;
    return check != LineCheck::none && plain_separator && !settings.strip_controls &&
           settings.delete_leading == 0 && tabs_alone;
}

bool convert_batch_line(dos::Handle output, uint16_t i, bool& write_failed);

// The text of a sound line, `length` bytes in the input buffer, gathered
// with its tabs expanded (and spaces compressed): composed straight into the
// gathering area, which has room for the longest expansion. A line too long
// to expand goes as it is, as convert_tabs leaves it.
void gather_expanded(uint8_t* text, uint16_t length) {
    text[length] = NUL;  // where its line end stood: the expansion stops there
    uint8_t* to = gather_room(gather, expand_size);
    if (to == nullptr) return;
    uint16_t expanded = 0;
    // The line's LF, which convert_tabs expands with it, is not here: one
    // byte less of room.
    if (!expand_tabs(text, length, settings.expand_width, to, expand_size - 1, expanded)) {
        gather_line(gather, text, length);
        return;
    }
    if (settings.compress_width > 0) {
        (void)compress_spaces(to, expanded, settings.compress_width, settings.min_compress_run, settings.keep_quoted);
    }
    gather_composed_line(gather, expanded);
}

// Lines `first` to `end` - 1 of the batch, sound ones, counted, changed and
// gathered from where they lie.
bool gather_sound_lines(uint16_t first, uint16_t end) {
    if (settings.case_mode != 0) {
        const uint16_t from = batch.start[first];
        change_case_of_lines(stream.buffer + from, batch.start[end - 1] + batch.length[end - 1] - from,
                             settings.case_mode == 2, settings.dbcs_aware);
    }
    if (!settings.numbering && !settings.trim_trailing && settings.expand_width == 0) {
        line_number += static_cast<uint32_t>(settings.number_step) * (end - first);
        return gather_batch_lines(gather, stream, batch, first, end);
    }
    for (uint16_t i = first; i < end && !gather.failed; ++i) {
        line_number += settings.number_step;
        if (settings.numbering) gather_text(gather, line_buffer, build_prefix());
        uint8_t* text = stream.buffer + batch.start[i];
        uint16_t length = batch.length[i];
        if (settings.trim_trailing) {
            // A form feed that stays stands where the trimmed blanks were.
            const TrimmedText t = trim_text(text, length, settings.dbcs_aware);
            length = t.length;
            if (t.form_feed) text[length++] = FF;
        }
        if (settings.expand_width > 0) {
            gather_expanded(text, length);
        } else {
            gather_line(gather, text, length);
        }
    }
    return !gather.failed;
}

// The lines of the batch, counted, changed where they lie and gathered with
// the line end. A line that may be faulty goes alone: when nothing but its
// line end changes it is checked first (its line end is still behind it in
// the buffer, and the check takes CR like LF), so that its warning comes
// before it; otherwise it goes through the filters.
void take_batch_in_place(dos::Handle output, bool& write_failed) {
    const bool changed =
        settings.case_mode != 0 || settings.numbering || settings.trim_trailing || settings.expand_width > 0;
    for (uint16_t first = 0; first < batch.count && !write_failed;) {
        uint16_t end = batch.any_suspect ? first : batch.count;
        while (end < batch.count && !batch.suspect[end]) ++end;
        if (end > first) {
            write_failed = !gather_sound_lines(first, end);
        } else if (changed) {
            (void)convert_batch_line(output, first, write_failed);
            ++end;
        } else {
            line_number += settings.number_step;
            (void)warn_if_invalid(stream.buffer + batch.start[first], batch.length[first] + 1);
            ++end;
            write_failed = !gather_batch_lines(gather, stream, batch, first, end);
        }
        first = end;
    }
}

// A number separator may hold LF bytes; a line without a prefix holds no LF
// but the one at its end, which the filters and tabs keep there.
bool prefix_may_hold_lf;

// Every byte written, each LF as the line end; false when DOS took fewer
// (what the gathering loses is told by the gather).
bool put(dos::Handle output, const uint8_t* bytes, uint16_t length, bool& write_failed) {
    if (gathering && !prefix_may_hold_lf) {
        gather_whole_line(gather, bytes, length);
        write_failed = gather.failed;
        return true;
    }
    if (!flush_gather(gather)) {
        write_failed = true;
        return false;
    }
    IoResult r = prefix_may_hold_lf ? write_text(output, bytes, length) : write_whole_line(output, bytes, length);
    write_failed = !r.ok;
    return r.ok && r.count == length;
}

// Numbers, cleans, filters and writes one line that stands at `line`,
// behind a prefix of `prefix` bytes, `length` bytes with its LF.
bool convert_line(dos::Handle output, uint16_t prefix, uint16_t length, bool may_be_faulty, bool& write_failed) {
    uint8_t* line = line_buffer + prefix;
    if (!clean_line(line, length, may_be_faulty)) return put(output, line, length, write_failed);
    Text text = convert_tabs(prefix + length);
    return put(output, text.bytes, text.length, write_failed);
}

// Line `i` of the batch through the filters: copied behind its prefix with
// its line end as one LF, as the reader would store it.
bool convert_batch_line(dos::Handle output, uint16_t i, bool& write_failed) {
    line_number += settings.number_step;
    const uint16_t prefix = settings.numbering ? build_prefix() : 0;
    uint8_t* line = line_buffer + prefix;
    const uint16_t length = batch.length[i];
    memcpy(line, stream.buffer + batch.start[i], length);
    line[length] = LF;
    line[length + 1] = 0;
    return convert_line(output, prefix, length + 1, batch.suspect[i], write_failed);
}

bool convert_batch(dos::Handle output, bool& write_failed) {
    bool complete = true;
    for (uint16_t i = 0; i < batch.count && !write_failed; ++i) complete &= convert_batch_line(output, i, write_failed);
    return complete;
}

// The batch changed where it lies, or through the filters; its lines gathered.
bool take_batch(dos::Handle output, bool in_place, bool& write_failed) {
    gathering = true;
    bool complete = true;
    if (in_place) {
        take_batch_in_place(output, write_failed);
    } else {
        complete = convert_batch(output, write_failed);
    }
    gathering = false;
    write_failed |= !flush_gather(gather);
    return complete;
}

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
    case 1: set_eol_sequence(LF, 0); break;
    case 2: set_eol_sequence(CR, 0); break;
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
    init_stream(stream, input);
    line_number = settings.line_zero_number;
    kept_prefix.valid = false;

    prefix_may_hold_lf = settings.numbering &&
                         memchr(settings.number_separator, LF, text_length(settings.number_separator)) != nullptr;
    const LineCheck check = check_for_settings();
    const bool in_place = lines_pass_through() || lines_change_in_place(check);
    bool complete = true;
    bool write_failed = false;
    // Without a check nothing is told about a line, and when nothing but its
    // line end changes either, lines need no batch: they go straight from
    // the input, long ones too (their parts leave as they came).
    const bool only_line_ends = check == LineCheck::none && lines_pass_through();
    start_gather(gather, output, gather_buffer, gather_size);
    while (!write_failed) {
        if (only_line_ends) {
            uint32_t lines = 0;
            if (pass_whole_lines(stream, gather, read_limit, lines) > 0) {
                line_number += lines * settings.number_step;
                write_failed = !flush_gather(gather);
                continue;
            }
        } else if (take_line_batch(stream, read_limit, check, batch) > 0) {
            complete &= take_batch(output, in_place, write_failed);
            continue;
        }
        // One line the slow way: the first of a load, one that crosses
        // loads, a part of a long line, a last line without a line end.
        line_number += settings.number_step;
        uint16_t prefix = settings.numbering ? build_prefix() : 0;
        uint8_t* line = line_buffer + prefix;
        IoResult r = read_line(stream, line, read_limit);
        if (!r.ok) fail_read(r.error);
        if (r.count == 0) break;

        complete &= convert_line(output, prefix, r.count, true, write_failed);
    }
    if (settings.append_eof_mark) {
        complete &= put(output, &EOF_MARK, 1, write_failed);
    }
    complete &= gather.complete;
    if (input != dos::stdin_handle) (void)dos::close_file(input);
    return complete;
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
    if (settings.output_mode == -1) {
        refuse_output_that_is_an_input(named_inputs);
        output = create_or_fail(settings.output_path);
    }

    if (named_inputs) {
        for (const char* name = file_list_rewind(); name != nullptr && *name != 0; name = file_list_next()) {
            if (settings.output_mode == 1) {
                rewrite_in_place(name);
            } else if (!convert_stream(output, name)) {
                note_failure();
            }
        }
    } else if (!convert_stream(output, nullptr)) {
        note_failure();
    }
    if (settings.output_mode == -1 && !dos::close_file(output).ok) note_failure();
    dos::terminate(run_failed ? 1 : 0);
}
