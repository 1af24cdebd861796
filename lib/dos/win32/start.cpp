// Start-up on Windows: the command tail from the process's command line, then
// the program.
#include <windows.h>

#include <cstring>

#include "../../messages.h"
#include "../dos.h"
#include "host.h"

namespace {

constexpr size_t tail_bytes = 127;
uint8_t tail[tail_bytes];
bool tail_was_cut;

[[nodiscard]] bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The command line begins with the program name, in double quotes when it was
// given so (as Windows starts programs by their full path); the tail is what
// follows it, its leading blank included, as DOS puts it behind the name.
const char* skip_program_name(const char* line) {
    if (*line == '"') {
        const char* close = std::strchr(line + 1, '"');
        return close ? close + 1 : line + std::strlen(line);
    }
    while (*line && !is_blank(*line)) ++line;
    return line;
}

// The tail ends with a CR when it has room for one; longer tails are cut to
// 127 bytes, as a DOS command line could not hold more.
void build_tail(const char* line) {
    const char* rest = skip_program_name(line);
    size_t n = std::strlen(rest);
    tail_was_cut = n > tail_bytes;
    if (tail_was_cut) n = tail_bytes;
    std::memcpy(tail, rest, n);
    if (n < tail_bytes) tail[n] = 0x0D;
}

}  // namespace

namespace dos {

const uint8_t* command_tail() { return tail; }

void terminate(uint16_t return_code) {
    uint16_t code = return_code;
    if (!win32::flush_output() && code == 0) code = 1;
    if (tail_was_cut && code == 0) code = 1;
    ExitProcess(code & 0xFF);
}

}  // namespace dos

int main() {
    build_tail(GetCommandLineA());
    if (tail_was_cut) {
        DWORD written;
        (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), msg::command_line_cut.text, msg::command_line_cut.length,
                        &written, nullptr);
    }
    program_main();
}
