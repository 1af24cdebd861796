// The notices come in the order the changes were made, the program's own
// among them. A table keeps its pairs of names for the run and only marks
// entries present or gone, so taking in a notice of a change it already made
// itself changes nothing, and after all notices so far every name stands as
// its last change left it.
#include "notices.h"

#include <dirent.h>
#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace dos::posix {

ChangeNotices change_notices;

namespace {

constexpr uint32_t entry_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// What one round of notices says of one directory: each name as its last
// notice leaves it.
struct Outcome {
    std::map<std::string, bool> present;  // name -> is there
    std::map<std::string, uint8_t> types;
};

}  // namespace

bool ChangeNotices::watch(const std::string& host_dir, view::DirectoryTable& table, int& watch_id) {
    if (!enabled_ || failed_) return false;
    if (fd_ < 0) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            failed_ = true;
            return false;
        }
    }
    int id = inotify_add_watch(fd_, host_dir.empty() ? "." : host_dir.c_str(), entry_changes | IN_ONLYDIR);
    if (id < 0) return false;
    watch_id = id;
    watched_[id] = {&table, true, true};
    return true;
}

void ChangeNotices::drop_completeness() {
    for (auto& [id, w] : watched_) w.complete = false;
}

void ChangeNotices::take_all() {
    if (fd_ < 0) return;
    std::map<int, Outcome> outcomes;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                drop_completeness();
                continue;
            }
            auto w = watched_.find(event->wd);
            if (w == watched_.end()) continue;
            if (event->mask & IN_IGNORED) {  // the directory went away: no more notices
                w->second.alive = w->second.complete = false;
                continue;
            }
            if (event->len == 0 || !(event->mask & entry_changes)) continue;
            Outcome& outcome = outcomes[event->wd];
            std::string name(event->name);
            outcome.present[name] = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
            outcome.types[name] = (event->mask & IN_ISDIR) ? DT_DIR : DT_UNKNOWN;
        }
    }
    for (auto& [id, outcome] : outcomes) {
        view::DirectoryTable& table = *watched_[id].table;
        std::vector<view::Listed> appeared;
        for (const auto& [name, present] : outcome.present) {
            if (!present) {
                table.vanished(name);
                continue;
            }
            view::Listed entry;
            entry.host_name = name;
            entry.type = outcome.types[name];
            appeared.push_back(std::move(entry));
        }
        table.appeared(appeared);
    }
}

bool ChangeNotices::complete(int watch_id) const {
    auto w = watched_.find(watch_id);
    return w != watched_.end() && w->second.complete;
}

void ChangeNotices::listing_started(int watch_id) {
    auto w = watched_.find(watch_id);
    if (w != watched_.end()) w->second.complete = w->second.alive;
}

void ChangeNotices::reset(bool enabled) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    failed_ = false;
    enabled_ = enabled;
    watched_.clear();
}

}  // namespace dos::posix
