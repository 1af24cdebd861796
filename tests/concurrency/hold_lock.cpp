// Holds the lock that an in-place rewrite takes on its input, for the tests
// of runs at the same time: takes it on the file that the command tail names,
// writes "locked" and CR LF to standard output and keeps it until standard
// input ends; writes "failed" and the DOS code, and ends with 2, when the
// lock cannot be had.
#include "lib/dos/dos.h"

namespace {

void say(const char* text) {
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    (void)dos::write_file(dos::stdout_handle, text, n);
}

}  // namespace

void program_main() {
    const uint8_t* tail = dos::command_tail();
    char path[128];
    uint16_t n = 0;
    uint16_t i = 0;
    while (i < 127 && tail[i] == ' ') ++i;
    while (i < 127 && tail[i] != '\r' && n < sizeof path - 1) path[n++] = static_cast<char>(tail[i++]);
    path[n] = 0;

    dos::Result r = dos::open_locked(path);
    if (!r.ok) {
        char code[] = "failed 0x00\r\n";
        const char* hex = "0123456789ABCDEF";
        code[9] = hex[(r.value >> 4) & 0xF];
        code[10] = hex[r.value & 0xF];
        say(code);
        dos::terminate(2);
    }
    say("locked\r\n");
    char buffer[64];
    for (;;) {
        dos::Result got = dos::read_file(dos::stdin_handle, buffer, sizeof buffer);
        if (!got.ok || got.value == 0) break;
    }
    dos::terminate(0);
}
