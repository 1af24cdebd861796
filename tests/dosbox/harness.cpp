// RUN.COM: runs one program with its standard input, output and error tied to
// files and its exit code written down, for the process cases in DOSBox,
// whose shell can neither redirect standard error nor show an exit code.
//
//     RUN BASE PROGRAM [INPUT]
//
// BASE.TL holds the program's command tail, the bytes after its name as a
// shell would pass them (a leading blank, no CR), taken as they are so that
// no shell gets to change them. Standard input is INPUT, or BASE.IN;
// standard output goes to BASE.OUT, standard error to BASE.ERR. BASE.RC
// receives "T C" and CR LF: how the program ended (0 normally) and its exit
// code, both in decimal; or "X E" when DOS could not run it or RUN.COM could
// not prepare its files, E being the DOS error code.
#include <cstdint>

#include "lib/dos/dos.h"

extern "C" uint16_t dos_exec(const char* program, const void* parameter_block);

namespace {

constexpr uint16_t path_size = 128;
constexpr uint16_t tail_room = 126;  // the tail's text, without its count and CR

struct ExecParameters {
    uint16_t environment;  // 0: a copy of ours
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
};

struct CommandTail {
    uint8_t length;
    uint8_t text[tail_room + 1];  // the text and a CR
};

// Our programs read no file control block; DOS copies these into the child's
// prefix, so they hold an empty name.
uint8_t blank_fcb[37];

CommandTail child_tail;
ExecParameters parameters;
char words[128];
char path[path_size];

const char* base;  // the first word of our tail

[[noreturn]] void stop() { dos::terminate(1); }

uint16_t data_segment() {
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return ds;
}

uint16_t offset_of(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// Splits our own command tail in place; gives the number of words.
uint16_t split_tail(const char* (&word)[3]) {
    const uint8_t* tail = dos::command_tail();
    uint16_t n = 0;
    for (; n < sizeof words - 1 && tail[n] != 0x0D; ++n) words[n] = static_cast<char>(tail[n]);
    words[n] = 0;
    uint16_t count = 0;
    for (char* p = words; *p != 0 && count < 3;) {
        while (*p == ' ' || *p == '\t') *p++ = 0;
        if (*p == 0) break;
        word[count++] = p;
        while (*p != 0 && *p != ' ' && *p != '\t') ++p;
    }
    return count;
}

// BASE followed by the extension, in `path`.
const char* with_extension(const char* base, const char* extension) {
    uint16_t n = 0;
    for (; base[n] != 0 && n < path_size - 5; ++n) path[n] = base[n];
    for (uint16_t i = 0; extension[i] != 0; ++i) path[n++] = extension[i];
    path[n] = 0;
    return path;
}

void write_outcome(bool ran, uint16_t value);

[[noreturn]] void fail(uint16_t code) {
    write_outcome(false, code);
    stop();
}

bool duplicate_onto(dos::Handle handle, dos::Handle target) {
    uint16_t ax = 0x4600;
    bool failed;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "b"(handle), "c"(target) : "memory");
    return !failed;
}

// Opens or creates the file and makes it the standard handle `target`.
void attach(dos::Result opened, dos::Handle target) {
    if (!opened.ok) fail(opened.value);
    if (!duplicate_onto(opened.value, target)) fail(dos::err_general_failure);
    (void)dos::close_file(opened.value);
}

void load_tail() {
    dos::Result file = dos::open_file(with_extension(base, ".TL"), 0);
    if (!file.ok) fail(file.value);
    dos::Result got = dos::read_file(file.value, child_tail.text, tail_room);
    (void)dos::close_file(file.value);
    if (!got.ok) fail(got.value);
    child_tail.length = static_cast<uint8_t>(got.value);
    child_tail.text[got.value] = 0x0D;
}

char* put_decimal(char* p, uint16_t value) {
    char digits[5];
    uint16_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

uint16_t exit_status() {
    uint16_t ax = 0x4D00;
    asm volatile("int $0x21" : "+a"(ax) : : "memory");
    return ax;
}

void write_outcome(bool ran, uint16_t value) {
    char text[16];
    char* p = text;
    if (ran) {
        p = put_decimal(p, value >> 8);
        *p++ = ' ';
        p = put_decimal(p, value & 0xFF);
    } else {
        *p++ = 'X';
        *p++ = ' ';
        p = put_decimal(p, value);
    }
    *p++ = '\r';
    *p++ = '\n';
    dos::Result file = dos::create_file(with_extension(base, ".RC"), 0);
    if (!file.ok) stop();
    (void)dos::write_file(file.value, text, static_cast<uint16_t>(p - text));
    (void)dos::close_file(file.value);
}

}  // namespace

void program_main() {
    const char* word[3] = {};
    uint16_t count = split_tail(word);
    if (count < 2) stop();
    base = word[0];
    const char* program = word[1];

    load_tail();
    attach(dos::open_file(count > 2 ? word[2] : with_extension(base, ".IN"), 0), dos::stdin_handle);
    attach(dos::create_file(with_extension(base, ".OUT"), 0), dos::stdout_handle);
    attach(dos::create_file(with_extension(base, ".ERR"), 0), dos::stderr_handle);

    for (uint16_t i = 1; i < 12; ++i) blank_fcb[i] = ' ';
    const uint16_t ds = data_segment();
    parameters = {0, offset_of(&child_tail), ds, offset_of(blank_fcb), ds, offset_of(blank_fcb), ds};
    uint16_t error = dos_exec(program, &parameters);
    write_outcome(error == 0, error == 0 ? exit_status() : error);
    dos::terminate(0);
}
