// DOS paths to host paths through the directory tables, the same walk for
// every host. A DOS path is an optional drive ("A:"), a leading separator
// for the root, and components between "\" or "/" (never the second byte of
// a double-byte character). "." and ".." are taken as they are; a directory
// on the way that has no DOS name (a hidden one) is taken by its very name;
// every other component is looked up in the table of its directory (see
// table.h).
#pragma once

#include <cstdint>

#include "bytes.h"
#include "table.h"

namespace dos::layer {

// The table of an existing host directory, one per directory for the whole
// run; nullptr when the path names no directory.
Table* table_of(const char* host_dir);

// Forgets every table, as a new run would.
void forget_tables();

// The listings made of host directories since the tables were last forgotten.
unsigned listings_made();

// Where a DOS path leads: `path` is the host path, its last `path.size -
// name_at` bytes the host name of the last component.
struct Place {
    HostPath path;
    uint32_t name_at = 0;
    Bytes component;         // the last component as the DOS path gives it
    Table* table = nullptr;  // none for "." and ".."
    uint32_t entry = none;   // the existing entry
    bool exists = false;

    Bytes host_name() const { return path.bytes().from(name_at); }
    // The directory part, "" or ending in the separator, NUL-terminated in
    // a copy of its own.
    void directory(HostPath& out) const;
    // The program's own changes, told to the table.
    void note_created() const;
    void note_removed() const;
};

enum class Purpose : uint8_t { existing, new_name };

// False and a DOS code: 2 no such entry (existing), 3 a directory on the way
// is missing or the last component is empty (new), 5 no host spelling free.
bool resolve(Bytes dos_path, Purpose purpose, Place& out, uint16_t& error);

// The host directory that holds the last component, its table and that
// component as given; false and code 3 when a directory on the way is
// missing.
bool resolve_parent(Bytes dos_path, HostPath& host_dir, Table*& table, Bytes& last, uint16_t& error);

// The DOS path by which the programs reach what a command-line word names
// by its host path: every component that names an existing entry (the
// directories on the way, the last one where it names a file or a
// directory that is neither hidden nor a system file) whose upper-cased
// form is not its DOS name becomes that DOS name; every other component,
// and a pattern, as the programs see host text (see host::naming_bytes);
// the separators as they are.
void dos_path_of_word(Bytes word, HostPath& out);

}  // namespace dos::layer
