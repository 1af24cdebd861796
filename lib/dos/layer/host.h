// What each host gives the DOS layer: narrow primitives over its own system.
// The layer (everything in this directory) makes the DOS services of dos.h
// out of them, the same way on every host: the command tail, the directory
// view, the searches, the path walk, the handles and their output buffer,
// the locks and identities of in-place rewriting. A host implements these
// functions and nothing of DOS.
//
// Paths given to a host are host paths the layer built from the host's own
// names (see `naming`); "" is the current directory, a directory path ends
// in the separator. Failures are DOS codes (dos.h), which the host chooses
// for its own errors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../dos.h"
#include "bytes.h"
#include "output_buffer.h"

namespace dos::host {

using layer::Bytes;

// A host's open file: a descriptor, a handle, a number.
using File = intptr_t;
inline constexpr File no_file = -1;

// ---- memory for the layer's tables

// A zeroed block of at least `bytes`, kept until `give_back_memory` (the end
// of the process, or a test's reset); nullptr when there is none.
void* take_memory(size_t bytes);
void give_back_memory(void* block, size_t bytes);

// ---- names

// How the host's names meet the DOS naming rules.
struct Naming {
    bool ignore_case;       // the host finds names in any case (Windows)
    bool dot_names_hidden;  // names beginning with "." have no DOS name (POSIX)
    bool drives;            // "X:" starts a path (Windows)
    char separator;         // between the components of its paths
};
const Naming& naming();

// What the naming rules see of a host name (its code page 932 form where the
// host speaks another set), and how the bytes of a DOS name are spelled as a
// host name; both write at most `capacity` bytes to `out` and give the
// length, 0 when it does not fit. The same bytes where the host and the
// programs share a character set.
uint32_t naming_bytes(Bytes host_name, char* out, uint32_t capacity);
uint32_t host_spelling(Bytes dos_bytes, char* out, uint32_t capacity);

// ---- what is at a path

enum class Kind : uint8_t { unknown, file, directory, other };  // other: a FIFO, a device, a socket

// Which file an entry is, for telling two names of one file from two files.
// Where a host cannot tell the volume (Windows, for some handles) the size
// and the last write stand in for it.
struct Identity {
    uint64_t volume;
    uint64_t file[2];
    int64_t size;
    int64_t written;
    bool volume_known;
};

struct Status {
    Kind kind;
    uint8_t attribute;  // DOS attribute bits: read-only, hidden, system
    uint16_t time;
    uint16_t date;
    uint32_t size;
    Identity identity;
};

// What is at a path, links followed; false when nothing is.
bool status_of(const char* path, Status& status);
bool status_of_file(File file, Status& status);

// ---- directories

// One entry of a listing. `kind` may be unknown (a link, or a host that does
// not tell): the layer asks status_of when it must know.
struct Listed {
    Bytes name;
    Bytes system_alias;  // the host system's own short name, or empty
    Kind kind;
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
};
using Lister = void (*)(void* context, const Listed& entry);

// Calls `take` for every entry of a directory but "." and "..", in the
// host's order; fails with a DOS code when the directory cannot be read to
// its end. `directory` is the layer's number for the directory, the same for
// the whole run, for what the host keeps of it (its change notices).
Result list_directory(uint32_t directory, const char* host_dir, Lister take, void* context);

// What the host can tell changed in a directory since its last listing,
// asked when a lookup of `missed` (spelled as a host name) found nothing:
// `appeared` and `vanished` are called for each change, and the result is
// true when that is all that changed; false when only a listing can tell.
struct Changes {
    void* context;
    Lister appeared;
    void (*vanished)(void* context, Bytes name);
};
bool report_changes(uint32_t directory, const char* host_dir, Bytes missed, const Changes& changes);

// Forgets what the host keeps of the layer's directories (their numbers
// start again), as a new run would.
void forget_directories();

// The identity of the directory at a path, the same for every path that
// reaches it; false when it is no directory.
bool directory_identity(const char* host_dir, Identity& identity);

// ---- files

// Opens an existing entry for reading, without waiting: a FIFO or a device
// opens at once, and the layer refuses what is no file. `deny_writes`: no one
// may write to the file while it is open (where the host can keep them off).
Result open_existing(const char* path, bool deny_writes, File& file);
// Creates a file, or truncates the existing one (never through a link where
// the host can tell).
Result create_file(const char* path, File& file);
// Creates a file that must not exist yet; err_file_exists when an entry of
// the name exists, a link included.
Result create_new_file(const char* path, File& file);
Result close_file(File file);
Result read_file(File file, void* buffer, uint32_t capacity, uint32_t& got);

// Writes every byte, or stops at a full disk or a size limit (short) or an
// error (failed, with its DOS code).
Sent write_file(File file, const uint8_t* bytes, size_t count, uint16_t& error);

// Removes the entry (a link itself, never what it leads to); a directory is
// refused with err_access_denied.
Result remove(const char* path);
// Renames, never replacing an existing entry.
Result rename_new(const char* from, const char* to);

// An exclusive lock that every other run respects, taken without waiting:
// err_lock_violation while another holds it. Where the file system keeps no
// locks the file is used unlocked (success).
Result lock(File file);
// The bytes written through the file, and the entries of a directory, on
// the disk (success where the host has nothing to write through).
Result sync_file(File file);
Result sync_directory(const char* host_dir);
// The access rights of the file at `from` given to the open file, where the
// host has such rights.
Result copy_access_rights(const char* from, File to);

// The host's files behind the standard handles 0, 1 and 2.
File standard_file(Handle handle);

// ---- output

// What the output buffer needs to know of an open file (see output_buffer.h).
HostFile output_target(File file);

// Whether what is written to the file is shown on a terminal in UTF-8, and
// the UTF-8 form of code page 932 bytes as far as they convert: it appends
// to `out` at most `capacity` bytes and gives the number of input bytes
// taken (0 where nothing converts).
bool shows_utf8(File file);
size_t utf8_from_cp932(const uint8_t* bytes, size_t count, char* out, size_t capacity, size_t& written);

// Ends the process with the return code; never returns.
[[noreturn]] void exit_process(uint8_t code);

}  // namespace dos::host
