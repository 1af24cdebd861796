#include "files.h"

#include "../lib/lineio.h"
#include "convert.h"
#include "settings.h"

namespace {

void write_message(const Message& message) {
    (void)write_bytes(dos::stdout_handle, message.text, message.length);
}

}  // namespace

// Every file failure ends the run with code 1: the user asked for something
// that was not done.
void fail_file(const char* name, const Message& message, uint16_t code) {
    write_message(msg::quote);
    (void)write_string(dos::stdout_handle, name);
    write_message(message);
    dos::terminate(code);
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
    dos::terminate(1);
}

void fail_not_found(const char* argument) { fail_file(argument, msg::not_found, 1); }

void show_progress(const char*) {}
void set_extension(char*, const char*) {}
void rewrite_in_place(const char* name) {
    if (!convert_stream(dos::stdout_handle, name)) note_failure();
}
