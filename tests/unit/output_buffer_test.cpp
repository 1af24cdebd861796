// The hosts' output buffer: a disk file's or a pipe's writes gathered into
// whole buffer-fulls, a device's small writes gathered and its large ones
// sent at once behind what is held, in the order the writes came, flushed
// before the reads that may wait for them, and every loss reported to the
// write or close it belongs to.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/dos/layer/output_buffer.h"

namespace {

struct Sent {
    dos::Handle handle;
    std::string bytes;
};

std::vector<Sent> sends;
dos::Sent next_outcome = dos::Sent::all;  // of the next send, then all again

dos::Sent send(dos::Handle handle, const uint8_t* bytes, size_t count, unsigned long& error) {
    const dos::Sent outcome = next_outcome;
    next_outcome = dos::Sent::all;
    if (outcome == dos::Sent::failed) {
        error = 5;
        return outcome;
    }
    sends.push_back({handle, std::string(reinterpret_cast<const char*>(bytes), count)});
    return outcome;
}

uint16_t write_code(unsigned long error) { return static_cast<uint16_t>(0x1D + error); }

// The host files behind the handles, a device unless set, and how often
// each handle was asked about.
std::map<dos::Handle, dos::HostFile> host_files;
std::map<dos::Handle, int> described;

dos::HostFile describe(dos::Handle handle) {
    ++described[handle];
    const auto file = host_files.find(handle);
    return file != host_files.end() ? file->second : dos::HostFile{dos::HostFile::device, 0, 0, 0};
}

using Buffer = dos::OutputBuffer<send, write_code, describe>;

constexpr dos::HostFile disk_file(uint64_t node) { return {dos::HostFile::disk_file, SIZE_MAX, 1, node}; }
constexpr dos::HostFile pipe_of(size_t bytes) { return {dos::HostFile::stream, bytes, 0, 0}; }
constexpr dos::HostFile pipe = pipe_of(Buffer::capacity);
constexpr dos::HostFile device{dos::HostFile::device, 0, 0, 0};

std::string large(char c) { return std::string(Buffer::straight_through, c); }

dos::Result write(Buffer& b, dos::Handle handle, const std::string& bytes) {
    return b.write(handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

std::string sent_to(dos::Handle handle) {
    std::string all;
    for (const Sent& s : sends) {
        if (s.handle == handle) all += s.bytes;
    }
    return all;
}

class OutputBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        sends.clear();
        next_outcome = dos::Sent::all;
        host_files.clear();
        described.clear();
    }
    Buffer buffer;
};

// A large write to a device goes out at once, behind what the buffer held
// for its handle, and for another handle the held bytes go first as well.
TEST_F(OutputBufferTest, LargeWritesToADeviceGoStraightOnInOrder) {
    ASSERT_TRUE(write(buffer, 1, "ab").ok);
    ASSERT_TRUE(write(buffer, 1, "cd").ok);
    EXPECT_TRUE(sends.empty()) << "small writes are held";
    const dos::Result r = write(buffer, 1, large('x'));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value, Buffer::straight_through);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].bytes, "abcd");
    EXPECT_EQ(sends[1].bytes, large('x'));

    ASSERT_TRUE(write(buffer, 1, "ef").ok);
    ASSERT_TRUE(write(buffer, 2, large('y')).ok);
    ASSERT_EQ(sends.size(), 4u);
    EXPECT_EQ(sends[2].handle, 1);
    EXPECT_EQ(sends[2].bytes, "ef");
    EXPECT_EQ(sends[3].handle, 2);
    EXPECT_TRUE(buffer.flush_all());
    EXPECT_EQ(sends.size(), 4u) << "nothing was left held";
}

// Writes of every size, to a disk file or a pipe, leave in whole blocks
// (a buffer-full, or what a smaller pipe holds), only the last one short;
// to a device, each large write on its own. The bytes are the ones
// written, in their order, either way.
TEST_F(OutputBufferTest, WritesOfEverySizeKeepTheirBytesAndOrder) {
    struct Case {
        const char* name;
        dos::HostFile file;
        size_t block;  // 0: a device's sends
    };
    const Case cases[] = {{"disk file", disk_file(7), Buffer::capacity},
                          {"pipe", pipe, Buffer::capacity},
                          {"pipe of 64 KB", pipe_of(64 * 1024), 64 * 1024},
                          {"pipe of 4 KB", pipe_of(4096), 4096},
                          {"device", device, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host_files[1] = c.file;
        Buffer b;
        std::mt19937 rng(42);
        std::string written;
        std::vector<size_t> large_writes;
        for (int i = 0; written.size() < 3 * Buffer::capacity + 1234; ++i) {
            const bool small = i % 3 != 0;
            std::uniform_int_distribution<size_t> size(small ? 0 : Buffer::straight_through, small ? 100 : 0xFFFF);
            std::string piece(size(rng), '\0');
            for (char& ch : piece) ch = static_cast<char>(rng());
            const dos::Result r = write(b, 1, piece);
            ASSERT_TRUE(r.ok);
            ASSERT_EQ(r.value, piece.size());
            if (piece.size() >= Buffer::straight_through) large_writes.push_back(piece.size());
            written += piece;
        }
        ASSERT_TRUE(b.flush_all());
        EXPECT_TRUE(sent_to(1) == written) << "the bytes written, in their order";
        ASSERT_FALSE(sends.empty());
        if (c.block != 0) {
            for (size_t i = 0; i + 1 < sends.size(); ++i) ASSERT_EQ(sends[i].bytes.size(), c.block) << i;
            EXPECT_LE(sends.back().bytes.size(), c.block);
        } else {
            size_t straight = 0;
            for (const Sent& s : sends) {
                EXPECT_LE(s.bytes.size(), std::max<size_t>(Buffer::device_capacity, 0xFFFF));
                if (straight < large_writes.size() && s.bytes.size() == large_writes[straight]) ++straight;
            }
            EXPECT_EQ(straight, large_writes.size()) << "every large write went out by itself";
        }
    }
}

// A large write that fails, or that the disk takes only in part, is
// reported by that write, and the run knows of the loss at its end.
TEST_F(OutputBufferTest, LossOfALargeWriteIsItsOwn) {
    next_outcome = dos::Sent::failed;
    dos::Result r = write(buffer, 1, large('x'));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, 0x1D + 5);
    EXPECT_FALSE(buffer.flush_all());

    Buffer other;
    next_outcome = dos::Sent::short_write;
    r = write(other, 1, large('x'));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, 0) << "a short write shows as no bytes taken";
    EXPECT_FALSE(other.flush_all());
}

// Bytes held for a handle and lost in a flush made for a read are reported
// by the next write of that handle, a large one too, which is then not sent.
TEST_F(OutputBufferTest, EarlierLossIsReportedByTheNextLargeWrite) {
    ASSERT_TRUE(write(buffer, 1, "held").ok);
    next_outcome = dos::Sent::failed;
    buffer.flush_for_others();
    const dos::Result r = write(buffer, 1, large('z'));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, 0x1D + 5);
    EXPECT_TRUE(sends.empty());
    ASSERT_TRUE(write(buffer, 1, large('w')).ok) << "reported once";
    ASSERT_EQ(sends.size(), 1u);
}

// The bytes a disk file's handle holds are lost (an error, a full disk) in
// a flush that some call triggers. A flush of the handle's own (a write
// that fills the buffer, a commit, a close) fails that call; one made for
// someone else (another handle's write, a read of a pipe) leaves that call
// alone and fails the next write of the handle, or its close.
TEST_F(OutputBufferTest, ALostFlushIsReportedToTheHandleWhoseBytesItHeld) {
    enum class Trigger { filling_write, commit, close, other_write, pipe_read };
    struct Case {
        const char* name;
        Trigger trigger;
        dos::Sent outcome;
    };
    const Case cases[] = {
        {"filling write fails", Trigger::filling_write, dos::Sent::failed},
        {"filling write short", Trigger::filling_write, dos::Sent::short_write},
        {"commit fails", Trigger::commit, dos::Sent::failed},
        {"close short", Trigger::close, dos::Sent::short_write},
        {"other's write fails", Trigger::other_write, dos::Sent::failed},
        {"read of a pipe short", Trigger::pipe_read, dos::Sent::short_write},
    };
    const dos::Result lost_failed = dos::Result::failure(0x1D + 5);
    const dos::Result lost_short = dos::Result::success(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host_files[5] = disk_file(1);
        host_files[0] = pipe;
        Buffer b;
        const std::string piece(40000, 'a');
        for (size_t n = 0; n + piece.size() <= Buffer::capacity; n += piece.size()) ASSERT_TRUE(write(b, 5, piece).ok);
        next_outcome = c.outcome;
        const dos::Result lost = c.outcome == dos::Sent::failed ? lost_failed : lost_short;

        dos::Result r{};
        switch (c.trigger) {
        case Trigger::filling_write: r = write(b, 5, piece); break;
        case Trigger::commit: r = b.commit(5, r) ? dos::Result::success(1) : r; break;
        case Trigger::close: r = b.release(5, r) ? dos::Result::success(1) : r; break;
        case Trigger::other_write: r = write(b, 1, "warning"); break;
        case Trigger::pipe_read: b.before_read(0); break;
        }
        const size_t sent_by_then = sent_to(5).size();
        const bool own = c.trigger == Trigger::filling_write || c.trigger == Trigger::commit ||
                         c.trigger == Trigger::close;
        if (own) {
            EXPECT_EQ(r.ok, lost.ok);
            EXPECT_EQ(r.value, lost.value);
        } else {
            if (c.trigger == Trigger::other_write) {
                EXPECT_TRUE(r.ok && r.value == 7) << "not the writer's loss";
            }
            dos::Result failure{};
            EXPECT_FALSE(b.release(5, failure)) << "the close reports it";
            EXPECT_EQ(failure.ok, lost.ok);
            EXPECT_EQ(failure.value, lost.value);
        }
        EXPECT_FALSE(b.flush_all());
        EXPECT_EQ(sent_to(5).size(), sent_by_then) << "the rest of a failed write was not kept";
    }
}

// Before a read the held bytes go out unless they are a disk file's or a
// pipe's and the read is of another disk file; a device's go out always.
TEST_F(OutputBufferTest, AReadFlushesOnlyWhatItsFeederMayWaitFor) {
    struct Case {
        const char* name;
        dos::HostFile written;
        dos::HostFile read;
        bool flushes;
    };
    const Case cases[] = {
        {"file, another file read", disk_file(1), disk_file(2), false},
        {"pipe, a file read", pipe, disk_file(2), false},
        {"file, the same file read", disk_file(1), disk_file(1), true},
        {"file, a pipe read", disk_file(1), pipe, true},
        {"file, a terminal read", disk_file(1), device, true},
        {"terminal, a file read", device, disk_file(2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host_files[1] = c.written;
        host_files[0] = c.read;
        Buffer b;
        ASSERT_TRUE(write(b, 1, "line\r\n").ok);
        b.before_read(0);
        EXPECT_EQ(sent_to(1), c.flushes ? "line\r\n" : "");
        ASSERT_TRUE(b.flush_all());
        EXPECT_EQ(sent_to(1), "line\r\n");
    }
}

// What a handle's file is gets asked once, however often the handle is
// written and read, and anew after a close: the number may then be another
// file's, here a device's, whose large writes leave at once again.
TEST_F(OutputBufferTest, TheKindOfAHandleIsAskedOnceUntilItIsClosed) {
    host_files[5] = pipe;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(write(buffer, 5, large('p')).ok);
        ASSERT_TRUE(write(buffer, 1, "x").ok);
        buffer.before_read(5);
    }
    EXPECT_EQ(described[5], 1);
    dos::Result failure{};
    ASSERT_TRUE(buffer.release(5, failure));
    EXPECT_EQ(sent_to(5), std::string(4 * Buffer::straight_through, 'p'));

    host_files[5] = device;
    sends.clear();
    ASSERT_TRUE(write(buffer, 5, large('d')).ok);
    EXPECT_EQ(described[5], 2);
    ASSERT_EQ(sends.size(), 1u) << "sent at once, not gathered as for the pipe";
    EXPECT_EQ(sends[0].bytes, large('d'));
}

}  // namespace
