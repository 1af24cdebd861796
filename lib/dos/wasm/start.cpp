// Start-up of a WebAssembly program: the JavaScript host makes a fresh
// instance for every run and calls its export "run", as DOS starts a program.
#include "../../messages.h"
#include "../dos.h"
#include "imports.h"

extern "C" void __wasm_call_ctors();

namespace {

constexpr uint32_t tail_bytes = 127;
uint8_t tail[tail_bytes];
bool tail_was_cut;

}  // namespace

namespace dos {

const uint8_t* command_tail() { return tail; }

void terminate(uint16_t return_code) {
    uint16_t code = return_code;
    // A command line that did not fit was cut: the run cannot have done all
    // it was asked, whatever else went well.
    if (tail_was_cut && code == 0) code = 1;
    wasm::host_terminate(code & 0xFF);
    __builtin_unreachable();
}

}  // namespace dos

extern "C" __attribute__((export_name("run"))) void run() {
    __wasm_call_ctors();
    tail_was_cut = dos::wasm::host_command_tail(tail) != 0;
    if (tail_was_cut) {
        (void)dos::write_file(dos::stderr_handle, msg::command_line_cut.text, msg::command_line_cut.length);
    }
    program_main();
}
