// An in-memory DOS for the tests: a disk of files and directories, standard
// streams held as strings, and faults injected into chosen calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dos::memory {

enum class Call : uint8_t {
    open, create, close, read, write, remove, rename, find_first, find_next,
    lock, commit, commit_directory,  // open_locked, commit_file, commit_directory
};

inline constexpr uint8_t attr_read_only = 0x01;
inline constexpr uint8_t attr_hidden = 0x02;
inline constexpr uint8_t attr_system = 0x04;
inline constexpr uint8_t attr_directory = 0x10;

// An empty disk, no input, no faults, the call counter at 0.
void reset();

// The words of the command line as a DOS shell passes them: the bytes behind
// the program name (a leading space included); a CR is put behind them.
void set_command_tail(const std::string& tail);
void set_stdin(const std::string& bytes);
// At most this many bytes per read (0: no limit), for standard input and files.
void set_read_chunk(size_t bytes);

// Paths are DOS paths ("SUB\\A.C"); they are kept upper case. Entries are
// listed by the directory search in the order they were added.
void add_file(const std::string& path, const std::string& bytes, uint8_t attributes = 0);
void add_directory(const std::string& path, uint8_t attributes = attr_directory);
bool exists(const std::string& path);
// Another program holds the lock of open_locked on this file (it goes with
// the file when the file is renamed).
void hold_lock(const std::string& path);
std::string contents(const std::string& path);
std::vector<std::string> file_names();  // every file, in disk order

const std::string& standard_output();
const std::string& standard_error();

// Faults. The index counts every DOS call (not get/set DTA) since reset, from 0.
void fail_call(unsigned index, uint16_t code);
void short_write_at(unsigned index);  // that call, a write, takes half its bytes
// The nth call (from 0) of one kind fails with the code.
void fail_nth(Call call, unsigned nth, uint16_t code);
unsigned calls_made();
// One line per call made ("open FOO.TXT", "write 1 12"), for failure messages.
const std::vector<std::string>& call_log();
// Handles still open (besides 0 to 2).
unsigned open_handles();

// Runs a program entry until it terminates; gives the exit code (-1 when the
// entry returned without terminating).
int run(void (*entry)());

}  // namespace dos::memory
