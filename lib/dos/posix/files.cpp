// File-handle services over POSIX file descriptors. Writes are gathered in one
// output buffer, flushed when full, before any read, before a write to another
// handle, on close and on terminate: what reaches each file and terminal is in
// the same order as unbuffered writes would give.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "../dos.h"
#include "host.h"

namespace dos::posix {

namespace {

constexpr size_t output_capacity = 64 * 1024;
uint8_t output_buffer[output_capacity];
size_t output_length;
int output_fd = -1;

enum class Sent { all, short_write, failed };

// Writes every byte, or stops at a full disk (short) or an error.
Sent send(int fd, const uint8_t* bytes, size_t count, size_t& written, int& error) {
    written = 0;
    while (written < count) {
        ssize_t r = ::write(fd, bytes + written, count - written);
        if (r > 0) {
            written += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || errno == ENOSPC) return Sent::short_write;
        error = errno;
        return Sent::failed;
    }
    return Sent::all;
}

// Bytes lost by a flush that no write or close of theirs has reported yet:
// the next write or close of that handle fails with it.
struct Loss {
    Sent kind;
    int error;
};
std::map<int, Loss> unreported_losses;
bool any_loss;

Sent flush(int& error) {
    if (output_length == 0) return Sent::all;
    size_t written;
    Sent s = send(output_fd, output_buffer, output_length, written, error);
    output_length = 0;
    if (s != Sent::all) any_loss = true;
    return s;
}

// A flush that a read or another handle's write triggered.
void flush_for_others() {
    int error = 0;
    int fd = output_fd;
    Sent s = flush(error);
    if (s != Sent::all) unreported_losses[fd] = {s, error};
}

}  // namespace

uint16_t code_from_errno(int error, bool writing) {
    switch (error) {
    case ENOENT: return err_file_not_found;
    case ENOTDIR: return err_path_not_found;
    case EACCES: case EPERM: case EISDIR: case EROFS: case EEXIST: return err_access_denied;
    case EMFILE: case ENFILE: return err_too_many_open;
    case EBADF: return err_invalid_handle;
    case EIO: return writing ? err_write_fault : err_read_fault;
    default: return err_general_failure;
    }
}

bool flush_output() {
    int error = 0;
    flush(error);
    return !any_loss;
}

}  // namespace dos::posix

namespace dos {

using namespace posix;

namespace {

Result as_result(Sent kind, int error) {
    return kind == Sent::short_write ? Result::success(0) : Result::failure(code_from_errno(error, true));
}

// A loss of this handle's bytes that no call has reported yet.
bool take_unreported_loss(Handle handle, Result& failure) {
    if (unreported_losses.empty()) return false;
    auto loss = unreported_losses.find(handle);
    if (loss == unreported_losses.end()) return false;
    failure = as_result(loss->second.kind, loss->second.error);
    unreported_losses.erase(loss);
    return true;
}

// A failed flush of the handle's own bytes makes the call that triggered it
// fail (a short write for a full disk).
bool flush_own(Handle handle, Result& failure) {
    if (take_unreported_loss(handle, failure)) return false;
    if (output_fd != handle) return true;
    int error = 0;
    Sent s = flush(error);
    if (s == Sent::all) return true;
    failure = as_result(s, error);
    return false;
}

}  // namespace

namespace {

Result open_host(const char* path, int flags, bool existing) {
    std::string host;
    uint16_t error = 0;
    bool found = existing ? resolve_existing(path, host, error) : resolve_new(path, host, error);
    if (!found) return Result::failure(error);
    int fd = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return Result::failure(code_from_errno(errno, false));
    if (fd > 0xFFFF) {
        ::close(fd);
        return Result::failure(err_too_many_open);
    }
    return Result::success(static_cast<uint16_t>(fd));
}

}  // namespace

Result open_file(const char* path, uint8_t) {
    Result r = open_host(path, O_RDONLY, true);
    if (!r.ok) return r;
    // DOS opens files only; a directory is no file to read.
    struct stat st;
    if (fstat(r.value, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(r.value);
        return Result::failure(err_access_denied);
    }
    return r;
}

Result create_file(const char* path, uint16_t) {
    return open_host(path, O_WRONLY | O_CREAT | O_TRUNC, false);
}

Result close_file(Handle handle) {
    Result failure{};
    bool flushed = flush_own(handle, failure);
    if (output_fd == handle) output_fd = -1;
    if (::close(handle) != 0) return Result::failure(code_from_errno(errno, true));
    if (!flushed) return failure.ok ? Result::failure(err_write_fault) : failure;
    return Result::success(0);
}

Result read_file(Handle handle, void* buffer, uint16_t capacity) {
    flush_for_others();
    for (;;) {
        ssize_t r = ::read(handle, buffer, capacity);
        if (r >= 0) return Result::success(static_cast<uint16_t>(r));
        if (errno == EINTR) continue;
        return Result::failure(code_from_errno(errno, false));
    }
}

namespace {

// A write that changes handles, fills the buffer or has a loss to report.
[[gnu::noinline]] Result write_file_slowly(Handle handle, const void* bytes, uint16_t count) {
    if (count == 0) return Result::success(0);
    Result failure{};
    if (output_fd != handle) {
        flush_for_others();
        output_fd = handle;
    }
    if (take_unreported_loss(handle, failure)) return failure;
    if (output_length + count > output_capacity && !flush_own(handle, failure)) return failure;
    memcpy(output_buffer + output_length, bytes, count);
    output_length += count;
    return Result::success(count);
}

}  // namespace

Result write_file(Handle handle, const void* bytes, uint16_t count) {
    // The common case, a line or a line end to the handle already being
    // gathered, with room for it and no loss to report: just keep the bytes.
    if (handle == output_fd && count <= output_capacity - output_length && unreported_losses.empty()) {
        uint8_t* to = output_buffer + output_length;
        const uint8_t* from = static_cast<const uint8_t*>(bytes);
        if (count <= 2) {  // a line end: not worth a call
            if (count > 0) to[0] = from[0];
            if (count > 1) to[1] = from[1];
        } else {
            memcpy(to, from, count);
        }
        output_length += count;
        return Result::success(count);
    }
    return write_file_slowly(handle, bytes, count);
}

Result delete_file(const char* path) {
    std::string host;
    uint16_t error = 0;
    if (!resolve_existing(path, host, error)) return Result::failure(error);
    struct stat st;
    if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Result::failure(err_access_denied);
    if (::unlink(host.c_str()) != 0) return Result::failure(code_from_errno(errno, false));
    return Result::success(0);
}

Result rename_file(const char* old_path, const char* new_path) {
    std::string from, to;
    uint16_t error = 0;
    if (!resolve_existing(old_path, from, error)) return Result::failure(error);
    if (!resolve_new(new_path, to, error)) return Result::failure(error);
    // Never replaces an existing file, as on DOS.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return Result::success(0);
    }
    if (errno != EINVAL && errno != ENOSYS) return Result::failure(code_from_errno(errno, false));
    // A file system without the no-replace rename: a hard link fails on an
    // existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return Result::failure(code_from_errno(errno, false));
    ::unlink(from.c_str());
    return Result::success(0);
}

}  // namespace dos
