// The option words of wadro.
#pragma once

// Applies one option word, without its leading "-", to `settings`. Ends the
// process for the help text (code 0) and for a bad option (code 1).
void parse_option_argument(const char* text);

[[noreturn]] void show_usage();
