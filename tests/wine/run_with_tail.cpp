// Starts a program with an exact command line, as a DOS shell does: the
// program's name, then the tail byte for byte, with no quoting added. The
// tail comes in hexadecimal, so that nothing on the way can requote it. The
// program inherits the standard handles and the current directory; its exit
// code becomes this one's.
//
//     run_with_tail.exe PROGRAM HEX-TAIL
#include <windows.h>

#include <string>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool from_hex(const char* hex, std::string& bytes) {
    for (; hex[0] != 0; hex += 2) {
        int high = hex_digit(hex[0]);
        int low = hex[1] != 0 ? hex_digit(hex[1]) : -1;
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

[[noreturn]] void fail(const std::string& what) {
    DWORD written;
    std::string text = "run_with_tail: " + what + "\r\n";
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ExitProcess(255);
}

}  // namespace

int main(int argc, char** argv) {
    std::string tail;
    if (argc != 3 || !from_hex(argv[2], tail)) fail("usage: run_with_tail.exe PROGRAM HEX-TAIL");
    std::string program = argv[1];
    std::string line = program.find(' ') == std::string::npos ? program : '"' + program + '"';
    line += tail;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        fail("the program could not be started, error " + std::to_string(GetLastError()));
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 255;
    GetExitCodeProcess(started.hProcess, &code);
    ExitProcess(code);
}
