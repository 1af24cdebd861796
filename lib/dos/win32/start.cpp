// Start-up on Windows: the command tail from the process's command line, then
// the program.
#include <windows.h>

#include <cstring>
#include <string>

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

// The words of the tail as the program will split them: blanks (0x01-0x20)
// between words, and a quote (' or ") holding blanks inside a word up to
// the same quote. A file-name word (not an option word: not beginning with
// "-", or coming after a word "--") that names an existing file by its host
// path goes in as the DOS path that reaches that file; the double quotes
// Windows users put around a name with blanks are not part of the name.
// Every other byte stays as it came.
std::string with_dos_paths(const char* rest) {
    std::string out;
    bool options_ended = false;
    for (const char* p = rest; *p;) {
        if (static_cast<uint8_t>(*p) <= 0x20) {
            out += *p++;
            continue;
        }
        const char* start = p;
        char open_quote = 0;
        for (; *p; ++p) {
            if (*p == '"' || *p == '\'') {
                if (open_quote == 0) open_quote = *p; else if (open_quote == *p) open_quote = 0;
                continue;
            }
            if (open_quote == 0 && static_cast<uint8_t>(*p) <= 0x20) break;
        }
        std::string word(start, p);
        if (!options_ended && word == "--") {
            options_ended = true;
        } else if (options_ended || word[0] != '-') {
            std::string name, dos_path;
            for (char c : word) {
                if (c != '"') name += c;
            }
            if (dos::win32::dos_word(name, dos_path)) word = dos_path;
        }
        out += word;
    }
    return out;
}

// The tail ends with a CR when it has room for one; longer tails are cut to
// 127 bytes, as a DOS command line could not hold more.
void build_tail(const char* line) {
    std::string rest = with_dos_paths(skip_program_name(line));
    size_t n = rest.size();
    tail_was_cut = n > tail_bytes;
    if (tail_was_cut) n = tail_bytes;
    std::memcpy(tail, rest.data(), n);
    if (n < tail_bytes) tail[n] = 0x0D;
}

// The programs write code page 932: a console shows it so on any Windows
// while they run, and gets its own code page back at the end of the run.
UINT console_code_page_before;  // 0: left as it was

void show_console_in_code_page_932() {
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        DWORD mode;
        if (!GetConsoleMode(GetStdHandle(which), &mode)) continue;
        const UINT before = GetConsoleOutputCP();
        if (before != 932 && SetConsoleOutputCP(932)) console_code_page_before = before;
        return;
    }
}

}  // namespace

namespace dos {

const uint8_t* command_tail() { return tail; }

void terminate(uint16_t return_code) {
    uint16_t code = return_code;
    if (!win32::flush_output() && code == 0) code = 1;
    if (tail_was_cut && code == 0) code = 1;
    if (console_code_page_before != 0) SetConsoleOutputCP(console_code_page_before);
    ExitProcess(code & 0xFF);
}

}  // namespace dos

int main() {
    show_console_in_code_page_932();
    build_tail(GetCommandLineA());
    if (tail_was_cut) {
        DWORD written;
        (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), msg::command_line_cut.text, msg::command_line_cut.length,
                        &written, nullptr);
    }
    program_main();
}
