// Start-up on a POSIX host: the command tail from argv, then the program.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "../../messages.h"
#include "../dos.h"
#include "charset.h"
#include "host.h"

namespace {

constexpr size_t tail_bytes = 127;
uint8_t tail[tail_bytes];
bool tail_was_cut;

// What a DOS shell puts behind the program name for the same words: one space,
// then the words joined by single spaces, then a CR. Longer tails are cut to
// 127 bytes, as a DOS command line could not hold more. Every word goes in as
// the programs see it, in code page 932 where a UTF-8 system's word has that
// form (see charset.h); a file-name word that names an existing file by its
// host path, as a POSIX shell's glob gives it, as the DOS path that reaches
// that file (see posix::dos_word).
void build_tail(int argc, char** argv) {
    size_t n = 0;
    bool cut = false;
    auto put = [&](uint8_t b) {
        if (n < tail_bytes) tail[n++] = b; else cut = true;
    };
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (!options_ended && word == "--") {
            options_ended = true;
        } else if (options_ended || word[0] != '-') {
            word = dos::posix::dos_word(word);
        } else {
            word = dos::posix::cp932_from_host(word);
        }
        put(' ');
        for (char c : word) put(static_cast<uint8_t>(c));
    }
    if (n < tail_bytes) tail[n] = 0x0D;
    tail_was_cut = cut;
}

}  // namespace

namespace dos {

const uint8_t* command_tail() { return tail; }

void terminate(uint16_t return_code) {
    uint16_t code = return_code;
    if (!posix::flush_output() && code == 0) code = 1;
    if (tail_was_cut && code == 0) code = 1;
    _exit(code & 0xFF);
}

}  // namespace dos

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    dos::posix::read_system_charset();
    build_tail(argc, argv);
    if (tail_was_cut) {
        (void)dos::write_file(dos::stderr_handle, msg::command_line_cut.text, msg::command_line_cut.length);
    }
    program_main();
}
