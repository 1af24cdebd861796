// Placeholder until the command-line module lands.
#include "args.h"

ArgList arg_list;

SplitResult split_words(char*, char**, uint16_t) { return {0, true}; }
OrderResult order_options_first(char**, uint16_t count) { return {count, 0}; }

void init_args(const uint8_t*) {
    arg_list = ArgList{};
}

void separate_options() {}
