// DOS paths to host paths through the directory tables, the same walk for
// every host: "." and ".." are taken as they are; a directory on the way that
// the host finds by that very name is taken as it is; every other component
// is looked up in the table of its directory (see table.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos_path.h"
#include "table.h"

namespace dos::view {

// What a host gives the walk.
class Tables {
public:
    // The host path the walk starts from for a path's drive and root ("" for
    // the current directory), ending in the separator when not empty; false
    // and a DOS code when the host has no such start.
    virtual bool start_of(const DosPath& path, std::string& host_dir, uint16_t& error) = 0;
    // The table of an existing host directory; nullptr when it is none.
    virtual DirectoryTable* table_of(const std::string& host_dir) = 0;
    // Whether the component is, by that very name, a directory in `host_dir`
    // that the host reaches without a table, and its host name (false: ask
    // the table).
    virtual bool directory_named(const std::string& host_dir, std::string_view component, std::string& host_name) = 0;
    virtual char separator() const = 0;

protected:
    ~Tables() = default;
};

// Where a DOS path leads.
struct Resolved {
    std::string host_dir;        // "" or ending in the separator
    std::string host_name;       // the last component on the host
    std::string component;       // the last component as the path gives it
    DirectoryTable* table = nullptr;  // none for "." and ".."
    bool exists = false;

    std::string host_path() const { return host_dir + host_name; }
    // The program's own changes, told to the table.
    void note_created() const;
    void note_removed() const;
};

enum class Purpose : uint8_t { existing, new_name };

// False and a DOS code: 2 no such entry (existing), 3 a directory on the way
// is missing or the last component is empty (new), 5 no host spelling free.
bool resolve(std::string_view dos_path, Purpose purpose, Tables& tables, Resolved& out, uint16_t& error);

// The DOS path of an existing entry named by a host path whose components
// stand between any of `separators`, with a drive prefix where `drives`:
// each component whose upper-cased form is not its DOS name is replaced by
// that name, the others stay as the programs see them (see HostNames), and
// the separators as they are. False when a component has no DOS name.
bool dos_path_of(std::string_view host_path, std::string_view separators, bool drives, Tables& tables,
                 std::string& out);

// The directory that holds the last component, its table, and that
// component as given; false and code 3 when a directory on the way is
// missing.
bool resolve_parent(std::string_view dos_path, Tables& tables, std::string& host_dir, DirectoryTable*& table,
                    std::string& last, uint16_t& error);

}  // namespace dos::view
