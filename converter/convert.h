// The converter's main program and its line loop.
#pragma once

#include <cstdint>

#include "../lib/dos/dos.h"

[[noreturn]] void converter_main();

// Converts one input (nullptr: standard input) to the handle. Returns false
// when the output did not take every byte (a failed or short write).
bool convert_stream(dos::Handle output, const char* name);

// The same for an input already open (closed afterwards unless it is 0).
bool convert_input(dos::Handle output, dos::Handle input, const char* name);

// Something the user asked for was not done: the run ends with code 1.
void note_failure();
