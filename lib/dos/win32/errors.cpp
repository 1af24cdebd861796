// Win32 error codes as DOS codes.
#include "win32.h"

namespace dos::win32 {

uint16_t dos_code(DWORD win32_error, Doing doing) {
    switch (win32_error) {
    case ERROR_FILE_EXISTS:     // 80: a rename onto an existing file
    case ERROR_ALREADY_EXISTS:  // 183
        return doing == Doing::creating_new ? err_file_exists : err_access_denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return err_access_denied;
    case ERROR_INVALID_NAME:
        // A bad character in a name: no such file, or no such directory
        // when it stands in the directory part of a search.
        return doing == Doing::searching ? err_path_not_found : err_file_not_found;
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return err_path_not_found;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return doing == Doing::reading ? err_read_fault : err_write_fault;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return err_general_failure;
    default:
        break;
    }
    // Up to 0x58 the Win32 codes are the DOS extended error codes themselves.
    if (win32_error != 0 && win32_error <= 0x58) return static_cast<uint16_t>(win32_error);
    return doing == Doing::writing ? err_write_fault
         : doing == Doing::reading ? err_read_fault
                                   : err_general_failure;
}

}  // namespace dos::win32
