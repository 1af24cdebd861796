#include "kadrix.h"

#include <cstring>

#include "../lib/args.h"
#include "../lib/dos/dos.h"
#include "../lib/filenames.h"
#include "../lib/lineio.h"
#include "../lib/records.h"
#include "../lib/messages.h"
#include "../lib/number.h"

namespace {

constexpr uint16_t line_size = 2048;
constexpr uint16_t name_size = 300;

TextStream stream;
uint8_t line_buffer[line_size];
char name_buffer[name_size];
uint32_t total_count;
bool show_total;
bool output_lost;

void write_message(const Message& message) {
    (void)write_bytes(dos::stdout_handle, message.text, message.length);
}

void put(const void* bytes, uint16_t count) {
    IoResult r = write_bytes(dos::stdout_handle, bytes, count);
    if (!r.ok || r.count != count) output_lost = true;
}

// The text (none: nothing) and CR LF.
void put_line_end(const char* text) {
    uint16_t n = 0;
    while (text != nullptr && text[n] != 0) ++n;
    if (n > 0) put(text, n);
    put("\r\n", 2);
}

// "ファイル'", the name, then the message (with its CR LF); the run ends with
// code 1 and without the sum line: named files were left uncounted.
[[noreturn]] void fail_on(const char* name, const Message& message) {
    write_message(msg::file_quote);
    (void)write_string(dos::stdout_handle, name);
    write_message(message);
    dos::terminate(1);
}

void apply_option(const char* word) {
    switch (word[1]) {
    case 'S': case 's': show_total = true; return;
    case '?':
        write_message(msg::kadrix_usage);
        dos::terminate(0);
    default:
        write_message(msg::kadrix_bad_option);
        dos::terminate(1);
    }
}

// The lines of one input; a failed read ends the run with its DOS code.
uint32_t lines_of(dos::Handle handle) {
    init_stream(stream, handle);
    CountResult r = count_lines(stream, line_buffer, line_size);
    if (!r.ok) dos::terminate(r.error);
    return r.lines;
}

// The count right-aligned in five columns, then TAB, in one write.
void put_count(uint32_t count) {
    char* text = reinterpret_cast<char*>(line_buffer);
    char* end = format_number(count, fmt_none, 5, 0, text);
    *end++ = '\t';
    put(text, static_cast<uint16_t>(end - text));
}

[[noreturn]] void finish() {
    if (show_total) {
        put_count(total_count);
        put(msg::sum_label.text, msg::sum_label.length);
        put_line_end(nullptr);
    }
    dos::terminate(output_lost ? 1 : 0);
}

}  // namespace

void kadrix_main() {
    total_count = 0;
    show_total = false;
    output_lost = false;
    expansion_reset();
    init_args(dos::command_tail());
    separate_options();
    for (uint16_t i = 0; i < arg_list.option_count; ++i) apply_option(arg_list.words[i]);

    arg_list.next_file_arg = arg_list.first_file_arg;
    arg_list.file_args_left = arg_list.file_arg_count;
    bool first_input = true;
    for (;;) {
        ExpandStatus status = next_expanded_name(name_buffer, dos::attr_read_only);
        dos::Handle handle = dos::stdin_handle;
        const char* name = name_buffer;
        switch (status) {
        case ExpandStatus::delivered: {
            dos::Result opened = dos::open_file(name_buffer, 0);
            if (!opened.ok) fail_on(name_buffer, msg::kadrix_cannot_open);
            handle = opened.value;
            break;
        }
        case ExpandStatus::exhausted:
            finish();
        case ExpandStatus::no_directory:
            // A word whose directory does not exist, before any input: the
            // input is standard input. Any later one is a word not found.
            if (first_input) {
                name = msg::standard_input.text;
                break;
            }
            fail_on(arg_list.current_arg, msg::not_found);
        case ExpandStatus::nothing_found:
        case ExpandStatus::bad_argument:
            fail_on(arg_list.current_arg, msg::not_found);
        case ExpandStatus::search_failed:
            fail_on(arg_list.current_arg, msg::kadrix_cannot_search);
        }
        first_input = false;

        uint32_t count = lines_of(handle);
        total_count += count;
        put_count(count);
        put_line_end(name);
        if (handle == dos::stdin_handle) finish();
        if (!dos::close_file(handle).ok) fail_on(name, msg::kadrix_cannot_close);
    }
}
