// The command tail, copied and split into words, option words first.
#pragma once

#include <cstdint>

inline constexpr uint16_t tail_capacity = 128;  // 127 bytes of text and a NUL
inline constexpr uint16_t max_words = 63;

struct ArgList {
    char tail_text[tail_capacity];
    char* words[max_words];
    uint16_t word_count;
    uint16_t option_count;
    uint16_t file_arg_count;
    uint16_t first_file_arg;
    uint16_t next_file_arg;
    uint16_t file_args_left;
    char* current_arg;  // the file-name word the expansion took last
};

extern ArgList arg_list;

struct SplitResult {
    uint16_t count;
    bool complete;  // false when a word beyond the max-th was met
};

// Splits the text in place: blanks (0x01-0x20) become NULs, quotes stay in words.
[[nodiscard]] SplitResult split_words(char* text, char** words, uint16_t max);

struct OrderResult {
    uint16_t count;         // one less when a "--" was removed
    uint16_t option_count;  // the option words now stand first
};

[[nodiscard]] OrderResult order_options_first(char** words, uint16_t count);

// Copies the command tail (up to a CR, at most 127 bytes) and splits it.
void init_args(const uint8_t* tail);

// Moves the option words first (a "--" ends them and is dropped) and sets
// the counts and the cursor of the file-name words.
void separate_options();
