// Reading a host directory as DOS sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dos::posix {

struct DirectoryEntry {
    std::string host_name;
    std::string dos_name;  // empty for hidden entries, and until assigned
    uint8_t type;          // the d_type the host reported (DT_UNKNOWN when it reports none)
};

// Every entry of a host directory but "." and "..", in the host's order.
// `host_dir` is empty for the current directory, else it ends with "/".
// False and the errno value when the directory cannot be read.
bool read_directory(const std::string& host_dir, std::vector<DirectoryEntry>& entries, int& error);

// Gives every visible entry its DOS name; the entries keep their order.
void give_dos_names(std::vector<DirectoryEntry>& entries);

// What an entry is once symbolic links are followed.
enum class EntryKind { file, directory, other };
EntryKind kind_of(const std::string& host_dir, const DirectoryEntry& entry);

}  // namespace dos::posix
