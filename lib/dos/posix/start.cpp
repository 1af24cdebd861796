// Start-up on a POSIX host: the command tail from argv, then the program.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "../../messages.h"
#include "../dos.h"
#include "host.h"

namespace {

constexpr size_t tail_bytes = 127;
uint8_t tail[tail_bytes];
bool tail_was_cut;

// What a DOS shell puts behind the program name for the same words: one space,
// then the words joined by single spaces, then a CR. Longer tails are cut to
// 127 bytes, as a DOS command line could not hold more.
void build_tail(int argc, char** argv) {
    size_t n = 0;
    bool cut = false;
    auto put = [&](uint8_t b) {
        if (n < tail_bytes) tail[n++] = b; else cut = true;
    };
    for (int i = 1; i < argc; ++i) {
        put(' ');
        for (const char* p = argv[i]; *p; ++p) put(static_cast<uint8_t>(*p));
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
    build_tail(argc, argv);
    if (tail_was_cut) {
        (void)!write(2, msg::command_line_cut.text, msg::command_line_cut.length);
    }
    program_main();
}
