// The POSIX host's lock and writes-through on real temporary directories:
// a lock held elsewhere refuses at once, goes with its holder, and stays
// with the file it was taken on; a commit writes out what the output buffer
// still holds.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "dos/layer/layer.h"
#include "dos/layer/walk.h"
#include "dos/posix/posix.h"
#include "tests/unit/posix_scratch.h"

namespace {

namespace fs = std::filesystem;
using posix_scratch::make_file;

// What the host file holds now, read past the DOS services.
std::string host_bytes(const std::string& name) {
    std::string bytes;
    int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return "missing";
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return bytes;
}

std::string read_all(dos::Handle handle) {
    std::string bytes;
    char buf[256];
    for (;;) {
        dos::Result r = dos::read_file(handle, buf, sizeof buf);
        if (!r.ok || r.value == 0) return bytes;
        bytes.append(buf, r.value);
    }
}

using PosixDurable = posix_scratch::ScratchDirectory;

TEST_F(PosixDurable, ALockHeldElsewhereRefusesAtOnce) {
    make_file("a.txt", "text\n");
    // Another program's lock, taken with flock itself.
    int other = ::open("a.txt", O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    dos::Result refused = dos::open_locked("A.TXT");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, dos::err_lock_violation);
    ::close(other);

    dos::Result held = dos::open_locked("A.TXT");
    ASSERT_TRUE(held.ok) << "code " << held.value;
    EXPECT_EQ(read_all(held.value), "text\n");
    // Held by this process through its own handle, it is refused to a second
    // open as it would be to another run; a plain open still reads.
    EXPECT_EQ(dos::open_locked("a.txt").value, dos::err_lock_violation);
    int plain = ::open("a.txt", O_RDONLY);
    EXPECT_EQ(::flock(plain, LOCK_EX | LOCK_NB), -1);
    ::close(plain);
    ASSERT_TRUE(dos::close_file(held.value).ok);
    dos::Result again = dos::open_locked("A.TXT");
    EXPECT_TRUE(again.ok);
    (void)dos::close_file(again.value);
}

// The lock is the file's, not the name's: renamed away, the locked file
// keeps it, and a new file under the old name is free.
TEST_F(PosixDurable, TheLockStaysWithTheFileItWasTakenOn) {
    make_file("a.txt", "old\n");
    dos::Result held = dos::open_locked("A.TXT");
    ASSERT_TRUE(held.ok);
    ASSERT_EQ(::rename("a.txt", "a.bak"), 0);
    make_file("a.txt", "new\n");
    EXPECT_EQ(dos::open_locked("A.BAK").value, dos::err_lock_violation);
    dos::Result fresh = dos::open_locked("A.TXT");
    ASSERT_TRUE(fresh.ok) << "code " << fresh.value;
    EXPECT_EQ(read_all(fresh.value), "new\n");
    (void)dos::close_file(fresh.value);
    (void)dos::close_file(held.value);
}

TEST_F(PosixDurable, WhatCannotBeLocked) {
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    const struct {
        const char* path;
        uint16_t code;
    } cases[] = {
        {"NOSUCH.TXT", dos::err_file_not_found},
        {"NODIR\\A.TXT", dos::err_path_not_found},
        {"SUB", dos::err_access_denied},
    };
    for (const auto& c : cases) {
        dos::Result r = dos::open_locked(c.path);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.value, c.code) << c.path;
    }
}

// Writes sit in the host's output buffer until it is flushed: a commit must
// send them first, or it would sync a file without its last bytes.
TEST_F(PosixDurable, CommitWritesOutTheBufferedBytesFirst) {
    dos::Result created = dos::create_new_file("A.TMP");
    ASSERT_TRUE(created.ok);
    const std::string text = "converted text\r\n";
    ASSERT_TRUE(dos::write_file(created.value, text.data(), static_cast<uint16_t>(text.size())).ok);
    ASSERT_EQ(host_bytes("A.TMP"), "") << "the bytes were not buffered; the test shows nothing";
    ASSERT_TRUE(dos::commit_file(created.value).ok);
    EXPECT_EQ(host_bytes("A.TMP"), text);
    // Later writes are buffered and written as before.
    ASSERT_TRUE(dos::write_file(created.value, "more", 4).ok);
    ASSERT_TRUE(dos::close_file(created.value).ok);
    EXPECT_EQ(host_bytes("A.TMP"), text + "more");
}

TEST_F(PosixDurable, CommitDirectory) {
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    make_file("sub/c.txt", "c");
    EXPECT_TRUE(dos::commit_directory("SUB\\C.TXT").ok);
    EXPECT_TRUE(dos::commit_directory("C.TXT").ok);
    dos::Result missing = dos::commit_directory("NODIR\\C.TXT");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, dos::err_path_not_found);
}

}  // namespace
