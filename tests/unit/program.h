// Running a whole program on the in-memory DOS.
#pragma once

#include <map>
#include <string>

#include "lib/dos/dos.h"
#include "lib/dos/memory/memory.h"
#include "lib/messages.h"

struct ProgramRun {
    int exit_code;
    std::string out;
    std::string err;
};

// The words as a DOS shell passes them (the tail, its leading space included).
inline ProgramRun run_program(void (*entry)(), const std::string& tail) {
    dos::memory::set_command_tail(tail);
    int code = dos::memory::run(entry);
    return {code, dos::memory::standard_output(), dos::memory::standard_error()};
}

// Every file on the in-memory disk with its bytes.
inline std::map<std::string, std::string> disk() {
    std::map<std::string, std::string> files;
    for (const std::string& name : dos::memory::file_names()) files[name] = dos::memory::contents(name);
    return files;
}

inline std::string text_of(const Message& m) { return std::string(m.text, m.length); }
