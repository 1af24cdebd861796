// The hosts' output buffer: small writes gathered, large ones sent at once
// behind what is held, in the order the writes came, and every loss
// reported to the write or close it belongs to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/dos/output_buffer.h"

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

using Buffer = dos::OutputBuffer<send, write_code>;

std::string large(char c) { return std::string(Buffer::straight_through, c); }

dos::Result write(Buffer& b, dos::Handle handle, const std::string& bytes) {
    return b.write(handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

class OutputBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        sends.clear();
        next_outcome = dos::Sent::all;
    }
    Buffer buffer;
};

// A large write goes out at once, behind what the buffer held for its
// handle, and for another handle the held bytes go first as well.
TEST_F(OutputBufferTest, LargeWritesGoStraightOnInOrder) {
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

}  // namespace
