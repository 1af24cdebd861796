#include "files.h"

#include <cstring>

#include "../lib/filenames.h"
#include "../lib/lineio.h"
#include "../lib/sjis.h"
#include "convert.h"
#include "settings.h"

namespace {

constexpr uint16_t derived_name_size = 290;
char bak_name[derived_name_size];
char tmp_name[derived_name_size];

// Which FileList names were rewritten in this run, by their place in the
// list: a later input must not replace the backups they made.
constexpr uint16_t max_names = 10240 / 2;
uint8_t rewritten[max_names / 8];

void write_message(const Message& message) {
    (void)write_bytes(dos::stdout_handle, message.text, message.length);
}

// "'", the name, then the message.
void report(const char* name, const Message& message) {
    write_message(msg::quote);
    (void)write_string(dos::stdout_handle, name);
    write_message(message);
}

uint16_t length_of(const char* text) {
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

bool same_name(const char* a, const char* b) { return same_dos_name(a, length_of(a), b, length_of(b)); }

void copy_name(char* to, const char* from) {
    uint16_t n = length_of(from);
    if (n > derived_name_size - 5) n = derived_name_size - 5;
    memcpy(to, from, n);
    to[n] = 0;
}

// The last path component: what follows the last "\", "/" or ":" that is not
// the second byte of a double-byte character.
char* last_component(char* name) {
    char* component = name;
    for (char* p = name; *p; ++p) {
        uint8_t b = static_cast<uint8_t>(*p);
        if (is_sjis_lead(b) && p[1] != 0) {
            ++p;
        } else if (b == '\\' || b == '/' || b == ':') {
            component = p + 1;
        }
    }
    return component;
}

// Where the extension's "." stands in the last component, or the name's end.
// A leading "." or ".." is never taken for an extension.
char* extension_start(char* name) {
    char* p = last_component(name);
    if (*p == '.') ++p;
    if (*p == '.') ++p;
    while (*p && *p != '.') ++p;
    return p;
}

// An input named like its own backup or temporary file would be truncated
// or deleted by its own rewrite.
bool has_derived_extension(const char* name) {
    char copy[derived_name_size];
    copy_name(copy, name);
    char* dot = extension_start(copy);
    return *dot == '.' && (same_name(dot + 1, "BAK") || same_name(dot + 1, "TMP"));
}

// The place of the name in the FileList, whose names stand back to back.
uint16_t index_in_list(const char* name) {
    uint16_t index = 0;
    for (const char* p = file_list.storage; p != nullptr && p < name && *p; p += length_of(p) + 1) ++index;
    return index;
}

bool was_rewritten(uint16_t index) { return index < max_names && (rewritten[index / 8] >> (index % 8)) & 1; }

void mark_rewritten(uint16_t index) {
    if (index < max_names) rewritten[index / 8] |= static_cast<uint8_t>(1 << (index % 8));
}

// Whether an input before this one in the run already made this backup. The
// same file may be named in two spellings («C» and «.\C»), so an earlier
// backup that is the same file counts too; one file has one name in its
// directory, so only backups of the same last component are asked about.
bool backup_made_earlier(const char* name, const char* backup) {
    uint16_t index = 0;
    char other[derived_name_size];
    char wanted[derived_name_size];
    copy_name(wanted, backup);
    const char* wanted_last = last_component(wanted);
    for (const char* p = file_list.storage; p < name && *p; p += length_of(p) + 1, ++index) {
        if (!was_rewritten(index)) continue;
        copy_name(other, p);
        set_extension(other, "bak");
        if (same_name(other, backup)) return true;
        if (same_name(last_component(other), wanted_last) && dos::same_file(other, backup)) return true;
    }
    return false;
}

// The rewritten name whose directory has not been committed yet: the
// renames of a directory's rewrites reach the disk together, once the run
// has done that directory (its next rewrite elsewhere, or its end).
char uncommitted[derived_name_size];

bool same_directory(const char* a, const char* b) {
    char x[derived_name_size], y[derived_name_size];
    copy_name(x, a);
    copy_name(y, b);
    *last_component(x) = 0;
    *last_component(y) = 0;
    return same_name(x, y);
}

// The rewrite of one input stops here, before its old backup or the input
// itself moves: another program put a new file at its name meanwhile (an
// editor saved it), which stays as it is.
void refuse_replaced(const char* name, dos::Handle lock) {
    (void)dos::delete_file(tmp_name);
    (void)dos::close_file(lock);
    report(name, msg::input_replaced);
    note_failure();
}

// The input with the lock that keeps other rewrites off it; held by another
// run, or not to be opened at all, it gets the open message.
dos::Handle lock_or_fail(const char* path) {
    dos::Result r = dos::open_locked(path);
    if (!r.ok) fail_file(path, msg::cannot_open, 1);
    return r.value;
}

// The converted text did not all reach the temporary file: it must not take
// the input's place. The input and its old backup stay as they are.
[[noreturn]] void fail_incomplete(dos::Handle output) {
    (void)dos::close_file(output);
    (void)dos::delete_file(tmp_name);
    report(tmp_name, msg::incomplete_output);
    end_run(1);
}

}  // namespace

// Every file failure ends the run with code 1: the user asked for something
// that was not done.
void fail_file(const char* name, const Message& message, uint16_t code) {
    report(name, message);
    end_run(code);
}

bool commit_rewrites() {
    if (uncommitted[0] == 0) return true;
    const bool committed = dos::commit_directory(uncommitted).ok;
    if (!committed) report(uncommitted, msg::incomplete_output);
    uncommitted[0] = 0;
    return committed;
}

void end_run(uint16_t code) {
    const bool committed = commit_rewrites();
    dos::terminate(!committed && code == 0 ? 1 : code);
}

dos::Handle open_or_fail(const char* path) {
    dos::Result r = dos::open_file(path, 0);
    if (!r.ok) fail_file(path, msg::cannot_open, 1);
    return r.value;
}

dos::Handle create_or_fail(const char* path) {
    dos::Result r = dos::create_file(path, dos::attr_normal);
    if (!r.ok) fail_file(path, msg::cannot_open, 1);
    return r.value;
}

void delete_or_fail(const char* path) {
    dos::Result r = dos::delete_file(path);
    if (!r.ok && r.value == dos::err_access_denied) fail_file(path, msg::cannot_delete, 1);
}

void rename_or_fail(const char* old_name, const char* new_name) {
    dos::Result r = dos::rename_file(old_name, new_name);
    if (r.ok) return;
    write_message(msg::quote);
    (void)write_string(dos::stdout_handle, old_name);
    write_message(msg::rename_to);
    (void)write_string(dos::stdout_handle, new_name);
    write_message(msg::cannot_rename);
    end_run(1);
}

void fail_not_found(const char* argument) { fail_file(argument, msg::not_found, 1); }

void show_progress(const char* name) {
    char line[derived_name_size + 4];
    uint16_t n = length_of(name);
    if (n > derived_name_size) n = derived_name_size;
    line[0] = '[';
    memcpy(line + 1, name, n);
    memcpy(line + 1 + n, "]\r\n", 3);
    (void)write_bytes(dos::stdout_handle, line, n + 4);
}

void set_extension(char* name, const char* extension) {
    char* cut = extension_start(name);
    *cut = 0;
    if (extension == nullptr) return;
    *cut++ = '.';
    uint16_t n = length_of(extension);
    memcpy(cut, extension, n + 1);
}

void rewrite_in_place(const char* name) {
    if (settings.verbose) show_progress(name);
    copy_name(bak_name, name);
    set_extension(bak_name, "bak");
    copy_name(tmp_name, name);
    set_extension(tmp_name, "tmp");

    // Inputs refused before anything on disk changes; the others go on.
    if (has_derived_extension(name)) {
        report(name, msg::derived_name_input);
        note_failure();
        return;
    }
    if (backup_made_earlier(name, bak_name)) {
        report(bak_name, msg::backup_taken);
        note_failure();
        return;
    }
    // Where names alike but for case or character set share a backup or a
    // temporary name, only the input that owns it is rewritten.
    if (!dos::derived_name_is_own(name, bak_name) || !dos::derived_name_is_own(name, tmp_name)) {
        report(name, msg::derived_name_elsewhere);
        note_failure();
        return;
    }

    // The rewrites of the directory before are done.
    if (uncommitted[0] != 0 && !same_directory(uncommitted, name) && !commit_rewrites()) end_run(1);

    // The input is locked before anything changes on disk: another run
    // rewriting it at the same time is refused here, as is this one while
    // that one holds it, until both renames are on the disk. Only under the
    // lock is a temporary file of that name known to be stale and deleted.
    // The process ending on any failure lets go of the lock.
    dos::Handle lock = lock_or_fail(name);
    // The input is opened before the temporary file is made, so that a
    // missing input leaves no empty temporary file behind. The temporary
    // file is made anew, never through an existing entry of that name, with
    // the input's access rights.
    dos::Handle input = open_or_fail(name);
    (void)dos::delete_file(tmp_name);
    dos::Result created = dos::create_new_file(tmp_name);
    if (!created.ok) {
        (void)dos::close_file(input);
        fail_file(tmp_name, msg::cannot_open, 1);
    }
    dos::Handle output = created.value;
    (void)dos::copy_access_rights(name, output);

    bool complete = convert_input(output, input, name);
    if (!complete) fail_incomplete(output);
    // The converted text is on the disk before the old backup goes: a power
    // cut after the renames must not leave the name without its bytes.
    if (!dos::commit_file(output).ok) fail_incomplete(output);
    if (!dos::close_file(output).ok) {
        (void)dos::delete_file(tmp_name);
        report(tmp_name, msg::incomplete_output);
        end_run(1);
    }
    if (!dos::names_open_file(name, lock)) return refuse_replaced(name, lock);
    delete_or_fail(bak_name);
    if (!dos::names_open_file(name, lock)) return refuse_replaced(name, lock);
    rename_or_fail(name, bak_name);
    rename_or_fail(tmp_name, name);
    // The rewrite is done when the renames are on the disk: with the others
    // of its directory.
    copy_name(uncommitted, name);
    (void)dos::close_file(lock);
    mark_rewritten(index_in_list(name));
}

void reset_rewrites() {
    memset(rewritten, 0, sizeof rewritten);
    uncommitted[0] = 0;
}
