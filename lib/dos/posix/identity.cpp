// The services that make an in-place rewrite safe on POSIX: a temporary file
// that never follows a link, file identity by device and inode, and the
// input's permission bits carried over to its rewritten copy.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../dos.h"
#include "host.h"

namespace dos {

Result create_new_file(const char* path) {
    view::Resolved at;
    uint16_t error = 0;
    if (!posix::resolve_new(path, at, error)) return Result::failure(error);
    int fd = ::open(at.host_path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return Result::failure(err_file_exists);
        return Result::failure(posix::code_from_errno(errno, false));
    }
    if (fd > 0xFFFF) {
        ::close(fd);
        return Result::failure(err_too_many_open);
    }
    at.note_created();
    return Result::success(static_cast<uint16_t>(fd));
}

namespace {

bool identity_of(const char* path, struct stat& st) {
    if (path == nullptr) return fstat(0, &st) == 0 && S_ISREG(st.st_mode);
    view::Resolved at;
    uint16_t error = 0;
    if (!posix::resolve_existing(path, at, error)) return false;
    return ::stat(at.host_path().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool same_file(const char* path, const char* other) {
    struct stat a, b;
    return identity_of(path, a) && identity_of(other, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Result copy_access_rights(const char* from, Handle handle) {
    view::Resolved at;
    uint16_t error = 0;
    if (!posix::resolve_existing(from, at, error)) return Result::failure(error);
    struct stat st;
    if (::stat(at.host_path().c_str(), &st) != 0) return Result::failure(posix::code_from_errno(errno, false));
    if (::fchmod(handle, st.st_mode & 07777) != 0) return Result::failure(posix::code_from_errno(errno, true));
    return Result::success(0);
}

}  // namespace dos
