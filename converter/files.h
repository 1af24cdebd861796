// Opening, creating, deleting and renaming with the converter's messages, and
// the rewrite of a file in place.
#pragma once

#include <cstdint>

#include "../lib/dos/dos.h"
#include "../lib/messages.h"

// Writes "'", the name, then the message; ends the process with `code`.
[[noreturn]] void fail_file(const char* name, const Message& message, uint16_t code);

// Ends the run with `code` (1 where the last rewrites' renames did not reach
// the disk, with a message): every end of the converter's run goes here.
[[noreturn]] void end_run(uint16_t code);

dos::Handle open_or_fail(const char* path);
dos::Handle create_or_fail(const char* path);
void delete_or_fail(const char* path);
void rename_or_fail(const char* old_name, const char* new_name);
[[noreturn]] void fail_not_found(const char* argument);
void show_progress(const char* name);

// Replaces the extension of the name in its buffer (nullptr: removes it).
void set_extension(char* name, const char* extension);

// Rewrites one FileList name in place, keeping its old contents as NAME.bak.
void rewrite_in_place(const char* name);

// Forgets the rewrites of an earlier run (the tests run many in one process).
void reset_rewrites();
