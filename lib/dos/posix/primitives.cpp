// The primitives of the DOS layer over POSIX: file descriptors, directories
// read whole, flock, fdatasync and fsync, and the C library's locale for the
// character set of names (charset.h).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../layer/host.h"
#include "charset.h"
#include "notices.h"
#include "posix.h"

namespace dos::host {

namespace {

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

Result failed(bool writing = false) { return Result::failure(code_from_errno(errno, writing)); }

std::string text(Bytes b) { return std::string(b.data, b.size); }

uint32_t copy_out(const std::string& s, char* out, uint32_t capacity) {
    if (s.size() > capacity) return 0;
    memcpy(out, s.data(), s.size());
    return static_cast<uint32_t>(s.size());
}

Kind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::file;
    if (S_ISDIR(mode)) return Kind::directory;
    return Kind::other;
}

void fill_status(const struct stat& st, Status& status) {
    memset(&status, 0, sizeof status);
    status.kind = kind_of_mode(st.st_mode);
    status.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(st.st_size);
    status.identity.volume = st.st_dev;
    status.identity.file[0] = st.st_ino;
    status.identity.size = st.st_size;
    status.identity.written = st.st_mtime;
    status.identity.volume_known = true;
}

const char* directory_path(const char* host_dir) { return host_dir[0] == 0 ? "." : host_dir; }

// What the host keeps of each of the layer's directories.
struct DirectoryState {
    bool watched = false;
    bool watch_tried = false;
    bool readable = true;
};
std::vector<DirectoryState> directories;

DirectoryState& state_of(uint32_t directory) {
    if (directory >= directories.size()) directories.resize(directory + 1);
    return directories[directory];
}

// A file system that keeps no locks at all (some network and user-space
// ones): the file is used unlocked there, as it was before locks existed.
bool locks_unsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

// A descriptor that cannot be synced (a pipe, a terminal) or a file system
// that takes no writes: there is nothing to write through.
bool nothing_to_sync(int error) { return error == EINVAL || error == EROFS; }

// What a pipe holds (64 KB on Linux unless made larger); 64 KB for a socket
// and where the system cannot tell.
size_t stream_block(int fd) {
    constexpr size_t usual = 64 * 1024;
#ifdef F_GETPIPE_SZ
    const int size = fcntl(fd, F_GETPIPE_SZ);
    if (size > 0) return static_cast<size_t>(size);
#else
    (void)fd;
#endif
    return usual;
}

}  // namespace

void* take_memory(size_t bytes) { return calloc(1, bytes); }
void give_back_memory(void* block, size_t) { free(block); }

const Naming& naming() {
    static const Naming posix{false, true, false, '/'};
    return posix;
}

// The one place where host names meet the DOS naming rules: the programs
// work in code page 932; a UTF-8 system's names are seen in that code page
// where they have a form in it, and new names are spelled in UTF-8 where
// their bytes convert (see charset.h). Elsewhere the bytes are the same.
uint32_t naming_bytes(Bytes host_name, char* out, uint32_t capacity) {
    if (!posix::system_speaks_utf8() && host_name.size <= capacity) {  // the same bytes: no conversion to ask for
        memcpy(out, host_name.data, host_name.size);
        return host_name.size;
    }
    return copy_out(posix::cp932_from_host({host_name.data, host_name.size}), out, capacity);
}

uint32_t host_spelling(Bytes dos_bytes, char* out, uint32_t capacity) {
    return copy_out(posix::host_from_cp932({dos_bytes.data, dos_bytes.size}), out, capacity);
}

bool status_of(const char* path, Status& status) {
    struct stat st;
    if (::stat(directory_path(path), &st) != 0) return false;
    fill_status(st, status);
    return true;
}

bool status_of_file(File file, Status& status) {
    struct stat st;
    if (::fstat(static_cast<int>(file), &st) != 0) return false;
    fill_status(st, status);
    return true;
}

bool directory_identity(const char* host_dir, Identity& identity) {
    Status status;
    if (!status_of(host_dir, status) || status.kind != Kind::directory) return false;
    identity = status.identity;
    return true;
}

Result list_directory(uint32_t directory, const char* host_dir, Lister take, void* context) {
    DirectoryState& state = state_of(directory);
    if (state.watched) posix::change_notices.listing_started(directory);
    DIR* dir = ::opendir(directory_path(host_dir));
    if (dir == nullptr) {
        state.readable = false;
        return failed();
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) {
            error = errno;
            break;
        }
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        Listed entry{};
        entry.name = Bytes::of(d->d_name);
        entry.kind = d->d_type == DT_REG ? Kind::file
                   : d->d_type == DT_DIR ? Kind::directory
                   : d->d_type == DT_LNK || d->d_type == DT_UNKNOWN ? Kind::unknown  // a link counts as what it leads to
                                                                    : Kind::other;
        take(context, entry);
    }
    ::closedir(dir);
    state.readable = error == 0;
    return error == 0 ? Result::success(0) : Result::failure(code_from_errno(error, false));
}

// The directory is watched from its first miss on, and listed again then: a
// run that never misses a name makes no watch, whose end would cost it
// milliseconds at exit while the system retires the watch. A directory that
// may be searched but not read shows the entries named exactly, as the
// system finds them.
bool report_changes(uint32_t directory, const char* host_dir, Bytes missed, const Changes& changes) {
    DirectoryState& state = state_of(directory);
    if (!state.readable) {
        const std::string path = std::string(host_dir) + text(missed);
        struct stat st;
        if (!missed.empty() && ::lstat(path.c_str(), &st) == 0) {
            Listed entry{};
            entry.name = missed;
            entry.kind = S_ISLNK(st.st_mode) ? Kind::unknown : kind_of_mode(st.st_mode);
            changes.appeared(changes.context, entry);
        }
        return true;
    }
    if (!state.watched) {
        if (!state.watch_tried) state.watched = posix::change_notices.watch(host_dir, directory);
        state.watch_tried = true;
        return false;
    }
    posix::change_notices.take_all();
    return posix::change_notices.deliver(directory, changes);
}

void forget_directories() {
    directories.clear();
    posix::change_notices.reset(true);
}

// Without waiting: a FIFO put at the name opens at once (and the layer
// refuses it), where a plain open would wait for a writer for ever.
Result open_existing(const char* path, bool, File& file) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failed();
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file = fd;
    return Result::success(0);
}

Result create_file(const char* path, File& file) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failed();
    file = fd;
    return Result::success(0);
}

// Never opens or follows an existing entry of the name.
Result create_new_file(const char* path, File& file) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? Result::failure(err_file_exists) : failed();
    file = fd;
    return Result::success(0);
}

Result close_file(File file) { return ::close(static_cast<int>(file)) == 0 ? Result::success(0) : failed(true); }

Result read_file(File file, void* buffer, uint32_t capacity, uint32_t& got) {
    for (;;) {
        const ssize_t r = ::read(static_cast<int>(file), buffer, capacity);
        if (r >= 0) {
            got = static_cast<uint32_t>(r);
            return Result::success(0);
        }
        if (errno != EINTR) return failed();
    }
}

// A full disk and a file-size limit (its signal ignored) stop a write short.
Sent write_file(File file, const uint8_t* bytes, size_t count, uint16_t& error) {
    size_t written = 0;
    while (written < count) {
        const ssize_t r = ::write(static_cast<int>(file), bytes + written, count - written);
        if (r > 0) {
            written += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || errno == ENOSPC || errno == EFBIG) return Sent::short_write;
        error = code_from_errno(errno, true);
        return Sent::failed;
    }
    return Sent::all;
}

Result remove(const char* path) { return ::unlink(path) == 0 ? Result::success(0) : failed(); }

// Never replaces an existing file, as on DOS.
Result rename_new(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return Result::success(0);
    if (errno != EINVAL && errno != ENOSYS) return failed();
    // A file system without the no-replace rename: a hard link fails on an
    // existing target just the same.
    if (::link(from, to) != 0) return failed();
    ::unlink(from);
    return Result::success(0);
}

Result lock(File file) {
    if (::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0 || locks_unsupported(errno)) return Result::success(0);
    return errno == EWOULDBLOCK ? Result::failure(err_lock_violation) : failed();
}

Result sync_file(File file) {
    while (::fdatasync(static_cast<int>(file)) != 0) {
        if (errno == EINTR) continue;
        if (nothing_to_sync(errno)) break;
        return failed(true);
    }
    return Result::success(0);
}

Result sync_directory(const char* host_dir) {
    const int fd = ::open(directory_path(host_dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed();
    int synced;
    while ((synced = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    const int sync_error = errno;
    ::close(fd);
    if (synced != 0 && !nothing_to_sync(sync_error)) return Result::failure(code_from_errno(sync_error, true));
    return Result::success(0);
}

Result copy_access_rights(const char* from, File to) {
    struct stat st;
    if (::stat(from, &st) != 0) return failed();
    if (::fchmod(static_cast<int>(to), st.st_mode & 07777) != 0) return failed(true);
    return Result::success(0);
}

File standard_file(Handle handle) { return handle; }

// Whether the output buffer may gather everything for a descriptor: a
// regular file or a pipe; a terminal, /dev/null or any other device not.
HostFile output_target(File file) {
    const int fd = static_cast<int>(file);
    struct stat st;
    if (::fstat(fd, &st) != 0) return {HostFile::device, 0, 0, 0};
    if (S_ISREG(st.st_mode)) return {HostFile::disk_file, SIZE_MAX, st.st_dev, st.st_ino};
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return {HostFile::stream, stream_block(fd), 0, 0};
    return {HostFile::device, 0, 0, 0};
}

bool shows_utf8(File file) { return posix::system_speaks_utf8() && ::isatty(static_cast<int>(file)) == 1; }

// A code page 932 byte is at most three bytes of UTF-8.
size_t utf8_from_cp932(const uint8_t* bytes, size_t count, char* out, size_t capacity, size_t& written) {
    const size_t piece = count < capacity / 3 ? count : capacity / 3;
    std::string converted;
    const size_t taken = posix::utf8_from_cp932(bytes, piece, converted);
    memcpy(out, converted.data(), converted.size());
    written = converted.size();
    return taken;
}

void exit_process(uint8_t code) { _exit(code); }

}  // namespace dos::host

namespace dos::posix {

void use_change_notices(bool enabled) {
    host::directories.clear();
    change_notices.reset(enabled);
}

}  // namespace dos::posix
