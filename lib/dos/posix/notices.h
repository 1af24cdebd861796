// Change notices of the system (Linux inotify) for the directories whose
// table has missed a name once: what other programs make, remove and rename
// there reaches the table without another listing. Where the system gives
// no notices, or has lost some (its queue overflowed, the directory went
// away), a table cannot rely on them and lists its directory again on a miss.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "../layer/host.h"

namespace dos::posix {

class ChangeNotices {
public:
    // Starts watching a directory, the layer's directory number `directory`;
    // false when the system cannot (its table then lists on every miss).
    bool watch(const std::string& host_dir, uint32_t directory);
    // Reads every notice received so far.
    void take_all();
    // Passes what the notices say of the directory to `changes`; true when
    // it has had every notice since its last listing.
    bool deliver(uint32_t directory, const host::Changes& changes);
    // A listing of the directory is about to be read: from now on its notices
    // are complete again, and those before are of no use.
    void listing_started(uint32_t directory);
    // Ends every watch, as at the end of a run; `enabled` says whether later
    // watches are made at all.
    void reset(bool enabled);

private:
    struct Watched {
        uint32_t directory;
        bool alive;     // the system still watches the directory
        bool complete;  // and has lost no notice of it since its last listing
        // Each name as its last notice left it: there or not, a directory or not.
        std::map<std::string, std::pair<bool, bool>> names;
    };
    Watched* watched(uint32_t directory);

    int fd_ = -1;
    bool enabled_ = true;
    bool failed_ = false;
    std::map<int, Watched> by_watch_;
    std::map<uint32_t, int> by_directory_;
};

extern ChangeNotices change_notices;

}  // namespace dos::posix
