// File-name expansion. The pattern is never handed to DOS: the word's whole
// directory is listed with «*.*» and every entry is tested with
// match_wildcard, so that sets, "^" and double-byte characters work the same
// everywhere and a plain name is delivered in the form the directory has.
#include "filenames.h"

#include <cstring>

#include "args.h"
#include "sjis.h"
#include "wildcard.h"

ExpansionState expansion_state;
FileList file_list;

namespace {

constexpr char search_all[] = "*.*";
constexpr uint16_t search_all_size = sizeof search_all;  // with its NUL
constexpr uint16_t longest_entry_name = 12;              // 8.3

// fill_file_list lets each name be delivered here and copies it into the
// list only once it is known to fit.
char delivery_area[delivery_size];

ExpansionState& state = expansion_state;

constexpr bool is_wildcard(uint8_t b) { return b == '*' || b == '?' || b == '[' || b == '^'; }

// Bytes before the NUL, looking no further than `limit` bytes.
uint16_t bounded_length(const char* text, uint16_t limit) {
    const void* end = memchr(text, 0, limit);
    return end == nullptr ? limit : static_cast<uint16_t>(static_cast<const char*>(end) - text);
}

// The directory part is the search path's text before its «*.*».
uint16_t directory_length() { return bounded_length(state.spec_area, spec_area_size) - (search_all_size - 1); }

const char* pattern() { return state.spec_area + directory_length() + search_all_size; }

// Copies the word, upper-cased, into the search area and gives the length of its
// directory part: everything up to the last backslash or ":" outside a
// double-byte character. Slashes become backslashes here and in the word.
// False when the word ends inside a double-byte character.
bool copy_word(char* word, uint16_t& directory_end) {
    directory_end = 0;
    for (uint16_t i = 0;; ++i) {
        auto b = static_cast<uint8_t>(word[i]);
        if (is_sjis_lead(b)) {
            if (word[i + 1] == 0) return false;
            state.spec_area[i] = word[i];
            state.spec_area[i + 1] = word[i + 1];
            ++i;
            continue;
        }
        if (b == '/') {
            b = '\\';
            word[i] = '\\';
        }
        b = ascii_upper(b);
        state.spec_area[i] = static_cast<char>(b);
        if (b == 0) return true;
        if (b == '\\' || b == ':') directory_end = static_cast<uint16_t>(i + 1);
    }
}

// Builds the pattern from the word's last component, right behind the search
// path, and notes the wildcards and a final ".".
void build_pattern(const char* last_component, char* out) {
    state.trailing_dot = false;
    for (uint16_t i = 0;; ++i) {
        const auto b = static_cast<uint8_t>(last_component[i]);
        if (is_sjis_lead(b)) {  // copy_word has seen that a second byte follows
            out[i] = last_component[i];
            out[i + 1] = last_component[i + 1];
            ++i;
            continue;
        }
        out[i] = static_cast<char>(ascii_upper(b));
        if (b == 0) return;
        if (is_wildcard(b)) state.has_wildcard = true;
        state.trailing_dot = b == '.' && last_component[i + 1] == 0;
    }
}

// The end of a search. "No more files" says whether the word found anything.
// From the first search call, "file not found" is another host's way of
// saying that the directory lists nothing, and "path not found" means that
// the directory does not exist. Every other code, and any but "no more
// files" from a later call, is a failed search.
ExpandStatus search_ended(uint16_t dos_code, bool first_call) {
    if (dos_code == dos::err_no_more_files) {
        return state.delivered_any ? ExpandStatus::exhausted : ExpandStatus::nothing_found;
    }
    if (first_call && dos_code == dos::err_file_not_found) return ExpandStatus::nothing_found;
    if (first_call && dos_code == dos::err_path_not_found) return ExpandStatus::no_directory;
    state.search_error = dos_code;
    return ExpandStatus::search_failed;
}

// Walks the search from the entry in the record to the first that matches
// and delivers it. `first_call`: the result is find_first's.
ExpandStatus deliver_next_match(dos::Result found, bool first_call, char* destination) {
    const char* wanted = pattern();
    for (; found.ok; found = dos::find_next(), first_call = false) {
        const char* entry = state.search_record.name;
        const uint16_t entry_length = bounded_length(entry, longest_entry_name);

        // A word that ends with "." asks for names without an extension:
        // such a name is matched as if it had the ".".
        char candidate[longest_entry_name + 2];
        memcpy(candidate, entry, entry_length);
        uint16_t candidate_length = entry_length;
        if (state.trailing_dot && memchr(entry, '.', entry_length) == nullptr) candidate[candidate_length++] = '.';
        candidate[candidate_length] = 0;
        if (match_wildcard(wanted, candidate) != MatchResult::match) continue;

        const uint16_t directory = directory_length();
        memcpy(destination, state.spec_area, directory);
        memcpy(destination + directory, entry, entry_length);
        destination[directory + entry_length] = 0;
        destination[directory + entry_length + 1] = 0;
        state.delivered_any = true;
        return ExpandStatus::delivered;
    }
    return search_ended(found.value, first_call);
}

ExpandStatus start_word(char* word, char* destination, uint16_t attributes) {
    state.delivered_any = false;
    state.has_wildcard = false;
    // The search area holds the word, «*.*» and two NULs: a longer word cannot
    // come from a command tail, and is refused before anything is changed.
    if (memchr(word, 0, longest_word + 1) == nullptr) return ExpandStatus::bad_argument;

    uint16_t directory_end = 0;
    if (!copy_word(word, directory_end)) return ExpandStatus::bad_argument;
    memcpy(state.spec_area + directory_end, search_all, search_all_size);
    build_pattern(word + directory_end, state.spec_area + directory_end + search_all_size);

    return deliver_next_match(dos::find_first(state.spec_area, attributes), true, destination);
}

ExpandStatus expand_with_own_dta(char* argument, char* destination, uint16_t attributes) {
    if (destination == nullptr) return ExpandStatus::bad_argument;
    if (argument != nullptr) return start_word(argument, destination, attributes);
    // A plain name has had its one chance; only a wildcard search goes on.
    if (!state.has_wildcard) return ExpandStatus::exhausted;
    return deliver_next_match(dos::find_next(), false, destination);
}

}  // namespace

void expansion_reset() { state = ExpansionState{}; }

ExpandStatus expand_argument(char* argument, char* destination, uint16_t attributes) {
    dos::SearchRecord* callers_dta = dos::get_dta();
    dos::set_dta(&state.search_record);
    const ExpandStatus status = expand_with_own_dta(argument, destination, attributes);
    dos::set_dta(callers_dta);
    return status;
}

ExpandStatus next_expanded_name(char* destination, uint16_t attributes) {
    for (;;) {
        ExpandStatus status;
        if (state.search_active) {
            status = expand_argument(nullptr, destination, attributes);
        } else {
            if (arg_list.file_args_left == 0 || arg_list.next_file_arg >= max_words) return ExpandStatus::exhausted;
            char* word = arg_list.words[arg_list.next_file_arg++];
            --arg_list.file_args_left;
            arg_list.current_arg = word;
            status = expand_argument(word, destination, attributes);
        }
        state.search_active = status == ExpandStatus::delivered;
        if (status != ExpandStatus::exhausted) return status;
    }
}

void file_list_init(char* storage, uint16_t capacity) {
    file_list.storage = capacity == 0 ? nullptr : storage;
    file_list.capacity = storage == nullptr ? 0 : capacity;
    file_list.name_count = 0;
    file_list.cursor = nullptr;
    file_list.names_left = 0;
}

FillResult fill_file_list(uint16_t attributes) {
    arg_list.next_file_arg = arg_list.first_file_arg;
    arg_list.file_args_left = arg_list.file_arg_count;
    state.search_active = false;  // start over even after a list that was full
    (void)file_list_rewind();

    FileList& list = file_list;
    uint16_t used = 0;  // bytes of the accepted names with their NULs
    uint16_t count = 0;
    if (list.storage != nullptr) list.storage[0] = 0;

    FillStatus status = FillStatus::done;
    for (;;) {
        const ExpandStatus expanded = next_expanded_name(delivery_area, attributes);
        if (expanded == ExpandStatus::exhausted) break;
        if (expanded != ExpandStatus::delivered) {
            status = FillStatus::not_found;
            break;
        }
        // The name, its NUL and the NUL that closes the list must fit.
        const uint16_t length = bounded_length(delivery_area, delivery_size);
        const uint16_t free_bytes = static_cast<uint16_t>(list.capacity - used);
        if (free_bytes < length + 2) {
            status = FillStatus::list_full;
            break;
        }
        memcpy(list.storage + used, delivery_area, length + 2);
        used = static_cast<uint16_t>(used + length + 1);
        ++count;
    }
    list.name_count = count;
    list.names_left = count;
    list.cursor = list.storage;
    return {status, count};
}

const char* file_list_rewind() {
    file_list.cursor = file_list.storage;
    file_list.names_left = file_list.name_count;
    return file_list.cursor;
}

const char* file_list_next() {
    FileList& list = file_list;
    if (list.names_left == 0) return nullptr;
    const auto room = static_cast<uint16_t>(list.capacity - (list.cursor - list.storage));
    list.cursor += bounded_length(list.cursor, room) + 1;
    --list.names_left;
    return list.cursor;
}
