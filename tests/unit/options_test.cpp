// The option words of wadro, applied one after another to fresh settings, as
// the converter does; the help text and the errors end the run, which
// dos::memory::run catches.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "converter/options.h"
#include "converter/settings.h"
#include "lib/dos/memory/memory.h"
#include "lib/messages.h"

namespace mem = dos::memory;

namespace {

using Words = std::vector<std::string>;  // option words without their "-"

// Every field, one per line, so that a mismatch names the field.
std::string describe(const ConverterSettings& s) {
    // The two texts at the end are streamed only up to their NUL, so bytes left behind a
    // terminator never cause a mismatch. The expectations rely on this when they empty the
    // separator by setting just its first byte to 0.
    std::ostringstream os;
    os << "dbcs_aware " << s.dbcs_aware << "\ncompress_width " << s.compress_width
       << "\nexpand_width " << s.expand_width << "\nmin_compress_run " << s.min_compress_run
       << "\ncase_mode " << int(s.case_mode) << "\neol_mode " << int(s.eol_mode)
       << "\nline_zero_number " << s.line_zero_number << "\ntrim_trailing " << s.trim_trailing
       << "\nappend_eof_mark " << s.append_eof_mark << "\noutput_mode " << int(s.output_mode)
       << "\nstrip_controls " << s.strip_controls << "\nvalidate_lines " << s.validate_lines
       << "\nnumber_width " << int(s.number_width) << "\nnumbering " << s.numbering
       << "\nnumber_step " << s.number_step << "\ndelete_leading " << s.delete_leading
       << "\nverbose " << s.verbose << "\nkeep_quoted " << s.keep_quoted
       << "\noutput_path [" << s.output_path << "]\nnumber_separator [" << s.number_separator
       << "]\n";
    return os.str();
}

// mem::run takes a function without arguments, so the words reach apply_words through this
// pointer. The vector behind it must live until the run is over.
const Words* words_to_apply;

// A word that prints a message ends the run from inside parse_option_argument, so the words after
// it are not looked at.
void apply_words() {
    for (const std::string& word : *words_to_apply) parse_option_argument(word.c_str());
}

// Applies the words to the initial settings; gives the exit code, -1 when the
// parser returned from every word.
int apply(const Words& words) {
    // Simulated DOS and settings both start afresh for each call, so neither output nor options of
    // an earlier case can carry over. Anything arranged beforehand, such as a short write, would
    // not survive this, which is why the last test does these steps itself.
    mem::reset();
    init_settings();
    words_to_apply = &words;
    return mem::run(apply_words);
}

// The initial values, then what a finished option word always sets.
ConverterSettings after_options() {
    // This overwrites the global settings before copying them. Call it before apply(), never
    // between apply() and the comparison, or the result of the parser is lost.
    init_settings();
    ConverterSettings s = settings;
    // Set here once because every row whose words all finish expects it, even those that change
    // nothing else, such as "e".
    s.validate_lines = true;
    return s;
}

// One row: the words, and the fields they must change. As expect is a plain function pointer, its
// lambdas cannot capture anything; texts they share have to be static or at namespace scope.
struct SettingsCase {
    Words words;
    void (*expect)(ConverterSettings&);  // changes from after_options()
};

const std::string forty_bytes = "0123456789012345678901234567890123456789";

std::string repeated(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// Each lambda names only the fields that differ from after_options(), so a row also checks that
// every other field described keeps its initial value. The rows with "n5,1,0" set neither
// number_step nor line_zero_number, since 1 and 0 are what those hold from the start.
std::vector<SettingsCase> settings_cases() {
    // Static so that the lambda of the n_kanji row can use it without a capture.
    static const std::string kanji = "\x95\x5c";  // a trail byte that is a backslash
    // Width 5, step 1 and line zero number 0 come first, so that the long text lands in the fourth
    // place, the separator. Forty bytes are more than the 29 that are kept, with and without
    // quotes.
    static const std::string n_forty = "n5,1,0," + forty_bytes;
    static const std::string n_forty_quoted = "n5,1,0,'" + forty_bytes + "'";
    // Fifteen characters of two bytes make 30, one more than fits, so the cut falls inside the
    // last character.
    static const std::string n_kanji = "n5,1,0," + repeated(kanji, 15);
    // Most numbers are reduced to 16 bits before use: t65540 acts as t4, n5,65538 gives step 2 and
    // d-1 gives 65535. Only the third number of -n keeps 32 bits, so -3 becomes 4294967293 and
    // 4294967297 becomes 1. A missing or zero number means 8 for -t, and -s sets expand_width to 8
    // only if no -t has set it, before or after. A quote delimits the separator only as its first
    // byte; in a'b"c both quotes are plain text.
    return {
        // Letters and their effects; either case.
        {{"t4s4m"}, [](ConverterSettings& s) { s.expand_width = 4; s.compress_width = 4; s.trim_trailing = true; }},
        {{"T4S4M"}, [](ConverterSettings& s) { s.expand_width = 4; s.compress_width = 4; s.trim_trailing = true; }},
        {{"m", "u", "a", "b", "c", "v"}, [](ConverterSettings& s) {
             // Six words here and one word of six capitals in the next row must end in the same
             // settings, so letters may be joined or given apart.
             s.trim_trailing = true; s.case_mode = CaseMode::to_upper; s.append_eof_mark = true;
             s.keep_quoted = 1; s.strip_controls = true; s.verbose = true; }},
        {{"MUABCV"}, [](ConverterSettings& s) {
             // Same fields as the row above; a difference would mean that case or joining changes
             // a letter's effect.
             s.trim_trailing = true; s.case_mode = CaseMode::to_upper; s.append_eof_mark = true;
             s.keep_quoted = 1; s.strip_controls = true; s.verbose = true; }},
        {{"e"}, [](ConverterSettings&) {}},
        {{"k"}, [](ConverterSettings&) {}},
        {{"lu"}, [](ConverterSettings& s) { s.case_mode = CaseMode::to_upper; }},
        {{"ul"}, [](ConverterSettings& s) { s.case_mode = CaseMode::to_lower; }},
        {{"l"}, [](ConverterSettings& s) { s.case_mode = CaseMode::to_lower; }},
        // -t
        {{"t"}, [](ConverterSettings& s) { s.expand_width = 8; }},
        {{"t0"}, [](ConverterSettings& s) { s.expand_width = 8; }},
        {{"t16"}, [](ConverterSettings& s) { s.expand_width = 16; }},
        {{"t65540"}, [](ConverterSettings& s) { s.expand_width = 4; }},
        {{"t+"}, [](ConverterSettings& s) { s.expand_width = 8; }},
        {{"t+3"}, [](ConverterSettings& s) { s.expand_width = 3; }},
        {{"t4", "t2"}, [](ConverterSettings& s) { s.expand_width = 2; }},
        // -s and -z, in both orders and within one word
        {{"s"}, [](ConverterSettings& s) { s.compress_width = 8; s.expand_width = 8; }},
        {{"t2", "s"}, [](ConverterSettings& s) { s.compress_width = 8; s.expand_width = 2; }},
        {{"s", "t2"}, [](ConverterSettings& s) { s.compress_width = 8; s.expand_width = 2; }},
        {{"s255"}, [](ConverterSettings& s) { s.compress_width = 255; s.expand_width = 8; }},
        {{"s4", "z3"}, [](ConverterSettings& s) { s.compress_width = 4; s.expand_width = 8; s.min_compress_run = 3; }},
        {{"z3", "s4"}, [](ConverterSettings& s) { s.compress_width = 4; s.expand_width = 8; s.min_compress_run = 3; }},
        {{"s4z3"}, [](ConverterSettings& s) { s.compress_width = 4; s.expand_width = 8; s.min_compress_run = 3; }},
        {{"z"}, [](ConverterSettings& s) { s.min_compress_run = 8; }},
        {{"z255"}, [](ConverterSettings& s) { s.min_compress_run = 255; }},
        {{"s9", "z"}, [](ConverterSettings& s) { s.compress_width = 9; s.expand_width = 8; s.min_compress_run = 8; }},
        // -r
        {{"r"}, [](ConverterSettings& s) { s.eol_mode = EolMode::crlf; }},
        {{"r1"}, [](ConverterSettings& s) { s.eol_mode = EolMode::lf; }},
        {{"r2"}, [](ConverterSettings& s) { s.eol_mode = EolMode::cr; }},
        {{"r3"}, [](ConverterSettings& s) { s.eol_mode = EolMode::crlf_3; }},
        {{"r2", "r"}, [](ConverterSettings& s) { s.eol_mode = EolMode::crlf; }},
        // -d
        {{"d"}, [](ConverterSettings& s) { s.delete_leading = 0; }},
        {{"d3"}, [](ConverterSettings& s) { s.delete_leading = 3; }},
        {{"d-1"}, [](ConverterSettings& s) { s.delete_leading = 65535; }},
        {{"d3", "d0"}, [](ConverterSettings& s) { s.delete_leading = 0; }},
        // -k
        {{"k-t4"}, [](ConverterSettings& s) { s.dbcs_aware = false; s.expand_width = 4; }},
        {{"k-", "k"}, [](ConverterSettings&) {}},
        {{"K-"}, [](ConverterSettings& s) { s.dbcs_aware = false; }},
        // -o takes the rest of the word, unfolded, quotes and all.
        {{"o"}, [](ConverterSettings& s) { s.output_mode = OutputMode::in_place; }},
        {{"to"}, [](ConverterSettings& s) { s.expand_width = 8; s.output_mode = OutputMode::in_place; }},
        {{"ot4"}, [](ConverterSettings& s) { s.output_mode = OutputMode::to_path; memcpy(s.output_path, "t4", 3); }},
        {{"oOut.Txt"}, [](ConverterSettings& s) { s.output_mode = OutputMode::to_path; memcpy(s.output_path, "Out.Txt", 8); }},
        {{"o'a b'?"}, [](ConverterSettings& s) { s.output_mode = OutputMode::to_path; memcpy(s.output_path, "'a b'?", 7); }},
        {{"oOUT.TXT", "o"}, [](ConverterSettings& s) { s.output_mode = OutputMode::in_place; memcpy(s.output_path, "OUT.TXT", 8); }},
        {{"o", "oB"}, [](ConverterSettings& s) { s.output_mode = OutputMode::to_path; memcpy(s.output_path, "B", 2); }},
        // -n: N, M, L and STR
        {{"n"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; }},
        {{"N"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; }},
        {{"n3,10,100,'- '"}, [](ConverterSettings& s) {
             // The numbers go to width, step and line zero number in that order. The quotes are
             // dropped and keep the trailing blank, so the separator is two bytes and its NUL. A
             // later plain "n" resets width and step but leaves the number and separator, as the
             // row "n3,2,7,X", "n" shows.
             s.numbering = true; s.number_width = 3; s.number_step = 10; s.line_zero_number = 100;
             memcpy(s.number_separator, "- ", 3); }},
        {{"n0"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 0; }},
        {{"n16"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 16; }},
        {{"n5m"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; }},
        {{"n+5"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; }},
        {{"n?"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; }},
        {{"n,,5"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; s.line_zero_number = 5; }},
        {{"n5,0"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; }},
        {{"n5,"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; }},
        {{"n5,-1"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; s.number_step = 65535; }},
        {{"n5,65538"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; s.number_step = 2; }},
        {{"n5,1,-3"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; s.line_zero_number = 4294967293u; }},
        {{"n5,1,4294967297"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; s.line_zero_number = 1; }},
        {{"n5,1,9,"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; s.line_zero_number = 9; s.number_separator[0] = 0; }},
        {{"n5,1,0,"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; s.number_separator[0] = 0; }},
        {{"n5,1,0,''"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; s.number_separator[0] = 0; }},
        {{"n5,1,0,'ab"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; memcpy(s.number_separator, "ab", 3); }},
        {{"n5,1,0,\"a'b\"cd"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; memcpy(s.number_separator, "a'b", 4); }},
        {{"n5,1,0,a'b\"c"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; memcpy(s.number_separator, "a'b\"c", 6); }},
        {{"n5,1,0,Ab,C"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; memcpy(s.number_separator, "Ab,C", 5); }},
        {{n_forty}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; memcpy(s.number_separator, forty_bytes.data(), 29); s.number_separator[29] = 0; }},
        {{n_forty_quoted}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; memcpy(s.number_separator, forty_bytes.data(), 29); s.number_separator[29] = 0; }},
        // 29 bytes cut the fifteenth double-byte character after its lead byte.
        {{n_kanji}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; memcpy(s.number_separator, repeated(kanji, 15).data(), 29); s.number_separator[29] = 0; }},
        {{"n3,2,7,X", "n"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; s.line_zero_number = 7; memcpy(s.number_separator, "X", 2); }},
        // -n ends the word: the letters behind it are not applied.
        {{"n5,1,0,x", "t4"}, [](ConverterSettings& s) { s.numbering = true; s.number_width = 5; memcpy(s.number_separator, "x", 2); s.expand_width = 4; }},
        {{"tn"}, [](ConverterSettings& s) { s.expand_width = 8; s.numbering = true; s.number_width = 5; }},
    };
}

// Runs each row from initial settings and compares every described field at once. The exit code
// must be -1 and the output empty, which shows that no word was rejected or answered with a text.
TEST(Options, WordsGiveSettings) {
    for (const SettingsCase& c : settings_cases()) {
        std::string words;
        for (const std::string& w : c.words) words += " -" + w;
        // Taken before apply() because after_options() resets the global settings that the parser
        // is about to fill.
        ConverterSettings expected = after_options();
        c.expect(expected);
        EXPECT_EQ(apply(c.words), -1) << words;
        EXPECT_EQ(describe(settings), describe(expected)) << words;
        EXPECT_EQ(mem::standard_output(), "") << words;
    }
}

// Words that end the run, with the exit code and the one text they must print.
struct EndCase {
    Words words;
    int exit_code;
    const Message* message;
};

// The usage text exits with 0, errors with 1, and the first of them met from the left decides:
// "x?" is a bad option, though a question mark follows.
TEST(Options, HelpAndErrorsEndTheRun) {
    // A minus is accepted only after k or as the sign of a number, so "t4-m" fails. The number of
    // -z must be smaller than that of -s, whichever comes first: "s4", "z4" fails as 4 is not
    // below 4, and "s", "z" fails because both default to 8. A negative number wraps to a large
    // one, so t-1 is out of range like t17.
    const EndCase cases[] = {
        {{""}, 0, &msg::usage},
        {{"?"}, 0, &msg::usage},
        {{"t4?"}, 0, &msg::usage},
        {{"T?"}, 0, &msg::usage},
        {{"k-?"}, 0, &msg::usage},
        {{"x"}, 1, &msg::bad_option},
        {{"t4-m"}, 1, &msg::bad_option},
        {{"4"}, 1, &msg::bad_option},
        {{"+"}, 1, &msg::bad_option},
        {{","}, 1, &msg::bad_option},
        {{"t4,"}, 1, &msg::bad_option},
        {{"x?"}, 1, &msg::bad_option},
        {{"\x95\x5c"}, 1, &msg::bad_option},
        {{"t17"}, 1, &msg::value_out_of_range},
        {{"t-1"}, 1, &msg::value_out_of_range},
        {{"s256"}, 1, &msg::value_out_of_range},
        {{"s-1"}, 1, &msg::value_out_of_range},
        {{"z256"}, 1, &msg::value_out_of_range},
        {{"s4", "z4"}, 1, &msg::value_out_of_range},
        {{"z4", "s4"}, 1, &msg::value_out_of_range},
        {{"z4", "s3"}, 1, &msg::value_out_of_range},
        {{"s4z5"}, 1, &msg::value_out_of_range},
        {{"s", "z"}, 1, &msg::value_out_of_range},
        {{"z", "s"}, 1, &msg::value_out_of_range},
        {{"r4"}, 1, &msg::value_out_of_range},
        {{"r-1"}, 1, &msg::value_out_of_range},
        {{"n17"}, 1, &msg::value_out_of_range},
        // A later word is never reached.
        {{"x", "?"}, 1, &msg::bad_option},
        {{"?", "x"}, 0, &msg::usage},
        {{"t4", "-"}, 1, &msg::bad_option},
    };
    for (const EndCase& c : cases) {
        std::string words;
        for (const std::string& w : c.words) words += " -" + w;
        EXPECT_EQ(apply(c.words), c.exit_code) << words;
        // Built with the stored length, so the comparison covers the whole message and would
        // notice an output that is cut short or has extra bytes.
        EXPECT_EQ(mem::standard_output(), std::string(c.message->text, c.message->length)) << words;
        EXPECT_EQ(mem::standard_error(), "") << words;
        // One write of the whole text, and nothing else.
        EXPECT_EQ(mem::call_log(), std::vector<std::string>{"write 1 " + std::to_string(c.message->length)})
            << words;
        // The flag is set when a word is finished, and a single word that ends the run never gets
        // that far, even if letters before the failing one were applied, as in "t4-m". With
        // several words an earlier one may have finished and set it, as "t4" does before "-", so
        // those rows are left out.
        if (c.words.size() == 1) {
            EXPECT_FALSE(settings.validate_lines) << words;
        }
    }
}

// The run still ends with code 0 and after a single call, although only half of the text was
// taken: 635 of 1271 bytes.
TEST(Options, AShortWriteOfTheHelpIsNotRetried) {
    mem::reset();
    // Must follow the reset, which would discard it. Call 0 is the first one, here the write of
    // the help text.
    mem::short_write_at(0);
    init_settings();
    // A named object, because words_to_apply keeps its address until mem::run returns.
    const Words words{"?"};
    words_to_apply = &words;
    EXPECT_EQ(mem::run(apply_words), 0);
    EXPECT_EQ(mem::standard_output().size(), msg::usage.length / 2);
    EXPECT_EQ(mem::calls_made(), 1u);
}

}  // namespace
