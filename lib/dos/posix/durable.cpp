// What keeps an in-place rewrite whole on POSIX when a second run works on
// the same file at the same time, and when the power fails: the input held
// under flock for the whole rewrite, and data and directory entries written
// through to the disk with fdatasync and fsync.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../dos.h"
#include "host.h"

namespace dos {

namespace {

// How often the name may pass to another file between our open and our lock
// before we give up: each time, another run finished rewriting it meanwhile.
constexpr int lock_attempts = 8;

[[nodiscard]] bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file system that keeps no locks at all (some network and user-space
// ones): the file is used unlocked there, as it was before locks existed.
[[nodiscard]] bool locks_unsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

// A descriptor that cannot be synced (a pipe, a terminal) or a file system
// that takes no writes: there is nothing to write through.
[[nodiscard]] bool nothing_to_sync(int error) { return error == EINVAL || error == EROFS; }

Result fail_closing(int fd, uint16_t code) {
    ::close(fd);
    return Result::failure(code);
}

}  // namespace

Result open_locked(const char* path) {
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        view::Resolved at;
        uint16_t error = 0;
        if (!posix::resolve_existing(path, at, error)) return Result::failure(error);
        const std::string host = at.host_path();
        int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Result::failure(posix::code_from_errno(errno, false));
        if (fd > 0xFFFF) return fail_closing(fd, err_too_many_open);
        struct stat held;
        if (fstat(fd, &held) != 0) return fail_closing(fd, posix::code_from_errno(errno, false));
        if (S_ISDIR(held.st_mode)) return fail_closing(fd, err_access_denied);

        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && !locks_unsupported(errno)) {
            return fail_closing(fd, errno == EWOULDBLOCK ? uint16_t{err_lock_violation}
                                                         : posix::code_from_errno(errno, false));
        }
        // The run that held the lock may have renamed this file away before
        // it let go: then the name is another file's now, and that one is
        // the one to lock.
        struct stat named;
        if (::stat(host.c_str(), &named) == 0 && same_inode(held, named)) {
            return Result::success(static_cast<uint16_t>(fd));
        }
        ::close(fd);
    }
    return Result::failure(err_lock_violation);
}

// The output buffer may still hold the last bytes written: they go out first.
Result commit_file(Handle handle) {
    Result failure{};
    if (!posix::flush_output_of(handle, failure)) return failure.ok ? Result::failure(err_write_fault) : failure;
    while (::fdatasync(handle) != 0) {
        if (errno == EINTR) continue;
        if (nothing_to_sync(errno)) break;
        return Result::failure(posix::code_from_errno(errno, true));
    }
    return Result::success(0);
}

Result commit_directory(const char* path) {
    std::string directory, last;
    view::DirectoryTable* table = nullptr;
    uint16_t error = 0;
    if (!posix::resolve_parent(path, directory, table, last, error)) return Result::failure(error);
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Result::failure(posix::code_from_errno(errno, false));
    int synced;
    while ((synced = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    const int sync_error = errno;
    ::close(fd);
    if (synced != 0 && !nothing_to_sync(sync_error)) return Result::failure(posix::code_from_errno(sync_error, true));
    return Result::success(0);
}

}  // namespace dos
