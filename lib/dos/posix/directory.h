// Reading a host directory as DOS sees it.
#pragma once

#include <string>
#include <vector>

#include "../view/table.h"

namespace dos::posix {

// Every entry of a host directory but "." and "..", in the host's order,
// each with the d_type the host reported in `type` (DT_UNKNOWN when it
// reports none). `host_dir` is empty for the current directory, else it ends
// with "/". False and the errno value when the directory cannot be read.
bool read_directory(const std::string& host_dir, std::vector<view::Listed>& entries, int& error);

// What an entry is once symbolic links are followed.
enum class EntryKind { file, directory, other };
EntryKind kind_of(const std::string& host_dir, const view::Listed& entry);

}  // namespace dos::posix
