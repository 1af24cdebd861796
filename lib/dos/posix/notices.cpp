// The notices come in the order the changes were made, the program's own
// among them. A table keeps its pairs of names for the run and only marks
// entries present or gone, so taking in a notice of a change it already made
// itself changes nothing, and after all notices so far every name stands as
// its last change left it.
#include "notices.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace dos::posix {

ChangeNotices change_notices;

namespace {

constexpr uint32_t entry_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

}  // namespace

bool ChangeNotices::watch(const std::string& host_dir, uint32_t directory) {
    if (!enabled_ || failed_) return false;
    if (fd_ < 0) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            failed_ = true;
            return false;
        }
    }
    const int id = inotify_add_watch(fd_, host_dir.empty() ? "." : host_dir.c_str(), entry_changes | IN_ONLYDIR);
    if (id < 0) return false;
    by_watch_[id] = {directory, true, true, {}};
    by_directory_[directory] = id;
    return true;
}

ChangeNotices::Watched* ChangeNotices::watched(uint32_t directory) {
    const auto id = by_directory_.find(directory);
    if (id == by_directory_.end()) return nullptr;
    const auto w = by_watch_.find(id->second);
    return w == by_watch_.end() ? nullptr : &w->second;
}

void ChangeNotices::take_all() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                for (auto& [id, w] : by_watch_) w.complete = false;
                continue;
            }
            const auto w = by_watch_.find(event->wd);
            if (w == by_watch_.end()) continue;
            if (event->mask & IN_IGNORED) {  // the directory went away: no more notices
                w->second.alive = w->second.complete = false;
                continue;
            }
            if (event->len == 0 || !(event->mask & entry_changes)) continue;
            w->second.names[event->name] = {(event->mask & (IN_CREATE | IN_MOVED_TO)) != 0,
                                            (event->mask & IN_ISDIR) != 0};
        }
    }
}

bool ChangeNotices::deliver(uint32_t directory, const host::Changes& changes) {
    Watched* w = watched(directory);
    if (w == nullptr) return false;
    for (const auto& [name, state] : w->names) {
        const host::Bytes bytes{name.data(), static_cast<uint32_t>(name.size())};
        if (!state.first) {
            changes.vanished(changes.context, bytes);
            continue;
        }
        host::Listed entry{};
        entry.name = bytes;
        entry.kind = state.second ? host::Kind::directory : host::Kind::unknown;
        changes.appeared(changes.context, entry);
    }
    w->names.clear();
    return w->complete;
}

void ChangeNotices::listing_started(uint32_t directory) {
    take_all();
    if (Watched* w = watched(directory)) {
        w->complete = w->alive;
        w->names.clear();
    }
}

void ChangeNotices::reset(bool enabled) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    failed_ = false;
    enabled_ = enabled;
    by_watch_.clear();
    by_directory_.clear();
}

}  // namespace dos::posix
