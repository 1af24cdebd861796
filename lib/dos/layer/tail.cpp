// The command tail as a DOS shell gives it, from what the host's shell gave,
// and the start and end of a run.
#include "files.h"
#include "layer.h"
#include "messages.h"
#include "pool.h"
#include "walk.h"

namespace dos::layer {

namespace {

constexpr uint32_t tail_bytes = 127;
uint8_t tail[tail_bytes];
bool tail_was_cut;

// The tail's text as built, then cut to what a DOS tail holds, a CR behind
// it when there is room.
class TailText {
public:
    void put(Bytes b) {
        for (uint32_t i = 0; i < b.size; ++i) put(b.data[i]);
    }
    void put(char c) {
        if (size_ < tail_bytes) tail[size_++] = static_cast<uint8_t>(c); else cut_ = true;
    }
    void finish() {
        memset(tail + size_, 0, tail_bytes - size_);
        if (size_ < tail_bytes) tail[size_] = 0x0D;
        tail_was_cut = cut_;
    }

private:
    uint32_t size_ = 0;
    bool cut_ = false;
};

bool is_file_name_word(Bytes word, bool& options_ended) {
    if (!options_ended && word == Bytes{"--", 2}) {
        options_ended = true;
        return false;
    }
    return options_ended || word.empty() || word.data[0] != '-';
}

// A word as the programs get it: a file-name word as a DOS path, any other
// as the programs see host text.
void put_word(TailText& text, Bytes word, bool file_name) {
    HostPath converted;
    if (file_name) {
        dos_path_of_word(word, converted);
    } else {
        Name seen;
        seen.size = host::naming_bytes(word, seen.data, name_limit);
        converted.append(seen.size != 0 || word.empty() ? seen.bytes() : word);
    }
    text.put(converted.bytes());
}

bool is_blank(uint8_t c) { return c <= 0x20; }

}  // namespace

void tail_from_words(int count, const char* const* words) {
    TailText text;
    bool options_ended = false;
    for (int i = 0; i < count; ++i) {
        const Bytes word = Bytes::of(words[i]);
        const bool file_name = is_file_name_word(word, options_ended);
        text.put(' ');
        put_word(text, word, file_name);
    }
    text.finish();
}

void tail_from_line(Bytes line) {
    TailText text;
    bool options_ended = false;
    for (uint32_t i = 0; i < line.size;) {
        if (is_blank(line[i])) {
            text.put(line.data[i++]);
            continue;
        }
        const uint32_t start = i;
        char open_quote = 0;
        for (; i < line.size; ++i) {
            const char c = line.data[i];
            if (c == '"' || c == '\'') {
                if (open_quote == 0) open_quote = c; else if (open_quote == c) open_quote = 0;
                continue;
            }
            if (open_quote == 0 && is_blank(line[i])) break;
        }
        const Bytes word = line.first(i).from(start);
        if (!is_file_name_word(word, options_ended)) {
            text.put(word);
            continue;
        }
        // The double quotes around a name with blanks are not part of it.
        Name name;
        for (uint32_t j = 0; j < word.size; ++j) {
            if (word.data[j] != '"') name.append(word.data[j]);
        }
        HostPath converted;
        dos_path_of_word(name.bytes(), converted);
        text.put(converted.bytes() == name.bytes() ? word : converted.bytes());
    }
    text.finish();
}

void tail_as_is(Bytes bytes, bool tell_cut) {
    TailText text;
    text.put(bytes);
    text.finish();
    tail_was_cut = tell_cut && bytes.size > tail_bytes;
}

const uint8_t* command_tail() { return tail; }

void tell_if_tail_cut() {
    if (tail_was_cut) tell(command_line_cut);
}

void terminate(uint16_t return_code) {
    uint16_t code = return_code;
    if (!flush_output() && code == 0) code = 1;
    // A command line that did not fit was cut: the run cannot have done all
    // it was asked, whatever else went well.
    if (tail_was_cut && code == 0) code = 1;
    host::exit_process(static_cast<uint8_t>(code & 0xFF));
}

void forget_run() {
    forget_handles();
    forget_searches();
    forget_terminals();
    forget_tables();
    host::forget_directories();
    release_all();
    memset(tail, 0, sizeof tail);
    tail[0] = 0x0D;
    tail_was_cut = false;
}

}  // namespace dos::layer
