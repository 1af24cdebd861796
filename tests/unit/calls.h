// The DOS call log of a run, with consecutive writes to one handle taken as
// one group: the ways that gather lines write in one call what the
// line-by-line way writes in several.
#pragma once

#include <string>
#include <vector>

struct CallGroup {
    std::string call;           // "write H" for a group of writes
    size_t bytes;               // what the writes of the group asked to write
    std::vector<size_t> calls;  // indexes in the log, and each one's byte count
    std::vector<size_t> counts;
};

inline std::vector<CallGroup> grouped(const std::vector<std::string>& log) {
    std::vector<CallGroup> groups;
    for (size_t i = 0; i < log.size(); ++i) {
        const std::string& entry = log[i];
        const bool write = entry.rfind("write ", 0) == 0;
        const size_t space = write ? entry.rfind(' ') : std::string::npos;
        const std::string call = write ? entry.substr(0, space) : entry;
        const size_t count = write ? std::stoul(entry.substr(space + 1)) : 0;
        if (!write || groups.empty() || groups.back().call != call) groups.push_back({call, 0, {}, {}});
        groups.back().bytes += count;
        groups.back().calls.push_back(i);
        groups.back().counts.push_back(count);
    }
    return groups;
}

// The groups as lines: "write H N" with the bytes of the group, other calls
// as they are.
inline std::vector<std::string> shown(const std::vector<CallGroup>& groups) {
    std::vector<std::string> lines;
    for (const CallGroup& g : groups) {
        std::string line = g.call;
        if (g.call.rfind("write ", 0) == 0) {
            line += ' ';
            line += std::to_string(g.bytes);
        }
        lines.push_back(line);
    }
    return lines;
}
