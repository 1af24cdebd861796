// Placeholder for the directory search.
#include "../dos.h"

namespace dos {

namespace {
SearchRecord default_dta;
SearchRecord* current_dta = &default_dta;
}  // namespace

SearchRecord* get_dta() { return current_dta; }
void set_dta(SearchRecord* record) { current_dta = record; }
Result find_first(const char*, uint16_t) { return Result::failure(err_no_more_files); }
Result find_next() { return Result::failure(err_no_more_files); }

}  // namespace dos
