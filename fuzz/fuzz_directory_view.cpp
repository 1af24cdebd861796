// The DOS layer's directory view over the in-memory host. From the input: a
// directory of names that look alike (case twins, names that need aliases,
// names in alias form, names ending in a blank, backups and temporary files
// of other names, double-byte names whose second bytes are letters or "\"),
// on a host whose names are in one case with dot-files hidden or in any
// case; then a sequence of the program's own operations by DOS name (a
// search, an open, a backup or temporary file made when the layer calls its
// name the input's own, a rename, a delete, a whole in-place rewrite) mixed
// with other programs' changes (names that appear, vanish and move).
//
// After every step:
// - the view is one to one: no two entries share a DOS name, every present
//   entry has a valid short name, and a DOS name once given stays with its
//   host name for the run;
// - an operation reaches only the file that carries its DOS name (or, for a
//   long name, the file of that very host name), and changes no other file;
//   the names the program derives from an input are spelled from the
//   input's host stem, and reach what was made;
// - a search shows each present file once, in DOS-name order, and every
//   file of the directory that has a DOS name.
// At the end: a new run over the final directory names every file the
// program made as the first run named it, and listing the directory in
// fresh runs, in either order, gives the same names.
//
// Input: [host] [names] (name: 2 bytes)... then operations, each an
// operation byte and its arguments.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "lib/dos/dos.h"
#include "lib/dos/layer/layer.h"
#include "lib/dos/layer/names.h"
#include "lib/dos/layer/walk.h"
#include "lib/dos/memory/machine.h"
#include "lib/dos/memory/memory.h"
#include "lib/sjis.h"

namespace mem = dos::memory;
namespace layer = dos::layer;

namespace {

// ---- names

const char* const stems[] = {
    "foo",
    "readme",
    "report_april",
    "report_may",
    "page",
    "memo ",
    "longfilename",
    "a.b",
    "notes",
    "meeting notes",
    "x",
    "FOO~1",
    "REPORT~1",
    "LONGFI~1",
    "PAGE~1",
    "MEMO~1",
    "README~1",
    "\x83\x41",
    "\x83\x61",
    "\x83\x41\x83\x61\x62",
    "\x95\x5c",
    "\x83\x61\x83\x41\x83\x61\x83\x41x",
    ".profile",
};
const char* const extensions[] = {"", "txt", "html", "c", "bak", "tmp", "text", "texture", "markdown", "\x83\x61"};

std::string cased(const std::string& s, uint8_t how) {
    std::string out = s;
    bool first = true;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<uint8_t>(out[i]);
        if (is_sjis_lead(b) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        const bool upper = how == 1 || (how == 3 && first);
        if (upper && b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 0x20);
        if (!upper && how != 0 && b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + 0x20);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) first = false;
    }
    return out;
}

// A host name from two bytes: a stem, an extension, a case (as is, upper,
// lower, title) and a blank (none, at the end, before the extension).
std::string host_name(uint8_t a, uint8_t b) {
    std::string stem = cased(stems[a % std::size(stems)], (b >> 4) & 3);
    std::string extension = cased(extensions[(b & 15) % std::size(extensions)], (b >> 4) & 3);
    const uint8_t blank = static_cast<uint8_t>((b >> 6) % 3);
    if (blank == 2) stem += ' ';
    std::string name = extension.empty() ? stem : stem + "." + extension;
    if (blank == 1) name += ' ';
    return name;
}

std::string upper(const std::string& s) {
    std::string out = s;
    upper_case_name(out.data(), out.data(), out.size());
    return out;
}

layer::Bytes bytes(const std::string& s) {
    return {s.data(), static_cast<uint32_t>(s.size())};
}
std::string text(layer::Bytes b) {
    return std::string(b.data, b.size);
}

std::string stem_of(const std::string& s) {
    return text(layer::stem_of(bytes(s)));
}
std::string extension_of(const std::string& s) {
    return text(layer::extension_of(bytes(s)));
}

bool same_dos(const std::string& a, const std::string& b) {
    return same_dos_name(a.data(), a.size(), b.data(), b.size());
}

// The DOS name a component stands for, when it is one once upper-cased.
std::optional<std::string> as_dos_name(const std::string& component) {
    const std::string u = upper(component);
    if (!layer::is_valid_short_name(bytes(u))) return std::nullopt;
    return u;
}

// A check whose reason is only spelled out when it fails.
template <typename Detail>
void expect(bool condition, const char* what, Detail detail) {
    if (!condition) fuzz::fail(what, detail());
}
void expect(bool condition, const char* what) {
    if (!condition) fuzz::fail(what);
}

// ---- the disk

struct File {
    std::string host;
    std::string content;  // every file's own, so that it tells which file it is
};
using Disk = std::vector<File>;  // in the order the host lists them

Disk disk_now() {
    Disk out;
    for (const mem::Node& n : mem::machine.disk) {
        if (!n.directory) out.push_back({n.path, *n.bytes});
    }
    return out;
}

std::string shown(const Disk& disk) {
    std::string out;
    for (const File& f : disk) out += "  " + fuzz::shown(f.host) + " " + f.content + "\n";
    return out;
}

// ---- one fuzzed run

class Run {
public:
    Run(bool ignore_case, bool notices) : ignore_case_(ignore_case), notices_(notices) {
        mem::reset();
        mem::set_host(ignore_case, !ignore_case, notices);
    }

    void add_initial(const std::string& host) {
        if (mem::exists(host)) return;
        log_.push_back("there is " + fuzz::shown(host));
        mem::add_file(host, next_content());
    }

    void step(fuzz::Input& in);
    void finish();

private:
    // ---- what the run knows
    bool hidden(const std::string& host) const { return !ignore_case_ && !host.empty() && host[0] == '.'; }
    bool same_host(const std::string& a, const std::string& b) const { return ignore_case_ ? same_dos(a, b) : a == b; }
    const File* file_at(const Disk& disk, const std::string& host) const {
        for (const File& f : disk) {
            if (same_host(f.host, host)) return &f;
        }
        return nullptr;
    }
    const File* file_with(const Disk& disk, const std::string& content) const {
        for (const File& f : disk) {
            if (f.content == content) return &f;
        }
        return nullptr;
    }
    std::string next_content() { return "#" + std::to_string(++serial_); }
    layer::Table& table() {
        layer::Table* t = layer::table_of("");
        expect(t != nullptr, "the directory has a table");
        return *t;
    }
    uint32_t entry_of(const std::string& dos);
    std::optional<std::string> carrier(const std::string& component);
    std::optional<std::string> owner(const std::string& component);
    std::string component(fuzz::Input& in);
    std::string present_dos_name(uint8_t pick);
    std::string context() const;

    // ---- the checks
    void check_table();
    void check_unchanged(const Disk& before, const char* what);
    void check_search(const std::string& pattern, const std::vector<std::string>& found);
    void check_reaches(const std::string& component, const std::string& host, const char* what);
    std::map<std::string, std::string> names_listed();

    // ---- the program's operations, by DOS name
    void search(uint8_t pick);
    void open(const std::string& component);
    std::optional<File> create_derived(const std::string& input, const std::string& extension);
    bool rename(const std::string& from, const std::string& to, bool derived);
    bool remove(const std::string& component);
    void rewrite(const std::string& input);
    // The program derives these names from DOS names only (a word of the
    // command line that names a file reaches it as its DOS name).
    std::string derived(const std::string& input, const std::string& extension) const {
        const std::string stem = stem_of(input);
        return stem + "." + extension;
    }

    // ---- other programs
    void appear(const std::string& host);
    void vanish(uint8_t pick);
    void move(uint8_t pick, const std::string& to);

    bool ignore_case_, notices_;
    unsigned serial_ = 0;
    std::map<std::string, std::string> given_;  // DOS name -> the host name it was given
    std::set<std::pair<std::string, std::string>> shown_;  // DOS and host names of present entries after a step
    // Host names the program made by DOS names.
    std::set<std::string> made_;
    // Host names the program gave a file in this run, by any name.
    std::set<std::string> named_by_program_;
    // The run saw what a new run does not see again: other programs'
    // changes after the first listing; the program's own delete or rename
    // outside a rewrite (names that left keep theirs reserved); a file it
    // made by a long name, which is outside the DOS view (spelled as given,
    // it is named by the rules among the names given before, as another
    // program's new file is).
    bool history_ = false;
    std::vector<std::string> log_;  // the steps so far
};

std::string Run::context() const {
    std::string out = std::string(ignore_case_ ? "names in any case" : "names in one case, dot-files hidden") +
                      (notices_ ? ", changes told\n" : "\n");
    for (const std::string& s : log_) out += "  " + s + "\n";
    return out + "disk now:\n" + shown(disk_now());
}

// The entry that has a DOS name, present or not, or `none`.
uint32_t Run::entry_of(const std::string& dos) {
    layer::Table& t = table();
    for (uint32_t e = 0; e < t.size(); ++e) {
        if (text(t[e].dos_name()) == dos) return e;
    }
    return layer::none;
}

// The host name a component reaches in the view as it is: a DOS name by its
// entry, a long name by that very host name.
std::optional<std::string> Run::carrier(const std::string& component) {
    if (const auto dos = as_dos_name(component)) {
        const uint32_t e = entry_of(*dos);
        if (e == layer::none || !table().present(e)) return std::nullopt;
        return text(table()[e].host_name());
    }
    if (hidden(component)) return std::nullopt;
    return component;
}

// The host name whose entry has the component's DOS name, present or not
// (after the program's own delete or rename it is not), or, for a long
// name, that very host name.
std::optional<std::string> Run::owner(const std::string& component) {
    if (const auto dos = as_dos_name(component)) {
        const uint32_t e = entry_of(*dos);
        if (e == layer::none) return std::nullopt;
        return text(table()[e].host_name());
    }
    if (hidden(component)) return std::nullopt;
    return component;
}

// A DOS name that a present entry has, the first one after `pick` in DOS-name order.
std::string Run::present_dos_name(uint8_t pick) {
    std::vector<std::string> names;
    layer::Table& t = table();
    for (uint32_t e = 0; e < t.size(); ++e) {
        if (t.present(e) && t[e].dos.size != 0) names.push_back(text(t[e].dos_name()));
    }
    if (names.empty()) return "FOO.TXT";
    std::sort(names.begin(), names.end());
    return names[pick % names.size()];
}

// A name the program might give: a DOS name given in the run, in upper or
// lower case; a host name of the disk as it is; or any name.
std::string Run::component(fuzz::Input& in) {
    const uint8_t how = in.byte();
    const uint8_t pick = in.byte();
    switch (how % 4) {
        case 0:
        case 1: {
            if (given_.empty()) return present_dos_name(pick);
            auto it = given_.begin();
            std::advance(it, pick % given_.size());
            return how % 4 == 0 ? it->first : cased(it->first, 2);
        }
        case 2: {
            const Disk disk = disk_now();
            return disk.empty() ? host_name(pick, how) : disk[pick % disk.size()].host;
        }
        default: return host_name(pick, in.byte());
    }
}

// ---- the checks

void Run::check_table() {
    layer::Table& t = table();
    std::map<std::string, uint32_t> by_dos;
    std::set<std::string> present_hosts;
    for (uint32_t e = 0; e < t.size(); ++e) {
        const std::string dos = text(t[e].dos_name());
        const std::string host = text(t[e].host_name());
        if (t.present(e)) {
            expect(layer::is_valid_short_name(t[e].dos_name()), "every present entry has a valid short name",
                   [&] { return fuzz::shown(host) + " is " + fuzz::shown(dos) + "\n" + context(); });
            expect(present_hosts.insert(host).second, "a host name is one present entry",
                   [&] { return fuzz::shown(host) + "\n" + context(); });
            shown_.insert({dos, host});
        }
        if (dos.empty()) continue;
        const auto placed = by_dos.emplace(dos, e);
        const uint32_t other = placed.first->second;
        expect(placed.second, "no two entries share a DOS name", [&] {
            return dos + ": " + fuzz::shown(host) + " and " + fuzz::shown(text(t[other].host_name())) + "\n" +
                   context();
        });
        // Where the host ignores case, its host name may come back in another case.
        const auto given = given_.emplace(dos, host);
        const std::string earlier = given.first->second;
        expect(given.second || same_host(earlier, host), "a DOS name stays with its host name for the run",
               [&] { return dos + " was " + fuzz::shown(earlier) + ", now " + fuzz::shown(host) + "\n" + context(); });
        given.first->second = host;
    }
}

void Run::check_unchanged(const Disk& before, const char* what) {
    const Disk after = disk_now();
    bool same = before.size() == after.size();
    for (size_t i = 0; same && i < before.size(); ++i) {
        same = before[i].host == after[i].host && before[i].content == after[i].content;
    }
    expect(same, what, [&] { return "before:\n" + shown(before) + context(); });
}

// A name the program gave a file reaches that file (a name the host hides,
// which a long name may be, has no entry: it reaches nothing).
void Run::check_reaches(const std::string& component, const std::string& host, const char* what) {
    if (hidden(host)) return;
    const std::optional<std::string> reached = carrier(component);
    expect(reached && *reached == host, what, [&] {
        return fuzz::shown(component) + " reaches " + (reached ? fuzz::shown(*reached) : "nothing") + ", not " +
               fuzz::shown(host) + "\n" + context();
    });
}

// A search lists afresh: it shows each present entry that matches once, in
// DOS-name order, and the present entries are the files of the disk.
void Run::check_search(const std::string& pattern, const std::vector<std::string>& found) {
    const std::string detail = "search " + fuzz::shown(pattern) + "\n" + context();
    expect(std::is_sorted(found.begin(), found.end()) && std::adjacent_find(found.begin(), found.end()) == found.end(),
           "a search shows each name once, in DOS-name order", [&] { return detail; });
    layer::Table& t = table();
    std::vector<std::string> expected;
    std::set<std::string> present;
    for (uint32_t e = 0; e < t.size(); ++e) {
        if (!t.present(e)) continue;
        present.insert(text(t[e].host_name()));
        if (layer::matches_search_pattern(bytes(upper(pattern)), t[e].dos_name())) {
            expected.push_back(text(t[e].dos_name()));
        }
    }
    std::sort(expected.begin(), expected.end());
    expect(found == expected, "a search shows the present entries that match", [&] { return detail; });
    std::set<std::string> on_disk;
    for (const File& f : disk_now()) {
        if (!hidden(f.host)) on_disk.insert(f.host);
    }
    expect(present == on_disk, "after a search the present entries are the files of the disk", [&] { return detail; });
    // Where the host ignores case, a name that comes back in another case
    // is the same host name: it gets back the DOS name it showed at the end
    // of an earlier step. Not where the program itself named either spelling
    // (a name it gives by another DOS name leaves the old one reserved), nor
    // for spellings that came and went unseen, told of together.
    if (!ignore_case_) return;
    for (uint32_t e = 0; e < t.size(); ++e) {
        if (!t.present(e) || named_by_program_.count(text(t[e].host_name())) != 0) continue;
        for (uint32_t other = 0; other < t.size(); ++other) {
            const std::string host = text(t[e].host_name()), was = text(t[other].host_name());
            const bool earlier = !t.present(other) && t[other].dos.size != 0 && was != host && same_dos(was, host) &&
                                 shown_.count({text(t[other].dos_name()), was}) != 0 &&
                                 named_by_program_.count(was) == 0;
            expect(!earlier, "a name back in another case keeps its DOS name", [&] {
                return fuzz::shown(text(t[e].host_name())) + " is " + fuzz::shown(text(t[e].dos_name())) + ", " +
                       fuzz::shown(text(t[other].host_name())) + " was " + fuzz::shown(text(t[other].dos_name())) +
                       "\n" + detail;
            });
        }
    }
}

// ---- the program's operations

const char* const patterns[] = {"*.*", "*.TXT", "FOO*.*", "*.BAK", "?OO*.*", "*~1.*", "REPORT~?.*", "*"};

void Run::search(uint8_t pick) {
    const std::string pattern = patterns[pick % std::size(patterns)];
    log_.push_back("search " + pattern);
    const Disk before = disk_now();
    std::vector<std::string> found;
    for (dos::Result r = dos::find_first(pattern.c_str(), dos::attr_read_only); r.ok; r = dos::find_next()) {
        found.emplace_back(dos::get_dta()->name);
    }
    check_unchanged(before, "a search changes no file");
    check_search(pattern, found);
}

void Run::open(const std::string& component) {
    log_.push_back("open " + fuzz::shown(component));
    const Disk before = disk_now();
    const dos::Result r = dos::open_file(component.c_str(), 0);
    std::string content;
    if (r.ok) {
        char buffer[64];
        for (dos::Result got = dos::read_file(r.value, buffer, sizeof buffer); got.ok && got.value != 0;
             got = dos::read_file(r.value, buffer, sizeof buffer)) {
            content.append(buffer, got.value);
        }
        expect(dos::close_file(r.value).ok, "a file opened closes");
    }
    check_unchanged(before, "an open changes no file");
    const std::optional<std::string> host = carrier(component);
    const File* file = host ? file_at(before, *host) : nullptr;
    expect(r.ok == (file != nullptr), "a name opens exactly when a file carries it",
           [&] { return "carried by " + (host ? fuzz::shown(*host) : std::string("nothing")) + "\n" + context(); });
    if (r.ok) {
        expect(content == file->content, "an open reaches the file that carries the name", [&] {
            return "read " + content + ", carried by " + fuzz::shown(file->host) + " " + file->content + "\n" +
                   context();
        });
    }
}

// The program's backup or temporary file: made only when the layer calls the
// name the input's own, and then spelled from the input's host stem.
std::optional<File> Run::create_derived(const std::string& input, const std::string& extension) {
    const std::string name = derived(input, extension);
    if (!as_dos_name(input) || !dos::derived_name_is_own(input.c_str(), name.c_str())) return std::nullopt;
    const std::optional<std::string> input_host = carrier(input);
    if (!input_host) return std::nullopt;
    log_.push_back("create " + fuzz::shown(name) + " of " + fuzz::shown(input));
    const Disk before = disk_now();
    const dos::Result r = dos::create_new_file(name.c_str());
    if (!r.ok) {
        check_unchanged(before, "a failed create changes no file");
        return std::nullopt;
    }
    const std::string content = next_content();
    expect(dos::write_file(r.value, content.data(), static_cast<uint16_t>(content.size())).ok &&
               dos::close_file(r.value).ok,
           "a new file takes its bytes");
    const Disk after = disk_now();
    expect(after.size() == before.size() + 1, "a create adds one file", [&] { return context(); });
    const File* made = file_with(after, content);
    expect(made != nullptr, "the new file holds what was written", [&] { return context(); });
    expect(same_host(stem_of(made->host), stem_of(*input_host)) && same_dos(extension_of(made->host), extension),
           "a derived name is spelled from its input's host stem", [&] {
               return fuzz::shown(made->host) + " for " + fuzz::shown(name) + " of " + fuzz::shown(*input_host) + "\n" +
                      context();
           });
    for (const File& f : before) {
        const File* still = file_with(after, f.content);
        expect(still != nullptr && still->host == f.host, "a create changes no other file", [&] { return context(); });
    }
    check_reaches(name, made->host, "the name made reaches the file made");
    named_by_program_.insert(made->host);
    if (as_dos_name(name)) {
        made_.insert(made->host);
    } else {
        history_ = true;
    }
    return *made;
}

// A rename by DOS name moves the file that carries it and no other; to a
// derived name of the same input, it keeps the input's host stem.
bool Run::rename(const std::string& from, const std::string& to, bool derived) {
    log_.push_back("rename " + fuzz::shown(from) + " " + fuzz::shown(to));
    const Disk before = disk_now();
    const std::optional<std::string> target = carrier(to);
    const dos::Result r = dos::rename_file(from.c_str(), to.c_str());
    if (!r.ok) {
        check_unchanged(before, "a failed rename changes no file");
        return false;
    }
    expect(!target || !file_at(before, *target), "a rename never goes over an existing file",
           [&] { return fuzz::shown(target ? *target : "") + "\n" + context(); });
    const std::optional<std::string> source = owner(from);
    const File* moved = source ? file_at(before, *source) : nullptr;
    expect(moved != nullptr, "a rename moves the file that carried the name",
           [&] { return "carried by " + (source ? fuzz::shown(*source) : std::string("nothing")) + "\n" + context(); });
    const Disk after = disk_now();
    const File* now = file_with(after, moved->content);
    expect(after.size() == before.size() && now != nullptr, "a rename keeps the file and its bytes",
           [&] { return context(); });
    for (const File& f : before) {
        if (f.content == moved->content) continue;
        const File* still = file_with(after, f.content);
        expect(still != nullptr && still->host == f.host, "a rename changes no other file",
               [&] { return "before:\n" + shown(before) + context(); });
    }
    if (derived) {
        expect(
            same_host(stem_of(now->host), stem_of(moved->host)) && same_dos(extension_of(now->host), extension_of(to)),
            "a derived name is spelled from its input's host stem",
            [&] { return fuzz::shown(now->host) + " for " + fuzz::shown(to) + "\n" + context(); });
    }
    check_reaches(to, now->host, "the new name reaches the renamed file");
    named_by_program_.insert(now->host);
    made_.erase(moved->host);
    if (as_dos_name(to)) {
        made_.insert(now->host);
    } else {
        history_ = true;
    }
    return true;
}

// A delete by DOS name removes the file that carries it and no other; it
// fails only where no file does.
bool Run::remove(const std::string& component) {
    log_.push_back("delete " + fuzz::shown(component));
    const Disk before = disk_now();
    const dos::Result r = dos::delete_file(component.c_str());
    if (!r.ok) {
        check_unchanged(before, "a failed delete changes no file");
        const std::optional<std::string> host = carrier(component);
        expect(!host || !file_at(before, *host), "a delete fails only where no file carries the name",
               [&] { return "carried by " + (host ? fuzz::shown(*host) : std::string("nothing")) + "\n" + context(); });
        return false;
    }
    const std::optional<std::string> host = owner(component);
    const File* file = host ? file_at(before, *host) : nullptr;
    expect(file != nullptr, "a delete removes the file that carried the name",
           [&] { return "carried by " + (host ? fuzz::shown(*host) : std::string("nothing")) + "\n" + context(); });
    const Disk after = disk_now();
    expect(after.size() + 1 == before.size() && file_with(after, file->content) == nullptr,
           "a delete removes one file, the one that carried the name",
           [&] { return "before:\n" + shown(before) + context(); });
    made_.erase(file->host);
    return true;
}

// The steps of an in-place rewrite, as the converter takes them: the input
// keeps its host name with the new bytes, its old bytes go to its backup,
// and nothing changes but files of the input's own host stem.
void Run::rewrite(const std::string& input) {
    const std::string ext = extension_of(input);
    if (!as_dos_name(input) || same_dos(ext, "BAK") || same_dos(ext, "TMP")) return;
    const std::string bak = derived(input, "bak"), tmp = derived(input, "tmp");
    if (!dos::derived_name_is_own(input.c_str(), bak.c_str()) ||
        !dos::derived_name_is_own(input.c_str(), tmp.c_str())) {
        return;
    }
    const std::optional<std::string> host = carrier(input);
    const Disk before = disk_now();
    const File* original = host ? file_at(before, *host) : nullptr;
    if (original == nullptr) return;
    const File input_file = *original;
    log_.push_back("rewrite " + fuzz::shown(input) + " {");
    (void)remove(tmp);
    const std::optional<File> made = create_derived(input, "tmp");
    const bool done = made && ((void)remove(bak), rename(input, bak, true)) && rename(tmp, input, false);
    log_.push_back("}");
    const Disk after = disk_now();
    for (const File& f : before) {
        const File* still = file_with(after, f.content);
        if (still != nullptr && still->host == f.host) continue;
        expect(same_host(stem_of(f.host), stem_of(input_file.host)),
               "a rewrite changes only files of its input's host stem",
               [&] { return fuzz::shown(f.host) + "\n" + context(); });
    }
    if (!done) return;
    // By its DOS name the input keeps its very host name; a long name given
    // in another case, where the host ignores case, names the file anew.
    const File* rewritten = file_with(after, made->content);
    const bool kept = rewritten != nullptr && (as_dos_name(input) ? rewritten->host == input_file.host
                                                                  : same_host(rewritten->host, input_file.host));
    expect(kept, "a rewritten input keeps its host name",
           [&] { return fuzz::shown(input_file.host) + "\n" + context(); });
    const File* backup = file_with(after, input_file.content);
    expect(backup != nullptr && same_host(stem_of(backup->host), stem_of(input_file.host)) &&
               same_dos(extension_of(backup->host), "bak"),
           "the old bytes are in the input's own backup", [&] { return context(); });
}

// ---- other programs

void Run::appear(const std::string& host) {
    if (mem::exists(host)) return;
    log_.push_back("another program makes " + fuzz::shown(host));
    history_ = history_ || table().listings() != 0;
    mem::add_file(host, next_content());
}

void Run::vanish(uint8_t pick) {
    const Disk disk = disk_now();
    if (disk.empty()) return;
    const std::string host = disk[pick % disk.size()].host;
    log_.push_back("another program removes " + fuzz::shown(host));
    history_ = history_ || table().listings() != 0;
    mem::remove_file(host);
}

void Run::move(uint8_t pick, const std::string& to) {
    const Disk disk = disk_now();
    if (disk.empty()) return;
    const std::string host = disk[pick % disk.size()].host;
    if (host == to || (mem::exists(to) && !same_host(host, to)))
        return;  // a change of case only, where the host ignores case
    log_.push_back("another program renames " + fuzz::shown(host) + " " + fuzz::shown(to));
    history_ = history_ || table().listings() != 0;
    mem::rename_file(host, to);
}

const char* const derived_extensions[] = {"bak", "tmp", "BAK", "Tmp"};

void Run::step(fuzz::Input& in) {
    switch (in.byte() % 10) {
        case 0: search(in.byte()); break;
        case 1: open(component(in)); break;
        case 2: {
            const std::string input = component(in);
            (void)create_derived(input, derived_extensions[in.byte() % std::size(derived_extensions)]);
            break;
        }
        case 3: {
            const std::string from = component(in);
            const uint8_t how = in.byte();
            if (how & 1) {
                const std::string to = derived(from, derived_extensions[(how >> 1) % std::size(derived_extensions)]);
                if (as_dos_name(from) && dos::derived_name_is_own(from.c_str(), to.c_str()) && rename(from, to, true)) {
                    history_ = true;
                }
            } else if (rename(from, component(in), false)) {
                history_ = true;
            }
            break;
        }
        case 4: history_ = remove(component(in)) || history_; break;
        case 5: rewrite(component(in)); break;
        case 6:
        case 7: {
            const uint8_t a = in.byte();
            appear(host_name(a, in.byte()));
            break;
        }
        case 8: vanish(in.byte()); break;
        default: {
            const uint8_t pick = in.byte(), a = in.byte();
            move(pick, host_name(a, in.byte()));
            break;
        }
    }
    check_table();
}

// What a listing in this run names each file: host name -> DOS name.
std::map<std::string, std::string> Run::names_listed() {
    uint16_t error = 0;
    expect(table().relist("", error), "the directory lists");
    std::map<std::string, std::string> names;
    layer::Table& t = table();
    for (uint32_t e = 0; e < t.size(); ++e) {
        if (t.present(e)) names[text(t[e].host_name())] = text(t[e].dos_name());
    }
    return names;
}

std::string shown(const std::map<std::string, std::string>& names) {
    std::string out;
    for (const auto& [host, dos] : names) out += "  " + fuzz::shown(host) + " " + fuzz::shown(dos) + "\n";
    return out;
}

void Run::finish() {
    search(0);
    const std::map<std::string, std::string> first = names_listed();
    layer::forget_run();
    const std::map<std::string, std::string> second = names_listed();
    for (const std::string& host : made_) {
        if (history_) break;
        const auto was = first.find(host);
        if (was == first.end()) continue;
        const auto now = second.find(host);
        expect(now != second.end() && now->second == was->second,
               "a new run names every file the program made as the run that made it", [&] {
                   return fuzz::shown(host) + " was " + fuzz::shown(was->second) + "\nfirst run:\n" + shown(first) +
                          "second run:\n" + shown(second) + context();
               });
    }
    layer::forget_run();
    expect(names_listed() == second, "fresh runs over one directory give the same names", [&] { return context(); });

    const Disk disk = disk_now();
    mem::reset();
    mem::set_host(ignore_case_, !ignore_case_, notices_);
    for (auto f = disk.rbegin(); f != disk.rend(); ++f) mem::add_file(f->host, f->content);
    expect(names_listed() == second, "the names do not depend on the order the host lists the files",
           [&] { return "first order:\n" + shown(second) + "other order:\n" + shown(names_listed()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t host = in.byte();
    Run run((host & 1) != 0, (host & 2) != 0);
    const unsigned names = in.byte() % 24;
    for (unsigned i = 0; i < names; ++i) {
        const uint8_t a = in.byte();
        run.add_initial(host_name(a, in.byte()));
    }
    for (unsigned steps = 0; steps < 48 && !in.empty(); ++steps) run.step(in);
    run.finish();
    return 0;
}
