// An in-memory host directory for the tests of the directory tables: names as
// a host keeps them (long, in any case, with the host system's own short
// names where it gives them), changed at will as other programs would, and
// every listing counted. It can also tell a table of its changes as a
// system's change notices do.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../view/table.h"

namespace dos::memory {

class HostDirectory final : public view::DirectorySource {
public:
    explicit HostDirectory(bool gives_notices = false) : gives_notices_(gives_notices) {}

    // A change on the host: by the program itself (after the table was told)
    // or by another program.
    void add(const std::string& host_name, const std::string& system_alias = "") {
        names_[host_name] = system_alias;
        changes_.push_back({host_name, true});
    }
    void remove(const std::string& host_name) {
        names_.erase(host_name);
        changes_.push_back({host_name, false});
    }
    void rename(const std::string& from, const std::string& to) {
        std::string alias = names_[from];
        remove(from);
        add(to, alias);
    }

    unsigned listings() const { return listings_; }

    bool list(std::vector<view::Listed>& entries, uint16_t&) override {
        ++listings_;
        changes_.clear();
        entries.clear();
        for (const auto& [name, alias] : names_) {
            view::Listed e;
            e.host_name = name;
            e.system_alias = alias;
            entries.push_back(std::move(e));
        }
        return true;
    }

    bool report_changes(view::DirectoryTable& table, std::string_view) override {
        if (!gives_notices_) return false;
        for (const auto& [name, present] : changes_) {
            if (present) {
                view::Listed e;
                e.host_name = name;
                e.system_alias = names_.count(name) ? names_[name] : "";
                table.appeared({e});
            } else {
                table.vanished(name);
            }
        }
        changes_.clear();
        return true;
    }

private:
    struct Change {
        std::string name;
        bool present;
    };
    std::map<std::string, std::string> names_;  // host name -> system alias
    std::vector<Change> changes_;                // since the last listing
    unsigned listings_ = 0;
    bool gives_notices_;
};

}  // namespace dos::memory
