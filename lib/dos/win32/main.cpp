// Start-up and end on Windows: the console in code page 932 while the
// program runs, the command tail from the process's command line, and the
// console's own code page back at the end.
#include "../layer/layer.h"
#include "win32.h"

namespace {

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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The command line begins with the program name, in double quotes when it
// was given so (as Windows starts programs by their full path); the tail is
// what follows it, its leading blank included, as DOS puts it behind the
// name.
const char* after_program_name(const char* line) {
    if (*line == '"') {
        const char* close = line + 1;
        while (*close != 0 && *close != '"') ++close;
        return *close == '"' ? close + 1 : close;
    }
    while (*line != 0 && !is_blank(*line)) ++line;
    return line;
}

}  // namespace

namespace dos::host {

void exit_process(uint8_t code) {
    if (console_code_page_before != 0) SetConsoleOutputCP(console_code_page_before);
    ExitProcess(code);
}

}  // namespace dos::host

int main() {
    show_console_in_code_page_932();
    dos::layer::tail_from_line(dos::layer::Bytes::of(after_program_name(GetCommandLineA())));
    dos::layer::run_program();
}
