// Placeholder until the file-name expansion lands.
#include "filenames.h"

ExpansionState expansion_state;
FileList file_list;

void expansion_reset() { expansion_state = ExpansionState{}; }
ExpandStatus expand_argument(char*, char*, uint16_t) { return ExpandStatus::nothing_found; }
ExpandStatus next_expanded_name(char*, uint16_t) { return ExpandStatus::exhausted; }
void file_list_init(char* storage, uint16_t capacity) { file_list = FileList{storage, capacity, 0, nullptr, 0}; }
FillResult fill_file_list(uint16_t) { return {FillStatus::done, 0}; }
const char* file_list_rewind() { return nullptr; }
const char* file_list_next() { return nullptr; }
