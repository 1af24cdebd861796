// The line counter's failures on the in-memory DOS: a count is never
// silently incomplete.
#include <gtest/gtest.h>

#include <functional>

#include "lib/messages.h"
#include "linecount/kadrix.h"
#include "program.h"

namespace mem = dos::memory;

namespace {

// Takes the wording from the same message constants the program uses, so a reworded message needs
// no change here. It adds no line end of its own.
std::string file_message(const std::string& name, const Message& m) {
    return text_of(msg::file_quote) + name + text_of(m);
}

// One run of the counter: `fault` is called once the files exist and just before the program
// starts, and `out` is compared with the whole of what the run puts out.
struct Case {
    const char* what;
    std::string tail;
    std::function<void()> fault;
    std::string out;
    int exit_code;
};

TEST(Kadrix, FailuresEndWithAMessageAndNoSum) {
    const std::string a_line = "    2\tA.TXT\r\n";
    // Fault numbers count from 0, so open 1 is the open of B.TXT. The third read falls after A.TXT
    // is reported, and its DOS error becomes the exit code. After the failed write only the count
    // before "A.TXT" is lost: counting goes on to the sum, but the exit code is 1.
    const Case cases[] = {
        {"both files counted, with the sum", " -s A.TXT B.TXT", [] {},
         a_line + "    1\tB.TXT\r\n    3\t[Sum]\r\n", 0},
        {"a delivered name that cannot be opened", " -s A.TXT B.TXT",
         [] { mem::fail_nth(mem::Call::open, 1, dos::err_access_denied); },
         a_line + file_message("B.TXT", msg::kadrix_cannot_open), 1},
        {"a handle that cannot be closed", " -s A.TXT B.TXT",
         [] { mem::fail_nth(mem::Call::close, 0, dos::err_invalid_handle); },
         a_line + file_message("A.TXT", msg::kadrix_cannot_close), 1},
        {"a missing directory after the first input", " -s A.TXT NODIR\\X.TXT", [] {},
         a_line + file_message("NODIR\\X.TXT", msg::not_found), 1},
        {"any other code from the directory search", " -s *.TXT",
         [] { mem::fail_nth(mem::Call::find_next, 0, dos::err_general_failure); },
         a_line + file_message("*.TXT", msg::kadrix_cannot_search), 1},
        {"a word that finds nothing", " -s A.TXT NOSUCH.TXT B.TXT", [] {},
         a_line + file_message("NOSUCH.TXT", msg::not_found), 1},
        {"a read failure ends at once with its code", " -s A.TXT B.TXT",
         [] { mem::fail_nth(mem::Call::read, 2, dos::err_read_fault); }, a_line, dos::err_read_fault},
        {"a failed write to standard output", " -s A.TXT B.TXT",
         [] { mem::fail_nth(mem::Call::write, 0, dos::err_write_fault); },
         "A.TXT\r\n    1\tB.TXT\r\n    3\t[Sum]\r\n", 1},
    };
    for (const Case& c : cases) {
        mem::reset();
        mem::add_file("A.TXT", "a\nb\n");
        // No line end follows "c", yet it counts as a line, which makes the sum 2 + 1 = 3.
        mem::add_file("B.TXT", "c");
        c.fault();
        ProgramRun r = run_program(kadrix_main, c.tail);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    }
}

TEST(Kadrix, StandardInputForAMissingDirectory) {
    mem::reset();
    mem::set_stdin("x\ny\rz");
    // With the missing directory as the first word, standard input is counted instead and A.TXT,
    // which does not exist here, brings no message. LF, a lone CR and the open end give 3 lines.
    ProgramRun r = run_program(kadrix_main, " NODIR\\X.TXT A.TXT");
    EXPECT_EQ(r.out, "    3\t" + text_of(msg::standard_input) + "\r\n");
    EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
