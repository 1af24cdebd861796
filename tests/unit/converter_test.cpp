// The converter's run on the in-memory DOS: write failures, short writes,
// read failures and a full name list.
#include <gtest/gtest.h>

#include "converter/convert.h"
#include "lib/messages.h"
#include "program.h"

namespace mem = dos::memory;

namespace {

TEST(Converter, FailedWriteEndsOnlyThatInputAndTheRunFails) {
    mem::reset();
    mem::add_file("A.TXT", "a1\na2\n");
    mem::add_file("B.TXT", "b1\n");
    mem::fail_nth(mem::Call::write, 0, dos::err_write_fault);
    ProgramRun r = run_program(converter_main, " -a A.TXT B.TXT");
    // A's first line failed: A ends there, its 0x1A still follows; B is converted.
    EXPECT_EQ(r.out, "\x1a" "b1\r\n\x1a");
    EXPECT_EQ(r.exit_code, 1);
}

TEST(Converter, ShortWriteGoesOnButFails) {
    mem::reset();
    mem::set_stdin("abcd\nef\n");
    mem::set_read_chunk(5);
    mem::short_write_at(1);  // call 0 is the first read; the lines of that load leave in one write
    ProgramRun r = run_program(converter_main, "");
    EXPECT_EQ(r.out, "abc" "ef\r\n");
    EXPECT_EQ(r.exit_code, 1);
}

TEST(Converter, ReadFailureWarnsWithTheLineNumberAndEndsWithItsCode) {
    mem::reset();
    mem::set_stdin("one\ntwo\n");
    mem::set_read_chunk(4);
    mem::fail_nth(mem::Call::read, 1, dos::err_read_fault);
    ProgramRun r = run_program(converter_main, "");
    EXPECT_EQ(r.out, "one\r\n");
    EXPECT_EQ(r.err, text_of(msg::standard_input) + "     2 : " + text_of(msg::read_error) + "\x07\r\n");
    EXPECT_EQ(r.exit_code, dos::err_read_fault);
}

TEST(Converter, FullNameListConvertsWhatFitsAndFails) {
    mem::reset();
    // 1000 names of 12 bytes and a NUL: more than the 10240 bytes of the list.
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        snprintf(name, sizeof name, "F%07d.TXT", i);
        mem::add_file(name, "x\n");
    }
    ProgramRun r = run_program(converter_main, " *.TXT");
    const std::string message = text_of(msg::too_many_files);
    ASSERT_EQ(r.out.substr(0, message.size()), message);
    // Each name takes 13 bytes and must leave room for the closing NUL.
    EXPECT_EQ(r.out.size() - message.size(), 787u * 3);
    EXPECT_EQ(r.exit_code, 1);
}

TEST(Converter, StandardInputInEveryOutputModeWithoutNames) {
    mem::reset();
    mem::set_stdin("x\n");
    ProgramRun r = run_program(converter_main, " -o");
    EXPECT_EQ(r.out, "x\r\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(mem::file_names().empty());
}

}  // namespace
