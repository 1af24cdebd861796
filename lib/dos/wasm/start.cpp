// How the JavaScript host starts a WebAssembly program: a fresh instance for
// every call of one of its exports, as DOS loads a program afresh.
// - "run" runs the program, its command tail made from what the host was
//   given: a command line as typed goes in as its bytes (more than a DOS
//   tail holds is told of and fails the run), words as the POSIX start-up
//   gives them (layer.h).
// - "dos_names" lists a directory through the layer and hands the host each
//   entry's host name with its DOS name, in DOS-name order, so that the page
//   shows the names a run will see, named by the layer's rules alone.
#include "../layer/layer.h"
#include "../layer/pool.h"
#include "../layer/walk.h"
#include "imports.h"

extern "C" void __wasm_call_ctors();

namespace {

using namespace dos;
using namespace dos::layer;

// The command the host was given, NUL-terminated, in the layer's memory.
struct Given {
    const char* text;
    uint32_t size;
    uint32_t words;
};

Given given_command() {
    wasm::Command command;
    wasm::host_command(&command);
    auto* text = static_cast<char*>(allocate(command.size + 1));
    wasm::host_command_text(text);
    return {text, command.size, command.words};
}

void start_tail(const Given& given) {
    if (given.words == wasm::typed_line) {
        tail_as_is({given.text, given.size}, true);
        return;
    }
    auto* words = static_cast<const char**>(allocate(given.words * sizeof(const char*) + 1));
    const char* word = given.text;
    for (uint32_t i = 0; i < given.words; ++i) {
        words[i] = word;
        word += Bytes::of(word).size + 1;
    }
    tail_from_words(static_cast<int>(given.words), words);
}

void hand_dos_names(const char* host_dir) {
    Table* table = table_of(host_dir);
    uint16_t error = 0;
    if (table == nullptr || !table->relist(host_dir, error)) return;
    Growing<uint32_t> named;
    for (uint32_t e = 0; e < table->size(); ++e) {
        if (table->present(e) && !(*table)[e].dos_name().empty()) named.push(e);
    }
    sort_items(named.items, named.size,
               [&](uint32_t a, uint32_t b) { return less((*table)[a].dos_name(), (*table)[b].dos_name()); });
    for (uint32_t i = 0; i < named.size; ++i) {
        const Entry& entry = (*table)[named[i]];
        wasm::host_dos_name(entry.host, entry.host_size, entry.dos.data, entry.dos.size);
    }
}

}  // namespace

extern "C" __attribute__((export_name("run"))) void run() {
    __wasm_call_ctors();
    start_tail(given_command());
    run_program();
}

extern "C" __attribute__((export_name("dos_names"))) void dos_names() {
    __wasm_call_ctors();
    hand_dos_names(given_command().text);
}
