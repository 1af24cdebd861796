// An in-memory host for the tests: a disk of files and directories kept by
// host name, standard streams held as strings, and faults injected into
// chosen DOS calls. The DOS layer makes the services over it, as over any
// host; the faults and the log of calls stand in front of the layer's
// services, one per DOS call.
//
// The disk finds names in any case unless told otherwise (as DOS and Windows
// do) and keeps the case a name was made in.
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

// An empty disk that ignores case, no input, no faults, the call counter at
// 0, and what the layer knew of the last run forgotten.
void reset();

// How the disk's names behave, for the tests of the directory view: names in
// one case only (as POSIX), names beginning with "." hidden, the changes of
// other programs told to the layer between its listings (as change notices).
void set_host(bool ignore_case, bool dot_names_hidden, bool gives_notices);

// The words of the command line as a DOS shell passes them: the bytes behind
// the program name (a leading space included); a CR is put behind them.
void set_command_tail(const std::string& tail);
// The words as a POSIX shell passes them, turned into a tail by the layer.
void set_command_words(const std::vector<std::string>& words);
void set_stdin(const std::string& bytes);
// At most this many bytes per read (0: no limit), for standard input and files.
void set_read_chunk(size_t bytes);

// Paths are host paths, "\" or "/" between components ("SUB\\A.C"). Entries
// are listed in the order they were made. A file made where one of its name
// exists replaces its bytes. These are changes another program makes.
void add_file(const std::string& path, const std::string& bytes, uint8_t attributes = 0);
void add_directory(const std::string& path, uint8_t attributes = attr_directory);
void remove_file(const std::string& path);
void rename_file(const std::string& from, const std::string& to);
// The host system's own short name of an entry (as Windows gives them).
void set_system_alias(const std::string& path, const std::string& alias);
bool exists(const std::string& path);
// Another program holds the lock of open_locked on this file (it goes with
// the file when the file is renamed).
void hold_lock(const std::string& path);
std::string contents(const std::string& path);
// Every file, in the order made: in upper case with "\" where the disk
// ignores case (as DOS shows them), else as their host names.
std::vector<std::string> file_names();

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
// entry returned without terminating). Each run is a new run to the layer.
int run(void (*entry)());

}  // namespace dos::memory
