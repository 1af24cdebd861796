// Change notices of the system (Linux inotify) for the directories whose
// table has missed a name once: what other programs make, remove and rename
// there reaches the table without another listing. Where the system gives no notices, or has lost
// some (its queue overflowed, the directory went away), a table cannot rely
// on them and lists its directory again on a miss.
#pragma once

#include <string>

#include "../view/table.h"

namespace dos::posix {

class ChangeNotices {
public:
    // Starts watching a directory for the table; false when the system
    // cannot (the table then lists on every miss).
    bool watch(const std::string& host_dir, view::DirectoryTable& table, int& watch_id);
    // Passes every notice received so far to its table.
    void take_all();
    // Whether the table of this watch has had every notice since its last listing.
    bool complete(int watch_id) const;
    // A listing is about to be read: from now on the watch is complete again.
    void listing_started(int watch_id);
    // Ends every watch, as at the end of a run; `enabled` says whether later
    // watches are made at all.
    void reset(bool enabled);

private:
    struct Watched {
        view::DirectoryTable* table;
        bool alive;     // the system still watches the directory
        bool complete;  // and has lost no notice of it since its last listing
    };
    void drop_completeness();

    int fd_ = -1;
    bool enabled_ = true;
    bool failed_ = false;
    std::unordered_map<int, Watched> watched_;
};

extern ChangeNotices change_notices;

}  // namespace dos::posix
