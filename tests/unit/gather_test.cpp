// The gathering of lines into few writes against the line writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/dos/memory/memory.h"
#include "lib/gather.h"

namespace mem = dos::memory;

namespace {

// Gathered lines give the bytes that write_whole_line gives for each, in one
// write per scratch-full; a line longer than the scratch area goes alone.
TEST(GatherLines, SameBytesAsLineByLine) {
    const std::vector<std::string> lines = {"abc\n", "\n", "no line end", "x\r\n", std::string(40, 'y') + "\n",
                                            std::string(90, 'z') + "\n", "q\n", std::string(3, '\0') + "\n"};
    for (const uint8_t second : {uint8_t{0x0A}, uint8_t{0}}) {
        set_eol_sequence(0x0D, second);
        std::string want;
        mem::reset();
        for (const std::string& l : lines) {
            (void)write_whole_line(dos::stdout_handle, reinterpret_cast<const uint8_t*>(l.data()),
                                   static_cast<uint16_t>(l.size()));
        }
        want = mem::standard_output();

        mem::reset();
        uint8_t scratch[copy_slack + 2 + 64];  // room for texts of up to 64 bytes
        LineGather g;
        start_gather(g, dos::stdout_handle, scratch, sizeof scratch);
        for (const std::string& l : lines) {
            std::string padded = l + std::string(copy_slack, '#');
            gather_whole_line(g, reinterpret_cast<const uint8_t*>(padded.data()), static_cast<uint16_t>(l.size()));
        }
        EXPECT_TRUE(flush_gather(g));
        EXPECT_TRUE(g.complete);
        EXPECT_EQ(mem::standard_output(), want);
        // The first five lines are gathered; the 91-byte line is too long
        // for the scratch area and goes on its own (text, then line end),
        // after them; the last two are gathered again.
        const int eol = second ? 2 : 1;
        EXPECT_EQ(mem::call_log(),
                  (std::vector<std::string>{"write 1 " + std::to_string(3 + eol + eol + 11 + 3 + 40 + eol), "write 1 90",
                                            "write 1 " + std::to_string(eol),
                                            "write 1 " + std::to_string(1 + eol + 3 + eol)}));
    }
    set_eol_sequence(0x0D, 0x0A);
}

TEST(GatherLines, FailedAndShortWrites) {
    uint8_t scratch[copy_slack + 2 + 16];
    const std::string line = "abc\n" + std::string(copy_slack, '#');
    const uint8_t* text = reinterpret_cast<const uint8_t*>(line.data());
    LineGather g;

    mem::reset();
    mem::fail_nth(mem::Call::write, 0, dos::err_write_fault);
    start_gather(g, dos::stdout_handle, scratch, sizeof scratch);
    for (int i = 0; i < 20; ++i) gather_whole_line(g, text, 4);
    EXPECT_TRUE(g.failed);
    EXPECT_FALSE(g.complete);
    EXPECT_FALSE(flush_gather(g));
    EXPECT_EQ(mem::calls_made(), 1u) << "nothing is written after a failed write";

    mem::reset();
    mem::short_write_at(0);
    start_gather(g, dos::stdout_handle, scratch, sizeof scratch);
    for (int i = 0; i < 20; ++i) gather_whole_line(g, text, 4);
    EXPECT_TRUE(flush_gather(g)) << "a short write is no failure";
    EXPECT_FALSE(g.complete);
    EXPECT_GT(mem::calls_made(), 1u);
}

}  // namespace
