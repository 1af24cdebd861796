// The in-place rewrite and -oPATH on the in-memory DOS: what each failure
// writes and leaves on the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "converter/convert.h"
#include "converter/files.h"
#include "lib/messages.h"
#include "program.h"

namespace mem = dos::memory;
using Disk = std::map<std::string, std::string>;

namespace {

const std::string old_a = "a\tb\n";        // the input before the rewrite
// With tab stops every 4 columns, the TAB after "a" stands in column 1 and fills columns 1 to 3,
// hence three spaces; the lone LF becomes CR LF.
const std::string new_a = "a   b\r\n";     // converted with -t4
const std::string old_bak = "old backup";

// Only the opening quote is added here, so whatever follows the name, a closing quote included,
// has to come from the message text.
std::string q(const std::string& name, const Message& m) { return "'" + name + text_of(m); }

// The index of the first write to a file (not to standard output or error),
// in a run without faults.
unsigned first_file_write(const std::string& tail, const std::function<void()>& setup) {
    // A dry run finds the index, so it holds for a later run only if that run starts from the same
    // reset, setup and tail. It counts calls of every kind in the log, which is what fail_call and
    // short_write_at are given, unlike the per-kind count of fail_nth.
    mem::reset();
    setup();
    run_program(converter_main, tail);
    const auto& log = mem::call_log();
    for (unsigned i = 0; i < log.size(); ++i) {
        // rfind with position 0 is a prefix test. The space after the handle number matters:
        // without it "write 1" would also match handles 10 to 19 and skip their writes.
        if (log[i].rfind("write ", 0) == 0 && log[i].rfind("write 1 ", 0) != 0 && log[i].rfind("write 2 ", 0) != 0) {
            return i;
        }
    }
    // ADD_FAILURE does not stop the test; the caller goes on with index 0, but the test is already
    // marked as failed.
    ADD_FAILURE() << "no write to a file";
    return 0;
}

// One row of the failure table. The output and the disk are compared whole, so a stray message or
// a leftover file fails the row as much as a missing one.
struct FailureCase {
    const char* what;
    std::function<void()> fault;  // planned after the disk is set up
    std::string out;
    int exit_code;
    Disk after;
};

// The old backup's bytes differ from the input's, so the disk afterwards shows whether A.BAK was
// kept, deleted or replaced.
void a_with_old_backup() {
    mem::add_file("A.TXT", old_a);
    mem::add_file("A.BAK", old_bak);
}

TEST(RewriteInPlace, EveryFailureLeavesTheDiskAsItSays) {
    const std::string tail = " -o -t4 A.TXT";
    const unsigned tmp_write = first_file_write(tail, a_with_old_backup);
    // fail_nth counts calls of one kind from 0: rename 0 moves A.TXT to A.BAK, rename 1 moves
    // A.TMP to A.TXT. Messages show the extension in lower case as the program builds it, while
    // the disk lists names in upper case. From the deletion of the old backup on, a failure leaves
    // A.TMP in place, since it already holds the whole converted text; a failed write, commit or
    // close before that removes it. A failed read differs from the other rows: no message, and the
    // DOS error itself as exit code.
    const FailureCase cases[] = {
        {"no failure", [] {}, "", 0, {{"A.TXT", new_a}, {"A.BAK", old_a}}},
        {"the temporary file cannot be created", [] { mem::fail_nth(mem::Call::create, 0, dos::err_access_denied); },
         q("A.tmp", msg::cannot_open), 1, {{"A.TXT", old_a}, {"A.BAK", old_bak}}},
        {"the input cannot be opened (and no empty temporary file stays)",
         [] { mem::fail_nth(mem::Call::open, 0, dos::err_access_denied); },
         q("A.TXT", msg::cannot_open), 1, {{"A.TXT", old_a}, {"A.BAK", old_bak}}},
        {"a read fails: a partial temporary file, the input unchanged",
         [] { mem::fail_nth(mem::Call::read, 0, dos::err_read_fault); },
         "", dos::err_read_fault, {{"A.TXT", old_a}, {"A.BAK", old_bak}, {"A.TMP", ""}}},
        {"the old backup cannot be deleted",
         [] { mem::fail_nth(mem::Call::remove, 1, dos::err_access_denied); },
         q("A.bak", msg::cannot_delete), 1, {{"A.TXT", old_a}, {"A.BAK", old_bak}, {"A.TMP", new_a}}},
        {"renaming the input to its backup fails",
         [] { mem::fail_nth(mem::Call::rename, 0, dos::err_access_denied); },
         q("A.TXT", msg::rename_to) + "A.bak" + text_of(msg::cannot_rename), 1, {{"A.TMP", new_a}, {"A.TXT", old_a}}},
        {"renaming the temporary file to the input's name fails",
         [] { mem::fail_nth(mem::Call::rename, 1, dos::err_access_denied); },
         q("A.tmp", msg::rename_to) + "A.TXT" + text_of(msg::cannot_rename), 1, {{"A.TMP", new_a}, {"A.BAK", old_a}}},
        {"a failed write to the temporary file keeps the input",
         [&] { mem::fail_call(tmp_write, dos::err_write_fault); },
         q("A.tmp", msg::incomplete_output), 1, {{"A.TXT", old_a}, {"A.BAK", old_bak}}},
        {"a short write to the temporary file keeps the input", [&] { mem::short_write_at(tmp_write); },
         q("A.tmp", msg::incomplete_output), 1, {{"A.TXT", old_a}, {"A.BAK", old_bak}}},
        {"a failed close of the temporary file keeps the input",
         [] { mem::fail_nth(mem::Call::close, 1, dos::err_write_fault); },
         q("A.tmp", msg::incomplete_output), 1, {{"A.TXT", old_a}, {"A.BAK", old_bak}}},
        {"another run holds the input's lock", [] { mem::hold_lock("A.TXT"); },
         q("A.TXT", msg::cannot_open), 1, {{"A.TXT", old_a}, {"A.BAK", old_bak}}},
        {"the temporary file's bytes cannot be written through to the disk: the input and its old backup stay",
         [] { mem::fail_nth(mem::Call::commit, 0, dos::err_write_fault); },
         q("A.tmp", msg::incomplete_output), 1, {{"A.TXT", old_a}, {"A.BAK", old_bak}}},
        {"the renames cannot be written through to the disk: the rewrite is not reported done",
         [] { mem::fail_nth(mem::Call::commit_directory, 0, dos::err_general_failure); },
         q("A.TXT", msg::incomplete_output), 1, {{"A.TXT", new_a}, {"A.BAK", old_a}}},
    };
    for (const FailureCase& c : cases) {
        // The reset comes first so that neither the disk nor a fault of the previous row reaches
        // this one, and so that tmp_write counts from the same start as in the dry run.
        mem::reset();
        a_with_old_backup();
        c.fault();
        ProgramRun r = run_program(converter_main, tail);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(disk(), c.after) << c.what;
    }
}

// A locked input is refused before anything of it changes, its old backup
// and a temporary file left by a killed run included: that file may belong
// to the run that holds the lock. The inputs before it stay rewritten.
TEST(RewriteInPlace, ALockedInputChangesNothingOnDisk) {
    mem::reset();
    const Disk before = {{"A.TXT", "a\n"},
                         {"B.TXT", "b\n"},
                         {"B.BAK", "an old backup of B"},
                         {"B.TMP", "the other run's converted text"}};
    for (const auto& [name, bytes] : before) mem::add_file(name, bytes);
    mem::hold_lock("B.TXT");
    ProgramRun r = run_program(converter_main, " -o A.TXT B.TXT");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, q("B.TXT", msg::cannot_open));
    // The expected disk is built from the starting one, so the three B files are required byte for
    // byte unchanged, and only A.TXT and its new backup differ.
    Disk after = before;
    after["A.TXT"] = "a\r\n";
    after["A.BAK"] = "a\n";
    EXPECT_EQ(disk(), after);
    // The disk alone would not show a file that was opened, or deleted and made again with the
    // same bytes. The log does: the lock attempt is the one call allowed to name a B file. "A.BAK"
    // does not match, as its B is not followed by a dot.
    for (const std::string& call : mem::call_log()) {
        EXPECT_TRUE(call.find("B.") == std::string::npos || call == "lock B.TXT") << "touched B: " << call;
    }
}

// The order that keeps a rewrite whole through a second run and a power
// cut: the lock before the stale temporary file goes; the converted text
// written through before the old backup is deleted; the renames written
// through once the run is done with their directory.
TEST(RewriteInPlace, LockAndWritesThroughInOrder) {
    mem::reset();
    a_with_old_backup();
    // A leftover temporary file gives the run something to delete, so that the place of this
    // deletion after the lock can be checked.
    mem::add_file("A.TMP", "stale");
    ProgramRun r = run_program(converter_main, " -o -t4 A.TXT");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(disk(), (Disk{{"A.TXT", new_a}, {"A.BAK", old_a}}));
    const auto& log = mem::call_log();
    std::string shown_log;
    for (const std::string& call : log) shown_log += "\n    " + call;
    // Adds the whole call log to any failure reported below, since a bare pair of indexes would
    // not show which order was found.
    SCOPED_TRACE("calls:" + shown_log);
    // Gives the index of the first log entry equal to the call. A missing call is reported by name
    // and yields the log's size, so the comparisons after it still run.
    auto at = [&](const std::string& call) {
        auto it = std::find(log.begin(), log.end(), call);
        EXPECT_NE(it, log.end()) << "no " << call;
        return it - log.begin();
    };
    // The in-memory DOS numbers handles from 5 as they are opened: the
    // lock's is 5, the input's 6, the temporary file's 7.
    ptrdiff_t last_write = -1;
    for (size_t i = 0; i < log.size(); ++i) {
        // The last write is wanted, not the first: a commit between two writes would leave the
        // later bytes uncovered.
        if (log[i].rfind("write 7 ", 0) == 0) last_write = static_cast<ptrdiff_t>(i);
    }
    EXPECT_LT(at("lock A.TXT"), at("delete A.TMP"));
    EXPECT_LT(at("delete A.TMP"), at("create A.TMP"));
    EXPECT_GT(last_write, at("create A.TMP"));
    EXPECT_LT(last_write, at("commit 7"));
    EXPECT_LT(at("commit 7"), at("close 7"));
    // Closing can still report a failed write, so the old backup may go only after the close has
    // succeeded.
    EXPECT_LT(at("close 7"), at("delete A.BAK"));
    // A DOS rename does not replace an existing file, so the old A.BAK has to be gone before the
    // input can take its name.
    EXPECT_LT(at("delete A.BAK"), at("rename A.TXT A.BAK"));
    // Between the two renames no A.TXT exists; the original is then A.BAK and the converted text
    // A.TMP.
    EXPECT_LT(at("rename A.TXT A.BAK"), at("rename A.TMP A.TXT"));
    EXPECT_LT(at("rename A.TMP A.TXT"), at("commit_directory A.TXT"));
    EXPECT_EQ(mem::open_handles(), 0u);
}

// A rewrite waits for one write-through of its own, its converted text; the
// renames of a directory's rewrites go through together, once the run
// leaves the directory or ends.
TEST(RewriteInPlace, OneDirectoryCommitForTheRewritesOfADirectory) {
    mem::reset();
    // E.TXT returns to the first directory after SUB, so that directory has to be committed a
    // second time.
    for (const char* name : {"A.TXT", "B.TXT", "SUB\\C.TXT", "SUB\\D.TXT", "E.TXT"}) mem::add_file(name, "x\n");
    ProgramRun r = run_program(converter_main, " -o A.TXT B.TXT SUB\\C.TXT SUB\\D.TXT E.TXT");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    std::vector<std::string> commits;
    for (const std::string& call : mem::call_log()) {
        // The prefix takes in both "commit 7" and "commit_directory ...", keeping their order
        // relative to each other.
        if (call.rfind("commit", 0) == 0) commits.push_back(call);
    }
    // Handle 7 comes back for each file because the previous file's handles are closed by then.
    // Each directory commit names the last file rewritten there: B.TXT on entering SUB, SUB\D.TXT
    // on leaving it, E.TXT at the end of the run.
    EXPECT_EQ(commits, (std::vector<std::string>{"commit 7", "commit 7", "commit_directory B.TXT", "commit 7",
                                                 "commit 7", "commit_directory SUB\\D.TXT", "commit 7",
                                                 "commit_directory E.TXT"}));
}

TEST(RewriteInPlace, SeveralFilesAndProgress) {
    mem::reset();
    mem::add_file("A.TXT", "1\n");
    // A lone CR is a line end too: "2\r" becomes "2\r\n", and the backup keeps the single CR.
    mem::add_file("B.TXT", "2\r");
    ProgramRun r = run_program(converter_main, " -v -o A.TXT B.TXT");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[A.TXT]\r\n[B.TXT]\r\n");
    EXPECT_EQ(disk(), (Disk{{"A.TXT", "1\r\n"}, {"A.BAK", "1\n"}, {"B.TXT", "2\r\n"}, {"B.BAK", "2\r"}}));
    EXPECT_EQ(mem::open_handles(), 0u);
}

// A refusal concerns one input: the others in the same run are still rewritten, but the exit code
// is 1 in every row.
TEST(RewriteInPlace, RefusesWhatWouldLoseAFile) {
    struct Case {
        const char* what;
        std::string tail;
        Disk before;
        std::string out;
        Disk after;
    };
    // In the first row A.TXT and A.C both derive A.BAK, so rewriting A.C would destroy the backup
    // just made of A.TXT. The spelling row works the same way: C and .\C lead to one C.BAK. In the
    // last row the existing OUT.TXT must not be truncated before an input is known to exist.
    const Case cases[] = {
        {"a second input sharing the first one's backup", " -o A.TXT A.C", {{"A.TXT", "t\n"}, {"A.C", "c\n"}},
         q("A.bak", msg::backup_taken), {{"A.C", "c\n"}, {"A.TXT", "t\r\n"}, {"A.BAK", "t\n"}}},
        {"an input named like a backup", " -o X.BAK", {{"X.BAK", "x\n"}}, q("X.BAK", msg::derived_name_input),
         {{"X.BAK", "x\n"}}},
        {"an input named like a temporary file", " -o x.tmp Y.TXT", {{"X.TMP", "x\n"}, {"Y.TXT", "y\n"}},
         q("X.TMP", msg::derived_name_input), {{"X.TMP", "x\n"}, {"Y.TXT", "y\r\n"}, {"Y.BAK", "y\n"}}},
        {"one file in two spellings is rewritten once", " -o C .\\C", {{"C", "c\tx\n"}},
         q(".\\C.bak", msg::backup_taken), {{"C", "c\tx\r\n"}, {"C.BAK", "c\tx\n"}}},
        {"-oPATH naming an input", " -oa.txt A.TXT", {{"A.TXT", "a\n"}}, q("a.txt", msg::output_is_input),
         {{"A.TXT", "a\n"}}},
        {"-oPATH with a word that finds nothing leaves the output alone", " -oOUT.TXT NOSUCH.TXT",
         {{"OUT.TXT", "keep"}}, q("NOSUCH.TXT", msg::not_found), {{"OUT.TXT", "keep"}}},
    };
    for (const Case& c : cases) {
        mem::reset();
        for (const auto& [name, bytes] : c.before) mem::add_file(name, bytes);
        ProgramRun r = run_program(converter_main, c.tail);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(disk(), c.after) << c.what;
    }
}

TEST(OutputPath, CollectsEveryInputAndClosesOnce) {
    mem::reset();
    mem::add_file("A.TXT", "a\n");
    mem::add_file("B.TXT", "b");
    ProgramRun r = run_program(converter_main, " -oOUT.TXT -a A.TXT B.TXT");
    EXPECT_EQ(r.exit_code, 0);
    // With -a each input's text is followed by its own 0x1A, and B.TXT gains no line end. The
    // literal is split because "\x1ab" would be read as a single hex escape.
    EXPECT_EQ(mem::contents("OUT.TXT"), "a\r\n\x1a" "b\x1a");
    EXPECT_EQ(mem::open_handles(), 0u);

    mem::reset();
    mem::add_file("A.TXT", "a\n");
    // The second close is the output's; its failure must reach the exit code even though every
    // write succeeded.
    mem::fail_nth(mem::Call::close, 1, dos::err_write_fault);  // the input's close is 0
    EXPECT_EQ(run_program(converter_main, " -oOUT.TXT A.TXT").exit_code, 1);
}

TEST(SetExtension, Table) {
    struct Case {
        const char* name;
        const char* bak;
        const char* none;
    };
    const Case cases[] = {
        {"FOO.TXT", "FOO.bak", "FOO"},
        {"FOO", "FOO.bak", "FOO"},
        {"FOO.", "FOO.bak", "FOO"},
        {"A:\\DOC\\FOO.TXT", "A:\\DOC\\FOO.bak", "A:\\DOC\\FOO"},
        {"..\\FOO.TXT", "..\\FOO.bak", "..\\FOO"},
        {".\\FOO.TXT", ".\\FOO.bak", ".\\FOO"},
        // A "." in a directory name is no extension.
        {"SUB.D\\FOO.TXT", "SUB.D\\FOO.bak", "SUB.D\\FOO"},
        {"SUB.D\\FOO", "SUB.D\\FOO.bak", "SUB.D\\FOO"},
        // The second byte of this character is a backslash.
        {"\x95\x5c.D\\X.C", "\x95\x5c.D\\X.bak", "\x95\x5c.D\\X"},
        {"\x95\x5c.C", "\x95\x5c.bak", "\x95\x5c"},
    };
    for (const Case& c : cases) {
        // The name is edited in place and can grow, "FOO" to "FOO.bak" by four bytes, so the
        // buffer needs room beyond the name and its NUL.
        char buffer[300];
        strcpy(buffer, c.name);
        set_extension(buffer, "bak");
        EXPECT_STREQ(buffer, c.bak) << c.name;
        strcpy(buffer, c.name);
        set_extension(buffer, "tmp");
        // Both extensions have three letters, so the expected name is the backup's with its last
        // three characters exchanged: "FOO.bak" gives "FOO." and then "FOO.tmp".
        std::string tmp = std::string(c.bak).substr(0, strlen(c.bak) - 3) + "tmp";
        EXPECT_EQ(std::string(buffer), tmp) << c.name;
        strcpy(buffer, c.name);
        // A null extension removes the dot as well, so "FOO." becomes "FOO"; the name is copied
        // afresh because the call before changed the buffer.
        set_extension(buffer, nullptr);
        EXPECT_STREQ(buffer, c.none) << c.name;
    }
}

}  // namespace
