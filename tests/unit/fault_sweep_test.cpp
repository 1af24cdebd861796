// Every DOS call of a run fails in turn. A fault-free run is made first and
// its call log taken; then the run is repeated once for every call of that
// log and every way the call can fail (the codes 2, 3, 5 and 0x1D, and for a
// write also a short write), and after each the disk is checked:
//
// - every input's original bytes are still on the disk, under its own name
//   or, in place, under its backup name; an input that was replaced holds
//   exactly its converted text, never a part of it;
// - nothing but the inputs and their derived names (.bak, .tmp) or the
//   output named by -oPATH was created, changed or deleted;
// - the exit code is 0 only when the run did all it was asked: the disk and
//   the standard output are those of the fault-free run. (The failures the
//   converter ignores by design, such as deleting a backup that does not
//   exist or closing an input, leave exactly that result.)
//
// The directory searches of both programs are swept once more with every DOS
// code a host can give (1 to 0x1F): a failed search ends the run with exit
// code 1 and a message naming the word, and changes nothing on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

#include "converter/convert.h"
#include "linecount/kadrix.h"
#include "program.h"

namespace mem = dos::memory;

namespace {

using Disk = std::map<std::string, std::string>;

struct Input {
    std::string name;  // as the disk holds it
    std::string backup;
    std::string temporary;
};

struct Sweep {
    const char* what;
    std::string tail;
    std::vector<std::string> directories;
    Disk before;  // every file at the start, inputs included
    std::vector<Input> inputs;
    std::set<std::string> output;  // a file the run may replace: the -oPATH file
    bool in_place;
};

const Sweep in_place_run = {
    "-o over three inputs, one with an old backup, one with a stale temporary file",
    " -o -t4 -m -n3 *.TXT sub/c",
    {"SUB"},
    {
        {"A.TXT", "a\tb  \r\nline two\n"},
        {"A.BAK", "an old backup of A"},
        {"B.TXT", std::string("b\0nul\nmore\r", 11)},  // a NUL: a warning on standard error
        {"SUB\\C", "c1\rc2\r\n"},
        {"SUB\\C.TMP", "left by an earlier run"},
        {"OTHER.DAT", "not named"},
        {"SUB\\KEEP.TXT", "not named either\n"},
    },
    {{"A.TXT", "A.BAK", "A.TMP"}, {"B.TXT", "B.BAK", "B.TMP"}, {"SUB\\C", "SUB\\C.BAK", "SUB\\C.TMP"}},
    {},
    true,
};

const Sweep output_path_run = {
    "-oPATH over two inputs, replacing an old output",
    " -oout.txt -a -u -r1 A.TXT sub/c",
    {"SUB"},
    {
        {"A.TXT", "a\tb\r\nline two\n"},
        {"SUB\\C", "c1\rc2\r\n"},
        {"OUT.TXT", "the previous output"},
        {"A.BAK", "a backup that stays"},
    },
    {{"A.TXT", "", ""}, {"SUB\\C", "", ""}},
    {"OUT.TXT"},
    false,
};

std::string with_nul_shown(const std::string& bytes) {
    std::string out;
    for (char c : bytes) out += c == 0 ? std::string("\\0") : std::string(1, c);
    return out;
}

void set_up(const Sweep& s) {
    mem::reset();
    for (const std::string& d : s.directories) mem::add_directory(d);
    for (const auto& [name, bytes] : s.before) mem::add_file(name, bytes);
}

bool is_derived_or_output(const Sweep& s, const std::string& name) {
    if (s.output.count(name)) return true;
    for (const Input& in : s.inputs) {
        if (name == in.name || (s.in_place && (name == in.backup || name == in.temporary))) return true;
    }
    return false;
}

// What is wrong with the disk and the exit code after a faulted run.
std::vector<std::string> problems(const Sweep& s, const ProgramRun& run, const Disk& clean_disk,
                                  const std::string& clean_out) {
    std::vector<std::string> found;
    const Disk now = disk();
    auto holds = [&](const std::string& name, const std::string& bytes) {
        auto it = now.find(name);
        return it != now.end() && it->second == bytes;
    };
    for (const Input& in : s.inputs) {
        const std::string& original = s.before.at(in.name);
        if (!holds(in.name, original) && !(s.in_place && holds(in.backup, original))) {
            found.push_back("the bytes of " + in.name + " are lost");
        }
        if (s.in_place && now.count(in.name) && !holds(in.name, original) &&
            !holds(in.name, clean_disk.at(in.name))) {
            found.push_back(in.name + " holds neither its old nor its whole converted text: " +
                            with_nul_shown(now.at(in.name)));
        }
    }
    for (const auto& [name, bytes] : now) {
        if (is_derived_or_output(s, name)) continue;
        auto before = s.before.find(name);
        if (before == s.before.end()) found.push_back(name + " was created");
        else if (before->second != bytes) found.push_back(name + " was changed");
    }
    for (const auto& [name, bytes] : s.before) {
        if (!is_derived_or_output(s, name) && !now.count(name)) found.push_back(name + " was deleted");
    }
    if (run.exit_code == 0 && (now != clean_disk || run.out != clean_out)) {
        found.push_back("exit code 0, but the run did not do all it was asked");
    }
    return found;
}

struct Fault {
    std::string label;
    uint16_t code;  // 0: a short write
};

std::vector<Fault> faults_for(const std::string& call) {
    std::vector<Fault> faults = {{"code 2", 2}, {"code 3", 3}, {"code 5", 5}, {"code 0x1D", 0x1D}};
    if (call.rfind("write ", 0) == 0) faults.push_back({"a short write", 0});
    return faults;
}

// Makes every call of the fault-free run fail in every way; gives the number
// of faults injected and reports each one that lost or touched something.
void sweep(const Sweep& s) {
    set_up(s);
    const ProgramRun clean = run_program(converter_main, s.tail);
    const Disk clean_disk = disk();
    const std::vector<std::string> calls = mem::call_log();
    ASSERT_EQ(clean.exit_code, 0) << s.what << ": " << clean.out;
    ASSERT_TRUE(problems(s, clean, clean_disk, clean.out).empty()) << s.what;
    for (const Input& in : s.inputs) {
        if (s.in_place) {
            ASSERT_EQ(clean_disk.at(in.backup), s.before.at(in.name)) << "the fault-free run rewrote " << in.name;
        }
    }

    unsigned injected = 0, survived = 0;
    std::vector<std::string> failures;
    for (unsigned index = 0; index < calls.size(); ++index) {
        for (const Fault& f : faults_for(calls[index])) {
            set_up(s);
            if (f.code == 0) mem::short_write_at(index); else mem::fail_call(index, f.code);
            const ProgramRun run = run_program(converter_main, s.tail);
            ++injected;
            const std::vector<std::string> wrong = problems(s, run, clean_disk, clean.out);
            if (wrong.empty()) {
                ++survived;
                continue;
            }
            std::string report = "call " + std::to_string(index) + " (" + calls[index] + ") failing with " +
                                 f.label + ", exit code " + std::to_string(run.exit_code) + ":";
            for (const std::string& w : wrong) report += "\n    " + w;
            failures.push_back(report);
        }
    }
    std::printf("%s: %zu calls, %u faults injected, %u survived with nothing lost or touched\n", s.what,
                calls.size(), injected, survived);
    for (const std::string& f : failures) ADD_FAILURE() << s.what << ": " << f;
}

struct SearchSweep {
    const char* what;
    void (*entry)();
    std::string tail;
    std::vector<std::string> words;       // the file-name words, as the messages show them
    std::vector<std::string> refusals;    // what may follow the quote and a word
    std::string quote;                    // what stands before the word
};

const Disk search_disk = {
    {"A.TXT", "a\n"}, {"B.TXT", "b1\nb2\n"}, {"NOTE.DAT", "n\n"}, {"SUB\\C.TXT", "c\n"}, {"SUB\\D.DAT", "d\n"},
};

const SearchSweep search_sweeps[] = {
    {"wadro -o", converter_main, " -o *.TXT SUB\\*.TXT SUB\\D.DAT", {"*.TXT", "SUB\\*.TXT", "SUB\\D.DAT"},
     {text_of(msg::not_found)}, "'"},
    {"kadrix -s", kadrix_main, " -s *.TXT SUB\\*.TXT SUB\\D.DAT", {"*.TXT", "SUB\\*.TXT", "SUB\\D.DAT"},
     {text_of(msg::not_found), text_of(msg::kadrix_cannot_search)}, text_of(msg::file_quote)},
};

void set_up_search_disk() {
    mem::reset();
    mem::add_directory("SUB");
    for (const auto& [name, bytes] : search_disk) mem::add_file(name, bytes);
    mem::set_stdin("from standard input\n");
}

// The lines of the clean run's output before its nth line.
std::string first_lines(const std::string& out, unsigned lines) {
    size_t end = 0;
    for (unsigned i = 0; i < lines; ++i) end = out.find("\r\n", end) + 2;
    return out.substr(0, end);
}

TEST(FaultSweep, EverySearchFailureEndsTheRunNamingTheWord) {
    for (const SearchSweep& s : search_sweeps) {
        set_up_search_disk();
        const ProgramRun clean = run_program(s.entry, s.tail);
        ASSERT_EQ(clean.exit_code, 0) << s.what << ": " << clean.out;
        const std::vector<std::string> calls = mem::call_log();

        unsigned words_started = 0;  // each word's search starts with find_first
        unsigned files_opened = 0;   // kadrix prints a file's line before the next search
        unsigned injected = 0;
        bool first_search = true;
        for (unsigned index = 0; index < calls.size(); ++index) {
            const std::string& call = calls[index];
            if (call.rfind("open ", 0) == 0 || call.rfind("lock ", 0) == 0) ++files_opened;
            const bool starts_word = call.rfind("find_first ", 0) == 0;
            if (!starts_word && call != "find_next") continue;
            if (starts_word) ++words_started;
            const std::string& word = s.words.at(words_started - 1);
            for (uint16_t code = 1; code <= 0x1F; ++code) {
                // "No more files" after the first entry is the listing's own end.
                if (!starts_word && code == dos::err_no_more_files) continue;
                set_up_search_disk();
                mem::fail_call(index, code);
                const ProgramRun run = run_program(s.entry, s.tail);
                ++injected;
                const std::string where = std::string(s.what) + ": call " + std::to_string(index) + " (" + call +
                                          ") failing with DOS code " + std::to_string(code);
                EXPECT_EQ(disk(), search_disk) << where;
                // kadrix counts standard input for a word whose directory does
                // not exist, when no file has been counted yet.
                if (s.entry == kadrix_main && first_search && code == dos::err_path_not_found) {
                    EXPECT_EQ(run.exit_code, 0) << where;
                    EXPECT_EQ(run.out, "    1\t" + text_of(msg::standard_input) + "\r\n    1\t[Sum]\r\n") << where;
                    continue;
                }
                EXPECT_EQ(run.exit_code, 1) << where;
                const std::string before = s.entry == kadrix_main ? first_lines(clean.out, files_opened) : "";
                bool named = false;
                for (const std::string& refusal : s.refusals) named |= run.out == before + s.quote + word + refusal;
                EXPECT_TRUE(named) << where << ": the output is " << run.out;
            }
            first_search = false;
        }
        std::printf("%s: %u search failures injected\n", s.what, injected);
    }
}

TEST(FaultSweep, InPlaceRewriteOfThreeInputs) { sweep(in_place_run); }

TEST(FaultSweep, OutputPath) { sweep(output_path_run); }

}  // namespace
