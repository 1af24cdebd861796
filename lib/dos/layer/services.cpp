// The DOS services of dos.h, as the layer makes them.
#include "../dos.h"
#include "layer.h"

namespace dos {

// The layer:: qualifier matters in each of these forwarders: without it the name would resolve to
// the function being defined, which would call itself without end.
Result open_file(const char* path, uint8_t access_mode) { return layer::open_file(path, access_mode); }
Result create_file(const char* path, uint16_t attribute) { return layer::create_file(path, attribute); }
Result close_file(Handle handle) { return layer::close_file(handle); }
// The 16-bit capacity limits one call to 65535 bytes, so longer reads have to be split by the
// caller.
Result read_file(Handle handle, void* buffer, uint16_t capacity) { return layer::read_file(handle, buffer, capacity); }
Result write_file(Handle handle, const void* bytes, uint16_t count) { return layer::write_file(handle, bytes, count); }
Result delete_file(const char* path) { return layer::delete_file(path); }
Result create_new_file(const char* path) { return layer::create_new_file(path); }
Result rename_file(const char* old_path, const char* new_path) { return layer::rename_file(old_path, new_path); }
Result open_locked(const char* path) { return layer::open_locked(path); }
Result commit_file(Handle handle) { return layer::commit_file(handle); }
Result commit_directory(const char* path) { return layer::commit_directory(path); }
SearchRecord* get_dta() { return layer::get_dta(); }
// Only the pointer is kept, so the record must outlive its use as the current one. find_first
// reads its reserved bytes before writing them; zeroed bytes mean no search is held.
void set_dta(SearchRecord* record) { layer::set_dta(record); }
// Success already delivers the first match. Searches held in different records run side by side.
Result find_first(const char* search_path, uint16_t attribute_mask) { return layer::find_first(search_path, attribute_mask); }
// With three matches, the third call after find_first fails with err_no_more_files and frees the
// listing; further calls fail the same way.
Result find_next() { return layer::find_next(); }
bool same_file(const char* path, const char* other) { return layer::same_file(path, other); }
bool names_open_file(const char* path, Handle handle) { return layer::names_open_file(path, handle); }
bool derived_name_is_own(const char* path, const char* derived) { return layer::derived_name_is_own(path, derived); }
Result copy_access_rights(const char* from, Handle handle) { return layer::copy_access_rights(from, handle); }
const uint8_t* command_tail() { return layer::command_tail(); }
void terminate(uint16_t return_code) { layer::terminate(return_code); }

}  // namespace dos
