// The in-memory host's disk and streams, and the layer's primitives over
// them. It keeps the rules the programs and the layer depend on: codes 2, 3,
// 5 and 0x12, rename never replacing a file, read-only files that cannot be
// changed, locks that other handles respect.
#include "memory.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "../../sjis.h"
#include "../layer/host.h"
#include "../layer/files.h"
#include "../layer/layer.h"
#include "machine.h"

namespace dos::memory {

// reset rebuilds this object in place, so its address never changes, though references to its
// members' old contents do not outlive a reset.
Machine machine;

namespace {

bool same_path(const std::string& a, const std::string& b) {
    return machine.ignore_case ? same_dos_name(a.data(), a.size(), b.data(), b.size()) : a == b;
}

}  // namespace

// A host path in the disk's own form: components between "/", no "." or
// "..", no leading separator ("\" counts as one, never inside a double-byte
// character).
std::string canonical(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    auto end_part = [&] {
        if (part == "..") {
            // A ".." with nothing before it is dropped, so "..\A.C" gives "A.C" and "SUB\..\A.C"
            // also gives "A.C".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<uint8_t>(path[i]);
        // A lead byte takes the next byte with it unseen. The pair 0x83 0x5C thus stays inside one
        // name, although 0x5C alone is a backslash. A lead byte at the very end has no partner and
        // is kept as a plain byte.
        if (is_sjis_lead(b) && i + 1 < path.size()) {
            part += path[i];
            part += path[++i];
        } else if (b == '/' || b == '\\') {
            end_part();
        } else {
            part += path[i];
        }
    }
    // The last component has no separator behind it, so it is closed here. After a trailing
    // separator `part` is empty and nothing is added.
    end_part();
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string parent_of(const std::string& canonical_path) {
    // A plain byte search is enough on a canonical path: "/" is 0x2F, below every second byte of a
    // double-byte character. A name without a slash lies in the root, whose path is "".
    const size_t slash = canonical_path.rfind('/');
    return slash == std::string::npos ? std::string() : canonical_path.substr(0, slash);
}

std::string leaf_of(const std::string& canonical_path) {
    const size_t slash = canonical_path.rfind('/');
    return slash == std::string::npos ? canonical_path : canonical_path.substr(slash + 1);
}

// Gives a pointer into the disk vector, or nullptr when no node has the path. Making or erasing a
// node can move the others, so look the node up again after either. The empty path is the root,
// which the loop would never find.
Node* node_at(const std::string& canonical_path) {
    if (canonical_path.empty()) return &machine.root;
    for (Node& n : machine.disk) {
        if (same_path(n.path, canonical_path)) return &n;
    }
    return nullptr;
}

bool directory_exists(const std::string& canonical_path) {
    const Node* n = node_at(canonical_path);
    return n != nullptr && n->directory;
}

// Files the change under the directory that holds the name, with the bare leaf as its name.
// Changes pile up in order until list_directory or report_changes empties that directory's list.
void note_change(const std::string& canonical_path, bool present) {
    machine.changes[parent_of(canonical_path)].push_back({leaf_of(canonical_path), present});
}

Node& make_node(const std::string& canonical_path, bool directory, uint8_t attributes) {
    const std::string parent = parent_of(canonical_path);
    // Missing directories on the way are made first, by recursion. On an empty disk "A/B/C.C"
    // makes "A", then "A/B", then the file, and each of them is noted as a change. The returned
    // reference holds only until the disk vector next changes.
    if (!parent.empty() && node_at(parent) == nullptr) (void)make_node(parent, true, 0);
    machine.disk.push_back({canonical_path, directory, attributes, std::make_shared<std::string>(), ++machine.last_id, ""});
    note_change(canonical_path, true);
    return machine.disk.back();
}

void erase_node(const std::string& canonical_path) {
    for (auto it = machine.disk.begin(); it != machine.disk.end(); ++it) {
        if (!same_path(it->path, canonical_path)) continue;
        // The change is noted before the erase because `it->path` is gone afterwards. The node's
        // own spelling is passed on, which may differ in case from the one asked for.
        note_change(it->path, false);
        machine.disk.erase(it);
        return;
    }
}

void reset() {
    layer::forget_run();
    // Destroying and rebuilding in place puts each member back to its initializer in machine.h,
    // including the counters, the planned faults and the host settings. Hence set_host and the
    // fault calls belong after reset, not before it.
    machine.~Machine();
    new (&machine) Machine();
    layer::tail_as_is({}, false);
}

void set_host(bool ignore_case, bool dot_names_hidden, bool gives_notices) {
    machine.ignore_case = ignore_case;
    machine.dot_names_hidden = dot_names_hidden;
    machine.gives_notices = gives_notices;
}

namespace {

// Hands the layer whichever form was set last, words or raw tail. The word pointers refer to
// strings in `machine.words`, while the array holding them lives only for this call.
void give_tail() {
    if (machine.words_given) {
        std::vector<const char*> words;
        for (const std::string& w : machine.words) words.push_back(w.c_str());
        layer::tail_from_words(static_cast<int>(words.size()), words.data());
    } else {
        layer::tail_as_is({machine.tail.data(), static_cast<uint32_t>(machine.tail.size())}, false);
    }
}

}  // namespace

void set_command_tail(const std::string& tail) {
    machine.words_given = false;
    machine.tail = tail;
    give_tail();
}

void set_command_words(const std::vector<std::string>& words) {
    // The words are only stored here and reach the layer when run calls give_tail.
    // set_command_tail, by contrast, hands its tail over at once, and run then does so again.
    machine.words_given = true;
    machine.words = words;
}

void set_stdin(const std::string& bytes) {
    machine.input = bytes;
    machine.input_position = 0;
}

void set_read_chunk(size_t bytes) { machine.read_chunk = bytes; }

void add_file(const std::string& path, const std::string& bytes, uint8_t attributes) {
    const std::string p = canonical(path);
    // An existing node keeps its id, its place in the order and its spelling. Its bytes are
    // replaced inside the shared string, so handles already open on it see the new text. No change
    // is noted, since the set of names is the same.
    if (Node* n = node_at(p)) {
        *n->bytes = bytes;
        n->attributes = attributes;
        return;
    }
    *make_node(p, false, attributes).bytes = bytes;
}

void add_directory(const std::string& path, uint8_t attributes) {
    (void)make_node(canonical(path), true, static_cast<uint8_t>(attributes & ~attr_directory));
}

void remove_file(const std::string& path) { erase_node(canonical(path)); }

// The node keeps its id, bytes and alias, so a lock recorded by id goes along. Tables see the
// rename as one name vanishing and another appearing. A missing source is ignored.
void rename_file(const std::string& from, const std::string& to) {
    Node* n = node_at(canonical(from));
    if (n == nullptr) return;
    note_change(n->path, false);
    n->path = canonical(to);
    note_change(n->path, true);
}

void set_system_alias(const std::string& path, const std::string& alias) {
    if (Node* n = node_at(canonical(path))) n->system_alias = alias;
}

bool exists(const std::string& path) { return node_at(canonical(path)) != nullptr; }

void hold_lock(const std::string& path) {
    if (Node* n = node_at(canonical(path))) machine.held_elsewhere.push_back(n->id);
}

std::string contents(const std::string& path) {
    (void)layer::flush_output();
    // Output the layer still holds is flushed before the lookup, so the bytes include what the
    // program has written. A missing path and a directory both give an empty string, the same as
    // an empty file; use exists to tell them apart.
    const Node* n = node_at(canonical(path));
    return n != nullptr && !n->directory ? *n->bytes : std::string();
}

std::vector<std::string> file_names() {
    std::vector<std::string> names;
    for (const Node& n : machine.disk) {
        if (n.directory) continue;
        std::string name = n.path;
        for (size_t i = 0; i < name.size(); ++i) {
            // The byte behind a lead byte is stepped over, so only real separators are turned into
            // backslashes.
            if (is_sjis_lead(static_cast<uint8_t>(name[i]))) ++i; else if (name[i] == '/') name[i] = '\\';
        }
        if (machine.ignore_case) upper_case_name(name.data(), name.data(), name.size());
        names.push_back(name);
    }
    return names;
}

const std::string& standard_output() {
    (void)layer::flush_output();
    // This is a reference to the live string, so it also shows later writes.
    return machine.output;
}

const std::string& standard_error() {
    (void)layer::flush_output();
    return machine.error;
}

// One index holds one fault: a later fail_call or short_write_at for the same index replaces the
// earlier one.
void fail_call(unsigned index, uint16_t code) { machine.faults_by_index[index] = {false, code}; }
void short_write_at(unsigned index) { machine.faults_by_index[index] = {true, 0}; }
void fail_nth(Call call, unsigned nth, uint16_t code) { machine.faults_by_kind[{call, nth}] = code; }
unsigned calls_made() { return machine.calls; }
const std::vector<std::string>& call_log() { return machine.log; }

unsigned open_handles() {
    unsigned n = 0;
    for (const auto& [file, open] : machine.files) n += file > 2 ? 1 : 0;
    return n;
}

// A new run starts with the layer's state forgotten and the tail given afresh, in that order. The
// disk, counters and planned faults carry over from one run to the next, so a second run sees the
// files the first one left.
int run(void (*entry)()) {
    layer::forget_run();
    give_tail();
    std::jmp_buf exit_point;
    machine.exit_point = &exit_point;
    // setjmp gives 0 on the first pass, which runs the entry. When exit_process jumps back it
    // gives 1, the branch is skipped and the code stored there is returned. An entry that simply
    // returns leaves -1.
    if (setjmp(exit_point) == 0) {
        entry();
        machine.exit_code = -1;
    }
    // The jump buffer is a local of this function, so the pointer must be cleared before it goes
    // away. A later exit_process then aborts instead of jumping into a dead frame.
    machine.exit_point = nullptr;
    return machine.exit_code;
}

}  // namespace dos::memory

// ---- the primitives

namespace dos::host {

using namespace memory;

namespace {

OpenFile* open_file_of(File file) {
    const auto it = machine.files.find(file);
    return it == machine.files.end() ? nullptr : &it->second;
}

void fill_status(const Node& n, Status& status) {
    // Zeroing first gives a defined value to every field the disk has nothing to say about.
    memset(&status, 0, sizeof status);
    status.kind = n.directory ? Kind::directory : Kind::file;
    status.attribute = n.attributes;
    status.size = static_cast<uint32_t>(n.bytes->size());
    status.identity.file[0] = n.id;
    status.identity.volume_known = true;
}

// Handle numbers rise from 10 and are not reused after a close, so a stale handle is not mistaken
// for a newer file. Each handle starts at position 0 with no lock.
File new_file(Node& n, bool writable) {
    const File file = machine.next_file++;
    machine.files[file] = {n.bytes, n.id, 0, writable, false};
    return file;
}

// The reason a path cannot be used for a new file, or 0.
uint16_t new_path_problem(const std::string& p) {
    if (p.empty()) return err_path_not_found;
    return directory_exists(parent_of(p)) ? 0 : err_path_not_found;
}

}  // namespace

void* take_memory(size_t bytes) { return calloc(1, bytes); }
void give_back_memory(void* block, size_t) { free(block); }

const Naming& naming() {
    static Naming current;
    // The object is refreshed on every call, so a reference obtained earlier shows the settings of
    // the latest call.
    current = {machine.ignore_case, machine.dot_names_hidden, false, '/'};
    return current;
}

// Copies the bytes as they are. A name that does not fit gives 0 with nothing written, and an
// empty name gives 0 as well.
uint32_t naming_bytes(Bytes name, char* out, uint32_t capacity) {
    if (name.size > capacity) return 0;
    if (name.size != 0) memcpy(out, name.data, name.size);
    return name.size;
}

uint32_t host_spelling(Bytes dos_bytes, char* out, uint32_t capacity) { return naming_bytes(dos_bytes, out, capacity); }

bool status_of(const char* path, Status& status) {
    const Node* n = node_at(canonical(path));
    if (n == nullptr) return false;
    fill_status(*n, status);
    return true;
}

bool status_of_file(File file, Status& status) {
    if (file <= 2) return false;  // the standard streams are no files on the disk
    const OpenFile* f = open_file_of(file);
    if (f == nullptr) return false;
    // The search goes by id, not by name, so a file renamed while open is still found with its
    // current attributes and size.
    for (const Node& n : machine.disk) {
        if (n.id == f->id) {
            fill_status(n, status);
            return true;
        }
    }
    // A file removed while open keeps its bytes and its identity.
    memset(&status, 0, sizeof status);
    status.kind = Kind::file;
    status.identity.file[0] = f->id;
    status.identity.volume_known = true;
    return true;
}

bool directory_identity(const char* host_dir, Identity& identity) {
    const Node* n = node_at(canonical(host_dir));
    if (n == nullptr || !n->directory) return false;
    memset(&identity, 0, sizeof identity);
    identity.file[0] = n->id;
    identity.volume_known = true;
    return true;
}

Result list_directory(uint32_t, const char* host_dir, Lister take, void* context) {
    const std::string dir = canonical(host_dir);
    if (!directory_exists(dir)) return Result::failure(err_path_not_found);
    // The listing that follows already covers these changes, so they are dropped; otherwise
    // report_changes would tell them a second time.
    machine.changes[dir].clear();
    // The loop uses an index and reads the size anew each time because the lister may change the
    // disk, which would invalidate an iterator. Only direct children pass the test: for "SUB",
    // "SUB/A.C" is given but "SUB/X/B.C" is not.
    for (size_t i = 0; i < machine.disk.size(); ++i) {
        const Node n = machine.disk[i];  // a copy: the lister may look at the disk
        if (!same_path(parent_of(n.path), dir)) continue;
        const std::string name = leaf_of(n.path);
        Listed entry{};
        // The entry only points into `name` and the copied node, which live until the end of this
        // pass. A lister that wants the text later must copy it.
        entry.name = {name.data(), static_cast<uint32_t>(name.size())};
        entry.system_alias = {n.system_alias.data(), static_cast<uint32_t>(n.system_alias.size())};
        entry.kind = n.directory ? Kind::directory : Kind::file;
        entry.attribute = n.attributes;
        take(context, entry);
    }
    return Result::success(0);
}

bool report_changes(uint32_t, const char* host_dir, Bytes, const Changes& changes) {
    if (!machine.gives_notices) return false;
    auto& pending = machine.changes[canonical(host_dir)];
    // The pending changes are copied and cleared before any callback runs, so a change noted
    // during a callback waits for the next report instead of disturbing this loop.
    const auto taken = pending;
    pending.clear();
    for (const Change& c : taken) {
        const Bytes name{c.name.data(), static_cast<uint32_t>(c.name.size())};
        if (!c.present) {
            changes.vanished(changes.context, name);
            continue;
        }
        // The name is appended directly, so `host_dir` must be empty or end in a separator. The
        // disk is asked again because the entry may have gone since: a file added and then removed
        // skips its appearance here and reports only its vanishing.
        const Node* n = node_at(canonical(std::string(host_dir) + c.name));
        if (n == nullptr) continue;  // gone again since
        Listed entry{};
        entry.name = name;
        entry.system_alias = {n->system_alias.data(), static_cast<uint32_t>(n->system_alias.size())};
        entry.kind = n->directory ? Kind::directory : Kind::file;
        entry.attribute = n->attributes;
        changes.appeared(changes.context, entry);
    }
    return true;
}

void forget_directories() {}

Result open_existing(const char* path, bool, File& file) {
    Node* n = node_at(canonical(path));
    if (n == nullptr) return Result::failure(err_file_not_found);
    // The handle is not writable, and read_file accepts only such handles. A handle from
    // create_file is the reverse: it can be written but not read.
    file = new_file(*n, false);
    return Result::success(0);
}

Result create_file(const char* path, File& file) {
    const std::string p = canonical(path);
    if (uint16_t problem = new_path_problem(p)) return Result::failure(problem);
    Node* n = node_at(p);
    // An existing file is emptied in place and keeps its id, attributes and the case of its name.
    // Otherwise a node is made, whose parent is known to exist, so make_node adds no directories
    // here.
    if (n != nullptr) {
        if (n->directory || (n->attributes & memory::attr_read_only)) return Result::failure(err_access_denied);
        n->bytes->clear();
    } else {
        n = &make_node(p, false, 0);
    }
    file = new_file(*n, true);
    return Result::success(0);
}

Result create_new_file(const char* path, File& file) {
    const std::string p = canonical(path);
    // The check comes before create_file, which would empty a file that is already there.
    if (node_at(p) != nullptr) return Result::failure(err_file_exists);
    return create_file(path, file);
}

Result close_file(File file) {
    // Closing a standard stream succeeds and changes nothing. Any other handle can be closed once;
    // a second close finds no entry and fails. Removing the entry also ends the handle's lock.
    if (file <= 2) return Result::success(0);
    return machine.files.erase(file) != 0 ? Result::success(0) : Result::failure(err_invalid_handle);
}

Result read_file(File file, void* buffer, uint32_t capacity, uint32_t& got) {
    const std::string* source = nullptr;
    size_t* position = nullptr;
    if (file == 0) {
        source = &machine.input;
        position = &machine.input_position;
    } else {
        OpenFile* f = open_file_of(file);
        if (f == nullptr || f->writable) return Result::failure(err_access_denied);
        source = f->bytes.get();
        position = &f->position;
    }
    size_t n = source->size() - *position;
    // The smallest of what is left, the capacity and the read chunk wins: with 10 bytes left,
    // capacity 8 and chunk 3, the read gives 3. At the end of the input it gives 0 bytes and still
    // succeeds.
    if (n > capacity) n = capacity;
    if (machine.read_chunk != 0 && n > machine.read_chunk) n = machine.read_chunk;
    memcpy(buffer, source->data() + *position, n);
    *position += n;
    got = static_cast<uint32_t>(n);
    return Result::success(0);
}

Sent write_file(File file, const uint8_t* bytes, size_t count, uint16_t& error) {
    const char* b = reinterpret_cast<const char*>(bytes);
    if (file == 1) {
        machine.output.append(b, count);
    } else if (file == 2) {
        machine.error.append(b, count);
    } else {
        OpenFile* f = open_file_of(file);
        if (f == nullptr || !f->writable) {
            error = err_access_denied;
            return Sent::failed;
        }
        // This overwrites what lies at the position and grows the file where the old text ends.
        // With "ABC" and position 2, writing "XY" replaces the "C" and leaves "ABXY".
        f->bytes->replace(f->position, count, b, count);
        f->position += count;
    }
    return Sent::all;
}

Result remove(const char* path) {
    const std::string p = canonical(path);
    const Node* n = node_at(p);
    if (n == nullptr) return Result::failure(err_file_not_found);
    // Directories and read-only files are refused. An open handle does not prevent removal, as it
    // has its own share of the bytes.
    if (n->directory || (n->attributes & memory::attr_read_only)) return Result::failure(err_access_denied);
    erase_node(p);
    return Result::success(0);
}

Result rename_new(const char* from, const char* to) {
    const std::string f = canonical(from), t = canonical(to);
    Node* n = node_at(f);
    if (n == nullptr) return Result::failure(err_file_not_found);
    // The order of the checks decides the code: a missing source gives 2 even when the target's
    // directory is missing too, and that gives 3 before an occupied target gives 5.
    if (uint16_t problem = new_path_problem(t)) return Result::failure(problem);
    if (node_at(t) != nullptr) return Result::failure(err_access_denied);
    note_change(n->path, false);
    // The old path is kept because the children below still carry it once the node itself has been
    // renamed.
    const std::string old = n->path;
    n->path = t;
    note_change(t, true);
    if (n->directory) {
        for (Node& child : machine.disk) {
            // The slash belongs to the comparison, so renaming "SUB" to "NEW" turns "SUB/A.C" into
            // "NEW/A.C" but leaves "SUBX/A.C" alone. The size test keeps `substr` to paths longer
            // than the old one.
            if (child.path.size() > old.size() && same_path(child.path.substr(0, old.size() + 1), old + "/")) {
                child.path = t + child.path.substr(old.size());
            }
        }
    }
    return Result::success(0);
}

Result lock(File file) {
    OpenFile* f = open_file_of(file);
    if (f == nullptr) return Result::failure(err_invalid_handle);
    // Locks are compared by file id, so they hold under any spelling and after a rename. A lock
    // held by another program is checked first, then those of the other handles here. A handle
    // that already has the lock may take it again.
    for (uint64_t held : machine.held_elsewhere) {
        if (held == f->id) return Result::failure(err_lock_violation);
    }
    for (const auto& [other, open] : machine.files) {
        if (other != file && open.locked && open.id == f->id) return Result::failure(err_lock_violation);
    }
    f->locked = true;
    return Result::success(0);
}

Result sync_file(File) { return Result::success(0); }
Result sync_directory(const char*) { return Result::success(0); }

// The disk has no access rights.
Result copy_access_rights(const char*, File) { return Result::success(0); }

File standard_file(Handle handle) { return handle; }

HostFile output_target(File file) {
    // Standard streams and unknown handles count as devices. For a file on the disk the node's id
    // is passed on, so two handles on one file give the same value.
    if (file <= 2) return {HostFile::device, 0, 0, 0};
    const OpenFile* f = open_file_of(file);
    return f == nullptr ? HostFile{HostFile::device, 0, 0, 0} : HostFile{HostFile::disk_file, SIZE_MAX, 1, f->id};
}

bool shows_utf8(File) { return false; }

size_t utf8_from_cp932(const uint8_t*, size_t, char*, size_t, size_t& written) {
    written = 0;
    return 0;
}

void exit_process(uint8_t code) {
    // The code is stored before the jump because run reads it right after landing. Control never
    // comes back to the caller; outside run there is nowhere to land, so the process aborts.
    machine.exit_code = code;
    if (machine.exit_point != nullptr) std::longjmp(*machine.exit_point, 1);
    std::abort();
}

}  // namespace dos::host
