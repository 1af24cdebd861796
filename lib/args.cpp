// The command tail: copied once, split into words in place, and the option
// words moved ahead of the file-name words.
#include "args.h"

ArgList arg_list;

namespace {

constexpr uint8_t carriage_return = 0x0D;
constexpr uint16_t tail_text_limit = tail_capacity - 1;  // the PSP's bytes 0x81 to 0xFF

// Every control code and the space separate words; the NUL ends the text.
[[nodiscard]] constexpr bool is_blank(uint8_t byte) { return byte >= 0x01 && byte <= 0x20; }

[[nodiscard]] constexpr bool is_quote(uint8_t byte) { return byte == '"' || byte == '\''; }

[[nodiscard]] bool is_end_of_options(const char* word) {
    return word[0] == '-' && word[1] == '-' && word[2] == 0;
}

// Takes entry `from` out of the first `count` entries and puts it last.
void move_to_back(char** words, uint16_t from, uint16_t count) {
    char* word = words[from];
    for (uint16_t i = from; i + 1 < count; ++i) words[i] = words[i + 1];
    words[count - 1] = word;
}

// Takes entry `from` out of the first `count` entries for good.
void remove_entry(char** words, uint16_t from, uint16_t count) {
    for (uint16_t i = from; i + 1 < count; ++i) words[i] = words[i + 1];
}

}  // namespace

SplitResult split_words(char* text, char** words, uint16_t max) {
    uint16_t count = 0;
    uint8_t* p = reinterpret_cast<uint8_t*>(text);
    for (;;) {
        // Between words.
        if (*p == 0) return {count, true};
        if (is_blank(*p)) {
            *p++ = 0;
            continue;
        }
        if (count == max) return {count, false};
        words[count++] = reinterpret_cast<char*>(p);

        // Inside a word: blanks count as word bytes while a quote is open, and
        // a quote of the other kind is an ordinary byte then.
        uint8_t open_quote = 0;
        for (;; ++p) {
            const uint8_t byte = *p;
            if (byte == 0) return {count, true};
            if (is_quote(byte)) {
                if (open_quote == 0) {
                    open_quote = byte;
                } else if (open_quote == byte) {
                    open_quote = 0;
                }
                continue;
            }
            if (open_quote == 0 && is_blank(byte)) break;
        }
    }
}

OrderResult order_options_first(char** words, uint16_t count) {
    uint16_t entries = count;
    uint16_t options = 0;
    bool options_ended = false;
    // Each step looks at entry `options`: an option stays and the front part
    // grows; a removed "--" or a file name pulls the rest one place forward.
    for (uint16_t step = 0; step < count; ++step) {
        char* word = words[options];
        if (word[0] == '-' && !options_ended) {
            if (is_end_of_options(word)) {
                remove_entry(words, options, entries);
                --entries;
                options_ended = true;
            } else {
                ++options;
            }
        } else {
            move_to_back(words, options, entries);
        }
    }
    return {entries, options};
}

void init_args(const uint8_t* tail) {
    uint16_t length = 0;
    while (length < tail_text_limit && tail[length] != carriage_return) {
        arg_list.tail_text[length] = static_cast<char>(tail[length]);
        ++length;
    }
    arg_list.tail_text[length] = 0;

    // Words beyond the 63rd are dropped without a word: a DOS command line
    // cannot hold more.
    const SplitResult split = split_words(arg_list.tail_text, arg_list.words, max_words);
    arg_list.word_count = split.count;
    arg_list.option_count = 0;
    arg_list.file_arg_count = split.count;
    arg_list.first_file_arg = 0;
    arg_list.next_file_arg = 0;
    arg_list.file_args_left = split.count;
    arg_list.current_arg = nullptr;
}

void separate_options() {
    const OrderResult order = order_options_first(arg_list.words, arg_list.word_count);
    arg_list.word_count = order.count;
    arg_list.option_count = order.option_count;
    arg_list.file_arg_count = static_cast<uint16_t>(order.count - order.option_count);
    arg_list.file_args_left = arg_list.file_arg_count;
    arg_list.first_file_arg = order.option_count;
    arg_list.next_file_arg = order.option_count;
}
