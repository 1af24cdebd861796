// What the other parts of the layer need of the handles.
#pragma once

namespace dos::layer {

// Writes out what the output buffer holds, and what a terminal's conversion
// held back; false when any output has been lost in the run.
bool flush_output();

// Closes every file and forgets the handles, as a new run would (tests).
void forget_handles();
void forget_searches();
void forget_terminals();

}  // namespace dos::layer
