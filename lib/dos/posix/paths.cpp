// Placeholder: host paths are taken as they are until the DOS view of the
// directory lands.
#include "host.h"

namespace dos::posix {

bool resolve_existing(const char* dos_path, std::string& host_path, uint16_t&) {
    host_path = dos_path;
    return true;
}

bool resolve_new(const char* dos_path, std::string& host_path, uint16_t&) {
    host_path = dos_path;
    return true;
}

}  // namespace dos::posix
