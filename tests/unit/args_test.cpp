// The command tail split into words and sorted, option words first, as the
// programs see it: through the in-memory DOS's tail, init_args and
// separate_options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/args.h"
#include "lib/dos/dos.h"
#include "lib/dos/memory/memory.h"

namespace mem = dos::memory;

namespace {

using Words = std::vector<std::string>;

// Copies the words out of arg_list as strings. After separate_options the options start at index 0
// and the file names at option_count.
Words words_of(uint16_t first, uint16_t count) {
    Words words;
    for (uint16_t i = first; i < first + count; ++i) words.emplace_back(arg_list.words[i]);
    return words;
}

// The tail must be set before init_args, which is handed the result of dos::command_tail().
// Separating the options is left to the caller, so that a test can look at the state in between.
void load_tail(const std::string& tail) {
    mem::reset();
    mem::set_command_tail(tail);
    init_args(dos::command_tail());
}

// The expected words are listed in order, with their quotes still on them; `what` names the case
// in a failure message.
struct TailCase {
    const char* what;
    std::string tail;
    Words options;
    Words files;
};

// The 64 distinct one-letter words "0" to "o": none is a quote or a "-".
std::string sixty_four_letters() {
    // 64 letters and 63 blanks between them make 127 bytes, the same length as the longest
    // single-word case.
    std::string tail;
    for (char c = '0'; c < '0' + 64; ++c) {
        if (!tail.empty()) tail += ' ';
        tail += c;
    }
    return tail;
}

// The words "0" to "n"; the 64th, "o", is the one that must be missing.
Words first_sixty_three_letters() {
    Words words;
    for (char c = '0'; c < '0' + 63; ++c) words.emplace_back(1, c);
    return words;
}

// Some literals are written in pieces because a hex escape takes in every hex digit behind it:
// "\x01b" would be one escape and not a control code followed by "b".
std::vector<TailCase> tail_cases() {
    return {
        {"an empty tail", "", {}, {}},
        {"only blanks", "  \t ", {}, {}},
        {"spaces and a TAB separate", " a  b\tc", {}, {"a", "b", "c"}},
        {"every control code is a blank", " a\x01" "b\x1f" "c", {}, {"a", "b", "c"}},
        {"0x7F, 0xFF and Shift-JIS bytes are word bytes", " \x7f\xff \x95\x5c\x8e\xa6",
         {}, {"\x7f\xff", "\x95\x5c\x8e\xa6"}},
        {"single quotes keep blanks and stay in the word", " -n5,1,0,' | ' x",
         {"-n5,1,0,' | '"}, {"x"}},
        {"double quotes keep blanks and stay in the word", " -n5,1,0,\" | \" x",
         {"-n5,1,0,\" | \""}, {"x"}},
        {"a single quote inside a double-quoted span", " \"it's here\" y", {}, {"\"it's here\"", "y"}},
        {"a double quote inside a single-quoted span", " 'say \"hi\" now' z",
         {}, {"'say \"hi\" now'", "z"}},
        {"a closing quote and a new opening one", " 'it''s'", {}, {"'it''s'"}},
        {"a quote in the middle of a word", " ab'c d'e f", {}, {"ab'c d'e", "f"}},
        {"an unclosed quote runs to the end", " abc 'def ghi", {}, {"abc", "'def ghi"}},
        {"a quoted control code stays", " 'a\tb'", {}, {"'a\tb'"}},
        {"options move first, both groups keep their order", " a b c -x -y d",
         {"-x", "-y"}, {"a", "b", "c", "d"}},
        {"-- ends the options and is dropped", " -a -- -b c", {"-a"}, {"-b", "c"}},
        {"-- with two blanks behind it", " -a --  -b c", {"-a"}, {"-b", "c"}},
        {"a second -- is a file name", " -- --", {}, {"--"}},
        {"file names and -- mixed", " x -- -a -- y", {}, {"x", "-a", "--", "y"}},
        {"--x is an ordinary option", " -a --x -b", {"-a", "--x", "-b"}, {}},
        {"a lone - is an option", " -", {"-"}, {}},
        {"the tail ends at the CR", " a\rb c", {}, {"a"}},
        {"127 bytes without a CR are taken whole", std::string(127, 'x'),
         {}, {std::string(127, 'x')}},
        {"words beyond the 63rd are dropped", sixty_four_letters(), {}, first_sixty_three_letters()},
    };
}

// The word count is checked against both groups together, so a "--" that was dropped must not be
// counted either.
TEST(Args, TailsSplitAndSorted) {
    for (const TailCase& c : tail_cases()) {
        load_tail(c.tail);
        separate_options();
        EXPECT_EQ(words_of(0, arg_list.option_count), c.options) << c.what;
        EXPECT_EQ(words_of(arg_list.option_count, arg_list.file_arg_count), c.files) << c.what;
        EXPECT_EQ(arg_list.word_count, c.options.size() + c.files.size()) << c.what;
    }
}

TEST(Args, StateBeforeAndAfterSeparating) {
    // Five words at first, the "--" among them. Separating drops it and moves "-x" to the front;
    // "-y" stands behind the "--" and so stays a file name between "a" and "b".
    load_tail(" a -x -- -y b");
    // Until the options are separated every word counts as a file name.
    EXPECT_EQ(arg_list.word_count, 5);
    EXPECT_EQ(arg_list.option_count, 0);
    EXPECT_EQ(arg_list.file_arg_count, 5);
    EXPECT_EQ(arg_list.file_args_left, 5);
    EXPECT_EQ(arg_list.next_file_arg, 0);
    EXPECT_EQ(arg_list.current_arg, nullptr);

    separate_options();
    EXPECT_EQ(arg_list.word_count, 4);
    EXPECT_EQ(arg_list.option_count, 1);
    EXPECT_EQ(arg_list.file_arg_count, 3);
    EXPECT_EQ(arg_list.file_args_left, 3);
    // With one option in front, the file names begin at index 1, and the next one to take is the
    // first of them.
    EXPECT_EQ(arg_list.first_file_arg, 1);
    EXPECT_EQ(arg_list.next_file_arg, 1);
    EXPECT_EQ(words_of(0, 4), (Words{"-x", "a", "-y", "b"}));
    // The words live inside the tail copy.
    for (uint16_t i = 0; i < 4; ++i) {
        EXPECT_GE(arg_list.words[i], arg_list.tail_text);
        EXPECT_LT(arg_list.words[i], arg_list.tail_text + tail_capacity);
    }
}

// The first tail leaves an option count and a first file index of 1, so the zeros seen after the
// second load cannot be leftovers.
TEST(Args, InitArgsStartsAfresh) {
    load_tail(" -a b c");
    separate_options();
    load_tail(" d");
    EXPECT_EQ(arg_list.option_count, 0);
    EXPECT_EQ(arg_list.first_file_arg, 0);
    separate_options();
    EXPECT_EQ(words_of(0, arg_list.word_count), (Words{"d"}));
    EXPECT_EQ(arg_list.file_arg_count, 1);
}

// `max` is the number of words split_words may store, and `complete` tells whether the text held
// no further word.
struct SplitCase {
    const char* what;
    std::string text;
    uint16_t max;
    uint16_t count;
    bool complete;
    std::string after;  // the buffer afterwards, up to the original length
};

TEST(Args, SplitWordsAtItsLimit) {
    // The expected buffers contain NULs, so their lengths are given explicitly; otherwise the
    // strings would end at the first one. In the third case the two blanks behind "cd" are still
    // turned into NULs, then "ef" is met with both places taken: the count stays 2, complete is
    // false and "ef gh" keeps its blank.
    const SplitCase cases[] = {
        {"all words fit", "ab cd", 2, 2, true, std::string("ab\0cd", 5)},
        {"trailing blanks after the last word that fits", "ab cd  ", 2, 2, true,
         std::string("ab\0cd\0\0", 7)},
        {"a word beyond the limit is left as it was", "ab cd  ef gh", 2, 2, false,
         std::string("ab\0cd\0\0ef gh", 12)},
        {"a limit of 0 stops at the first word", "  ab", 0, 0, false, std::string("\0\0ab", 4)},
    };
    for (const SplitCase& c : cases) {
        std::string buffer = c.text;
        // split_words is given no length, so the text needs a NUL at its end. It is made part of
        // the string here and left out again in the comparison below.
        buffer.push_back('\0');
        // The largest limit in the cases is 2, so the array has room to spare.
        char* words[4] = {};
        // The split happens in place, so each case works on its own copy of the text.
        SplitResult r = split_words(buffer.data(), words, c.max);
        EXPECT_EQ(r.count, c.count) << c.what;
        EXPECT_EQ(r.complete, c.complete) << c.what;
        EXPECT_EQ(buffer.substr(0, c.text.size()), c.after) << c.what;
    }
}

}  // namespace
