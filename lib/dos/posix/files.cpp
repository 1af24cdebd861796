// File-handle services over POSIX file descriptors, writes gathered in the
// hosts' output buffer.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "../dos.h"
#include "../output_buffer.h"
#include "host.h"
#include "terminal.h"

namespace dos::posix {

namespace {

// Writes every byte, or stops at a full disk (short) or an error.
Sent send_bytes(Handle fd, const uint8_t* bytes, size_t count, unsigned long& error) {
    size_t written = 0;
    // One write may take only part of the bytes: if 600 of 1000 go, the next call starts at offset
    // 600 with 400 left.
    while (written < count) {
        ssize_t r = ::write(fd, bytes + written, count - written);
        if (r > 0) {
            written += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // A full disk leaves `error` unset; the result alone tells it from a real failure.
        if (r == 0 || errno == ENOSPC) return Sent::short_write;
        error = static_cast<unsigned long>(errno);
        return Sent::failed;
    }
    return Sent::all;
}

// What reaches a terminal is shown in the system's character set.
Sent send(Handle fd, const uint8_t* bytes, size_t count, unsigned long& error) {
    return send_shown(fd, bytes, count, error, send_bytes);
}

// The last byte a terminal's conversion held back goes out as it is.
bool held_back_sent(Handle fd) {
    unsigned long error = 0;
    return send_held_back(fd, error, send_bytes) == Sent::all;
}

// Passing true makes EIO come out as err_write_fault.
uint16_t write_code(unsigned long error) { return code_from_errno(static_cast<int>(error), true); }

// What a pipe holds (64 KB on Linux unless made larger); 64 KB for a socket
// and where the system cannot tell.
size_t stream_block(Handle fd) {
    constexpr size_t usual = 64 * 1024;
#ifdef F_GETPIPE_SZ
    const int size = fcntl(fd, F_GETPIPE_SZ);
    if (size > 0) return static_cast<size_t>(size);
#else
    (void)fd;
#endif
    return usual;
}

// Whether the output buffer may gather everything for a descriptor: a
// regular file or a pipe; a terminal, /dev/null or any other device not.
HostFile describe(Handle fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return {HostFile::device, 0, 0, 0};
    if (S_ISREG(st.st_mode)) return {HostFile::disk_file, SIZE_MAX, st.st_dev, st.st_ino};
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return {HostFile::stream, stream_block(fd), 0, 0};
    return {HostFile::device, 0, 0, 0};
}

OutputBuffer<send, write_code, describe> output;

}  // namespace

uint16_t code_from_errno(int error, bool writing) {
    switch (error) {
    case ENOENT: return err_file_not_found;
    case ENOTDIR: return err_path_not_found;
    // EEXIST lands here, so a rename onto an existing name reports err_access_denied;
    // create_new_file picks EEXIST out beforehand to give err_file_exists.
    case EACCES: case EPERM: case EISDIR: case EROFS: case EEXIST: return err_access_denied;
    case EMFILE: case ENFILE: return err_too_many_open;
    case EBADF: return err_invalid_handle;
    case EIO: return writing ? err_write_fault : err_read_fault;
    default: return err_general_failure;
    }
}

// The buffer goes first, since sending its bytes to a terminal may leave a new held-back byte
// behind.
bool flush_output() {
    const bool all = output.flush_all();
    const bool out_held = held_back_sent(stdout_handle);
    // The stderr call stands before the stored results so that "&&" cannot skip it after an
    // earlier failure.
    return held_back_sent(stderr_handle) && out_held && all;
}

bool flush_output_of(Handle handle, Result& failure) { return output.commit(handle, failure); }

}  // namespace dos::posix

namespace dos {

using namespace posix;

namespace {

Result open_host(const char* path, int flags, bool existing) {
    view::Resolved at;
    uint16_t error = 0;
    bool found = existing ? resolve_existing(path, at, error) : resolve_new(path, at, error);
    if (!found) return Result::failure(error);
    // The mode matters only with O_CREAT, and the umask narrows it.
    int fd = ::open(at.host_path().c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return Result::failure(code_from_errno(errno, false));
    // Handles are 16 bits wide: descriptor 65536 would turn into 0 in the cast below and name
    // another file.
    if (fd > 0xFFFF) {
        ::close(fd);
        return Result::failure(err_too_many_open);
    }
    // Emptying a file that already exists adds no name, so only a new one is noted.
    if (!at.exists) at.note_created();
    return Result::success(static_cast<uint16_t>(fd));
}

}  // namespace

Result open_file(const char* path, uint8_t) {
    Result r = open_host(path, O_RDONLY, true);
    if (!r.ok) return r;
    // DOS opens files only; a directory is no file to read.
    struct stat st;
    // A read-only open succeeds on a directory, so the type is checked afterwards, on the
    // descriptor itself rather than on the path.
    if (fstat(r.value, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(r.value);
        return Result::failure(err_access_denied);
    }
    return r;
}

// An existing file is emptied and reused, where create_new_file would fail.
Result create_file(const char* path, uint16_t) {
    return open_host(path, O_WRONLY | O_CREAT | O_TRUNC, false);
}

Result close_file(Handle handle) {
    Result failure{};
    // Buffered bytes must leave before the descriptor closes, and the held-back byte after them,
    // to keep the output in order.
    bool flushed = output.release(handle, failure);
    // held_back_sent is called first so that it runs even when the flush failed; the flush's own
    // failure is then kept.
    if (!held_back_sent(handle) && flushed) {
        flushed = false;
        failure = Result::failure(err_write_fault);
    }
    // A failing close is reported ahead of a flush failure.
    if (::close(handle) != 0) return Result::failure(code_from_errno(errno, true));
    // A flush that failed without filling in a failure is reported as err_write_fault.
    if (!flushed) return failure.ok ? Result::failure(err_write_fault) : failure;
    return Result::success(0);
}

Result read_file(Handle handle, void* buffer, uint16_t capacity) {
    output.before_read(handle);
    for (;;) {
        ssize_t r = ::read(handle, buffer, capacity);
        if (r >= 0) return Result::success(static_cast<uint16_t>(r));
        if (errno == EINTR) continue;
        return Result::failure(code_from_errno(errno, false));
    }
}

Result write_file(Handle handle, const void* bytes, uint16_t count) { return output.write(handle, bytes, count); }

Result delete_file(const char* path) {
    view::Resolved at;
    uint16_t error = 0;
    if (!resolve_existing(path, at, error)) return Result::failure(error);
    std::string host = at.host_path();
    struct stat st;
    // lstat looks at the name itself, so a link to a directory is not refused here and unlink
    // removes just the link.
    if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Result::failure(err_access_denied);
    if (::unlink(host.c_str()) != 0) return Result::failure(code_from_errno(errno, false));
    at.note_removed();
    return Result::success(0);
}

namespace {

// Never replaces an existing file, as on DOS.
bool rename_host(const std::string& from, const std::string& to) {
    // On an existing target this fails with EEXIST and leaves both files as they were.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL and ENOSYS mean the flag or the call is not supported; any other errno is final and
    // is left for rename_file to translate.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails on an
    // existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

Result rename_file(const char* old_path, const char* new_path) {
    view::Resolved from, to;
    uint16_t error = 0;
    // The old name is resolved first, so a missing source is reported before any trouble with the
    // new name.
    if (!resolve_existing(old_path, from, error)) return Result::failure(error);
    if (!resolve_new(new_path, to, error)) return Result::failure(error);
    if (!rename_host(from.host_path(), to.host_path())) return Result::failure(code_from_errno(errno, false));
    // The tables are told only once the host rename has succeeded, so a failed one leaves them
    // unchanged.
    from.note_removed();
    to.note_created();
    return Result::success(0);
}

}  // namespace dos
