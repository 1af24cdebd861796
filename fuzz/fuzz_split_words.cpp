// split_words and order_options_first over any text, and init_args with
// separate_options over the same bytes as a command tail: the words must be
// those of the plain model below, the bytes of the text must be changed
// only where blanks between words were, and the order must keep both groups
// in command-line order, with the first "--" gone.
//
// Input: [max words] text...
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "lib/args.h"

namespace {

constexpr bool is_blank(uint8_t b) { return b >= 0x01 && b <= 0x20; }
constexpr bool is_quote(uint8_t b) { return b == '"' || b == '\''; }

struct Split {
    std::vector<size_t> starts;  // where each word begins
    bool complete;
    std::string text;  // the text after splitting
};

// Words are runs of bytes; a quote opens a span that only the same quote
// closes, and inside it blanks are word bytes. Blanks between words become
// NULs; from a word beyond the max-th on, nothing changes.
Split model_split(std::string text, size_t max) {
    Split s{{}, true, {}};
    size_t i = 0;
    const auto at = [&](size_t k) { return k < text.size() ? static_cast<uint8_t>(text[k]) : 0; };
    while (at(i) != 0) {
        if (is_blank(at(i))) {
            text[i++] = 0;
            continue;
        }
        if (s.starts.size() == max) {
            s.complete = false;
            break;
        }
        s.starts.push_back(i);
        uint8_t open = 0;
        while (at(i) != 0 && (open != 0 || !is_blank(at(i)))) {
            if (is_quote(at(i))) {
                if (open == 0) {
                    open = at(i);
                } else if (open == at(i)) {
                    open = 0;
                }
            }
            ++i;
        }
    }
    s.text = text;
    return s;
}

struct Order {
    std::vector<std::string> options, files;
};

// Option words are those that begin with "-" before the first "--", which
// goes; every other word is a file name.
Order model_order(const std::vector<std::string>& words) {
    Order o;
    bool ended = false;
    for (const std::string& w : words) {
        if (!ended && w == "--") {
            ended = true;
        } else if (!ended && !w.empty() && w[0] == '-') {
            o.options.push_back(w);
        } else {
            o.files.push_back(w);
        }
    }
    return o;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += fuzz::shown(w, 60) + " ";
    return out;
}

void check_order(char** words, uint16_t count, const std::vector<std::string>& before) {
    const Order expected = model_order(before);
    const OrderResult r = order_options_first(words, count);
    std::vector<std::string> options(words, words + r.option_count);
    std::vector<std::string> files(words + r.option_count, words + r.count);
    fuzz::check(r.count == expected.options.size() + expected.files.size() && options == expected.options &&
                    files == expected.files,
                "options first, both groups in command-line order, the first \"--\" removed",
                "before " + joined(before) + "\noptions " + joined(options) + "\nfiles " + joined(files));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint16_t max = in.byte() % 70;
    const std::string text = in.until_nul(tail_capacity - 1);

    // split_words on a buffer of exactly the text and its NUL.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    std::vector<char*> words(max + 1, nullptr);
    const SplitResult split = split_words(buffer.data(), words.data(), max);
    const Split expected = model_split(text, max);

    fuzz::check(split.count <= max, "never more than max words");
    fuzz::check(words[max] == nullptr, "nothing stored beyond max words");
    fuzz::check(split.complete == expected.complete, "complete unless a word beyond the max-th was met",
                fuzz::shown(text));
    fuzz::check(std::string(buffer.data(), text.size()) == expected.text,
                "blanks between words become NULs, nothing else changes", fuzz::shown(text));
    fuzz::check(split.count == expected.starts.size(), "the model's number of words", fuzz::shown(text));
    std::vector<std::string> split_words_found;
    for (uint16_t i = 0; i < split.count; ++i) {
        fuzz::check(words[i] == buffer.data() + expected.starts[i], "each word where the model finds it",
                    fuzz::shown(text));
        fuzz::check(static_cast<uint8_t>(words[i][0]) > 0x20, "a word starts with a word byte");
        split_words_found.emplace_back(words[i]);
    }
    check_order(words.data(), split.count, split_words_found);

    // The same bytes as a command tail: the copy ends at the first CR.
    const std::string before_cr = text.substr(0, text.find('\r'));
    std::string tail = before_cr + '\r';
    init_args(reinterpret_cast<const uint8_t*>(tail.data()));
    const Split tail_split = model_split(before_cr, max_words);
    fuzz::check(std::string(arg_list.tail_text, before_cr.size() + 1) == tail_split.text + '\0',
                "the tail is copied up to its CR and split in the copy", fuzz::shown(tail));
    const uint16_t word_count = arg_list.word_count;
    fuzz::check(word_count == tail_split.starts.size() && arg_list.file_arg_count == word_count &&
                    arg_list.option_count == 0,
                "init_args takes at most 63 words, all file names until they are separated");
    std::vector<std::string> all_words(arg_list.words, arg_list.words + word_count);
    separate_options();
    const Order expected_order = model_order(all_words);
    fuzz::check(arg_list.option_count == expected_order.options.size() &&
                    arg_list.file_arg_count == expected_order.files.size() &&
                    arg_list.word_count == arg_list.option_count + arg_list.file_arg_count &&
                    arg_list.first_file_arg == arg_list.option_count &&
                    arg_list.next_file_arg == arg_list.option_count &&
                    arg_list.file_args_left == arg_list.file_arg_count && arg_list.current_arg == nullptr,
                "separate_options records both counts and the file-name cursor");
    return 0;
}
