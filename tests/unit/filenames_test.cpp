// File-name expansion over the in-memory DOS: the names that words deliver,
// the FileList and its storage limit, one name at a time, and the caller's
// search record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/args.h"
#include "lib/dos/memory/memory.h"
#include "lib/filenames.h"
#include "shown.h"

namespace mem = dos::memory;

namespace {

// Code page 932 names. 表's second byte is the code of the backslash.
#define KANJI "\x8a\xbf\x8e\x9a"
#define HYO "\x95\x5c"

constexpr uint16_t mask = dos::attr_read_only;

// The current directory, then the entries of its subdirectories. The
// search gives them in the order of their DOS names.
void make_disk() {
    mem::reset();
    mem::add_file("A.C", "a");
    mem::add_file("B.C", "b");
    mem::add_file("README", "r");
    mem::add_file("HID.C", "h", mem::attr_hidden);
    mem::add_file("SYS.C", "s", mem::attr_system);
    mem::add_file("RO.C", "ro", mem::attr_read_only);
    mem::add_directory("SUB");
    mem::add_file("MAKEFILE", "m");
    mem::add_file("X.TXT", "x");
    mem::add_file(KANJI ".C", "k");
    mem::add_file(HYO ".C", "h");
    mem::add_directory(HYO);
    mem::add_file("SUB\\S1.C", "1");
    mem::add_file("SUB\\S2.H", "2");
    mem::add_file("SUB\\NOEXT", "n");
    mem::add_file(HYO "\\Z.C", "z");
}

// Puts the words into arg_list as the command-line module leaves them: in its
// tail copy, behind one option word, with the expansion not yet started.
void set_file_words(const std::vector<std::string>& file_words, bool with_option = true) {
    arg_list = ArgList{};
    std::vector<std::string> all;
    if (with_option) all.push_back("-n");
    all.insert(all.end(), file_words.begin(), file_words.end());
    size_t at = 0;
    for (const std::string& w : all) {
        ASSERT_LE(at + w.size() + 1, sizeof arg_list.tail_text) << "words too long for a command tail";
        memcpy(arg_list.tail_text + at, w.c_str(), w.size() + 1);
        arg_list.words[arg_list.word_count++] = arg_list.tail_text + at;
        at += w.size() + 1;
    }
    arg_list.option_count = with_option ? 1 : 0;
    arg_list.file_arg_count = static_cast<uint16_t>(file_words.size());
    arg_list.first_file_arg = arg_list.option_count;
    arg_list.next_file_arg = arg_list.option_count;
    arg_list.file_args_left = arg_list.file_arg_count;
    expansion_reset();
}

using ::shown;

std::string shown(const std::vector<std::string>& names) {
    std::string out = "[";
    for (const std::string& n : names) out += (out.size() > 1 ? ", " : "") + shown(n);
    return out + "]";
}

// The names in the list, walked as the converter walks it.
std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const char* name = file_list_rewind(); name != nullptr && *name != 0; name = file_list_next()) {
        names.push_back(name);
    }
    return names;
}

struct Expansion {
    std::vector<std::string> words;
    std::vector<std::string> names;
    FillStatus fill;
    // For a word that finds nothing: that word, as it stands after the
    // expansion, and what next_expanded_name returns for it.
    std::string failing_word = "";
    ExpandStatus failure = ExpandStatus::delivered;
    // The words as they stand afterwards, when they change.
    std::vector<std::string> words_after = {};
};

constexpr ExpandStatus nothing_found = ExpandStatus::nothing_found;
constexpr ExpandStatus no_directory = ExpandStatus::no_directory;
constexpr ExpandStatus bad_argument = ExpandStatus::bad_argument;

const Expansion expansions[] = {
    {{"*.c"}, {"A.C", "B.C", "RO.C", KANJI ".C", HYO ".C"}, FillStatus::done},
    {{"*"}, {"A.C", "B.C", "MAKEFILE", "README", "RO.C", "X.TXT", KANJI ".C", HYO ".C"}, FillStatus::done},
    {{"*.*"}, {"A.C", "B.C", "RO.C", "X.TXT", KANJI ".C", HYO ".C"}, FillStatus::done},
    {{"*."}, {"MAKEFILE", "README"}, FillStatus::done},
    {{"readme"}, {"README"}, FillStatus::done},
    {{"README."}, {"README"}, FillStatus::done},
    {{"a.c."}, {}, FillStatus::not_found, "a.c.", nothing_found},
    {{"b.c", "a.c", "b.c"}, {"B.C", "A.C", "B.C"}, FillStatus::done},
    {{"sub/*.c"}, {"SUB\\S1.C"}, FillStatus::done, "", ExpandStatus::delivered, {"sub\\*.c"}},
    {{"Sub\\*"}, {"SUB\\NOEXT", "SUB\\S1.C", "SUB\\S2.H"}, FillStatus::done, "", ExpandStatus::delivered,
     {"Sub\\*"}},
    {{"sub\\*."}, {"SUB\\NOEXT"}, FillStatus::done},
    {{"[ab].c"}, {"A.C", "B.C"}, FillStatus::done},
    {{"[!a].c"}, {"A.C"}, FillStatus::done},
    {{"^a.c"}, {"B.C", HYO ".C"}, FillStatus::done},
    {{"?.c"}, {"A.C", "B.C", HYO ".C"}, FillStatus::done},
    {{HYO "\\*.c"}, {HYO "\\Z.C"}, FillStatus::done},
    {{"*.c", "nosuch.*", "b.c"}, {"A.C", "B.C", "RO.C", KANJI ".C", HYO ".C"}, FillStatus::not_found,
     "nosuch.*", nothing_found},
    {{"hid.c"}, {}, FillStatus::not_found, "hid.c", nothing_found},
    {{"sub"}, {}, FillStatus::not_found, "sub", nothing_found},
    {{"sub\\"}, {}, FillStatus::not_found, "sub\\", nothing_found},
    {{"nodir\\*.c"}, {}, FillStatus::not_found, "nodir\\*.c", no_directory},
    // The failing word is shown with its slashes turned, also when it ends
    // inside a double-byte character.
    {{"a.c", "nodir/x.c"}, {"A.C"}, FillStatus::not_found, "nodir\\x.c", no_directory},
    {{"x\x88"}, {}, FillStatus::not_found, "x\x88", bad_argument},
    {{"sub/x\x88"}, {}, FillStatus::not_found, "sub\\x\x88", bad_argument},
    // A malformed pattern matches nothing.
    {{"[ab"}, {}, FillStatus::not_found, "[ab", nothing_found},
};

const char* fill_name(FillStatus s) {
    switch (s) {
    case FillStatus::done: return "done";
    case FillStatus::not_found: return "not_found";
    case FillStatus::list_full: return "list_full";
    }
    return "?";
}

TEST(FillFileList, ExpandsEveryWordInOrder) {
    for (const Expansion& e : expansions) {
        SCOPED_TRACE("words " + shown(e.words));
        make_disk();
        set_file_words(e.words);
        arg_list.next_file_arg = 0;  // wherever the cursor was, the fill starts over
        arg_list.file_args_left = 0;
        static char storage[10240];
        file_list_init(storage, sizeof storage);

        FillResult r = fill_file_list(mask);
        EXPECT_STREQ(fill_name(r.status), fill_name(e.fill));
        EXPECT_EQ(r.count, e.names.size());
        EXPECT_EQ(file_list.name_count, e.names.size());
        EXPECT_EQ(file_list.cursor, storage);
        EXPECT_EQ(shown(listed_names()), shown(e.names));
        if (e.fill == FillStatus::not_found) {
            ASSERT_NE(arg_list.current_arg, nullptr);
            EXPECT_EQ(shown(arg_list.current_arg), shown(e.failing_word));
        }
        for (size_t i = 0; i < e.words_after.size(); ++i) {
            EXPECT_EQ(shown(arg_list.words[arg_list.first_file_arg + i]), shown(e.words_after[i]));
        }
    }
}

std::string status_name(ExpandStatus s) {
    switch (s) {
    case ExpandStatus::delivered: return "delivered";
    case ExpandStatus::exhausted: return "exhausted";
    case ExpandStatus::nothing_found: return "nothing_found";
    case ExpandStatus::no_directory: return "no_directory";
    case ExpandStatus::bad_argument: return "bad_argument";
    case ExpandStatus::search_failed: return "search_failed";
    }
    return "?";
}

TEST(NextExpandedName, DeliversTheSameNamesOneAtATime) {
    for (const Expansion& e : expansions) {
        SCOPED_TRACE("words " + shown(e.words));
        make_disk();
        set_file_words(e.words);
        char destination[delivery_size + 8];
        std::vector<std::string> names;
        ExpandStatus status;
        while ((status = next_expanded_name(destination, mask)) == ExpandStatus::delivered) {
            names.push_back(destination);
            EXPECT_EQ(destination[strlen(destination) + 1], 0) << "a delivery ends with two NULs";
        }
        EXPECT_EQ(shown(names), shown(e.names));
        if (e.fill == FillStatus::done) {
            EXPECT_EQ(status_name(status), "exhausted");
        } else {
            EXPECT_EQ(status_name(status), status_name(e.failure));
            EXPECT_EQ(shown(arg_list.current_arg), shown(e.failing_word));
        }
    }
}

TEST(FillFileList, StorageHoldsTheNamesBackToBack) {
    make_disk();
    set_file_words({"sub/*.c", "b.c"});
    char storage[64];
    memset(storage, 0xEE, sizeof storage);
    file_list_init(storage, sizeof storage);
    FillResult r = fill_file_list(mask);
    EXPECT_EQ(r.status, FillStatus::done);
    EXPECT_EQ(r.count, 2);
    const char expected[] = "SUB\\S1.C\0B.C\0";  // and the literal's NUL closes the list
    EXPECT_EQ(std::string(storage, sizeof expected), std::string(expected, sizeof expected));
}

TEST(FillFileList, StopsWhenANameDoesNotFit) {
    struct Case {
        uint16_t capacity;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {12, {"A.C", "B.C"}},          // RO.C needs 5 bytes and the closing NUL
        {13, {"A.C", "B.C"}},
        {14, {"A.C", "B.C", "RO.C"}},  // then the fourth name is refused
        {2, {}},
        {0, {}},                       // no storage at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity));
        make_disk();
        set_file_words({"*.c"});
        char storage[32];
        memset(storage, 0xEE, sizeof storage);
        file_list_init(storage, c.capacity);
        FillResult r = fill_file_list(mask);
        EXPECT_EQ(r.status, FillStatus::list_full);
        EXPECT_EQ(shown(listed_names()), shown(c.names));
        for (size_t i = c.capacity; i < sizeof storage; ++i) {
            ASSERT_EQ(static_cast<uint8_t>(storage[i]), 0xEE) << "written beyond the storage at " << i;
        }
    }
}

// A full list leaves its last search open; a new fill starts from the first
// word all the same.
TEST(FillFileList, RefillAfterAFullListStartsOver) {
    make_disk();
    set_file_words({"*.c"});
    char small[12];
    file_list_init(small, sizeof small);
    ASSERT_EQ(fill_file_list(mask).status, FillStatus::list_full);
    char large[64];
    file_list_init(large, sizeof large);
    EXPECT_EQ(fill_file_list(mask).status, FillStatus::done);
    EXPECT_EQ(shown(listed_names()), shown(std::vector<std::string>{"A.C", "B.C", "RO.C", KANJI ".C", HYO ".C"}));
}

TEST(FillFileList, LongestDirectoryAndNameFitExactly) {
    // 14 directories of 8 letters: a 126-byte directory part, the longest
    // that leaves room for a wildcard in a 127-byte word.
    std::string directory;
    for (int i = 0; i < 14; ++i) directory += std::string(8, static_cast<char>('A' + i)) + "\\";
    ASSERT_EQ(directory.size(), 126u);
    const std::string word = directory + "*";
    const std::string name = directory + "ABCDEFGH.TXT";

    for (uint16_t capacity : {140, 139}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        mem::reset();
        mem::add_directory(directory.substr(0, 125));
        mem::add_file(name, "x");
        set_file_words({word}, false);  // a 127-byte word leaves no room for an option
        char storage[160];
        memset(storage, 0xEE, sizeof storage);
        file_list_init(storage, capacity);
        FillResult r = fill_file_list(mask);
        if (capacity == 140) {
            EXPECT_EQ(r.status, FillStatus::done);
            EXPECT_EQ(shown(listed_names()), shown(std::vector<std::string>{name}));
        } else {
            EXPECT_EQ(r.status, FillStatus::list_full);
            EXPECT_EQ(r.count, 0);
        }
        for (size_t i = capacity; i < sizeof storage; ++i) ASSERT_EQ(static_cast<uint8_t>(storage[i]), 0xEE);
    }
}

TEST(FileList, WalkEndsWithTheEmptyNameThenNothing) {
    make_disk();
    set_file_words({"a.c", "b.c"});
    char storage[32];
    file_list_init(storage, sizeof storage);
    ASSERT_EQ(fill_file_list(mask).count, 2);
    EXPECT_STREQ(file_list_rewind(), "A.C");
    EXPECT_EQ(file_list.names_left, 2);
    EXPECT_STREQ(file_list_next(), "B.C");
    const char* closing = file_list_next();
    ASSERT_NE(closing, nullptr);
    EXPECT_STREQ(closing, "");
    EXPECT_EQ(file_list.names_left, 0);
    EXPECT_EQ(file_list_next(), nullptr);
    EXPECT_EQ(file_list.cursor, closing) << "the cursor stays when no name is left";
    EXPECT_STREQ(file_list_rewind(), "A.C");
    EXPECT_EQ(file_list.names_left, 2);

    file_list_init(nullptr, 0);
    EXPECT_EQ(file_list_rewind(), nullptr);
    EXPECT_EQ(file_list_next(), nullptr);
}

TEST(NextExpandedName, FailingWordIsReportedOnceThenTheNextWordGoesOn) {
    make_disk();
    set_file_words({"nosuch.c", "a.c"});
    char destination[delivery_size];
    EXPECT_EQ(status_name(next_expanded_name(destination, mask)), "nothing_found");
    EXPECT_STREQ(arg_list.current_arg, "nosuch.c");
    EXPECT_EQ(status_name(next_expanded_name(destination, mask)), "delivered");
    EXPECT_STREQ(destination, "A.C");
    EXPECT_STREQ(arg_list.current_arg, "a.c");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(status_name(next_expanded_name(destination, mask)), "exhausted");
}

// The line counter opens and reads each file, and other code may search with
// a record of its own, between two requests: the expansion's search goes on.
TEST(NextExpandedName, SearchSurvivesFileWorkBetweenRequests) {
    make_disk();
    set_file_words({"*."});
    dos::SearchRecord own{};
    dos::set_dta(&own);
    char destination[delivery_size];

    ASSERT_EQ(next_expanded_name(destination, mask), ExpandStatus::delivered);
    EXPECT_STREQ(destination, "MAKEFILE");

    dos::Result opened = dos::open_file(destination, 0);
    ASSERT_TRUE(opened.ok);
    char bytes[8];
    ASSERT_TRUE(dos::read_file(opened.value, bytes, sizeof bytes).ok);
    ASSERT_TRUE(dos::close_file(opened.value).ok);
    ASSERT_TRUE(dos::find_first("SUB\\*.*", mask).ok);
    EXPECT_STREQ(own.name, "NOEXT");

    ASSERT_EQ(next_expanded_name(destination, mask), ExpandStatus::delivered);
    EXPECT_STREQ(destination, "README");
    EXPECT_EQ(next_expanded_name(destination, mask), ExpandStatus::exhausted);
    EXPECT_EQ(dos::get_dta(), &own);
    EXPECT_STREQ(own.name, "NOEXT");
    ASSERT_TRUE(dos::find_next().ok) << "the caller's own search goes on too";
    EXPECT_STREQ(own.name, "S1.C");
}

// Every way out of expand_argument puts the caller's record back, untouched.
TEST(ExpandArgument, CallersSearchRecordIsRestoredOnEveryWayOut) {
    struct Case {
        const char* what;
        const char* first_word;   // started before the call under test, if any
        const char* word;         // nullptr: continue
        bool with_destination;
        ExpandStatus expected;
    };
    const Case cases[] = {
        {"delivered", nullptr, "*.c", true, ExpandStatus::delivered},
        {"continued", "*.c", nullptr, true, ExpandStatus::delivered},
        {"plain name continued", "a.c", nullptr, true, ExpandStatus::exhausted},
        {"wildcard search ended", "sub\\*.h", nullptr, true, ExpandStatus::exhausted},
        {"nothing found", nullptr, "nosuch", true, ExpandStatus::nothing_found},
        {"no directory", nullptr, "nodir\\x", true, static_cast<ExpandStatus>(dos::err_path_not_found)},
        {"broken word", nullptr, "x\x88", true, ExpandStatus::bad_argument},
        {"no destination", nullptr, "a.c", false, ExpandStatus::bad_argument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_disk();
        expansion_reset();
        char destination[delivery_size];
        char first[32] = {};
        if (c.first_word != nullptr) {
            strcpy(first, c.first_word);
            ASSERT_EQ(expand_argument(first, destination, mask), ExpandStatus::delivered);
        }
        dos::SearchRecord own;
        memset(&own, 0xAB, sizeof own);
        dos::set_dta(&own);
        char word[32] = {};
        if (c.word != nullptr) strcpy(word, c.word);
        ExpandStatus status =
            expand_argument(c.word ? word : nullptr, c.with_destination ? destination : nullptr, mask);
        EXPECT_EQ(status_name(status), status_name(c.expected));
        EXPECT_EQ(dos::get_dta(), &own);
        for (size_t i = 0; i < sizeof own; ++i) {
            ASSERT_EQ(reinterpret_cast<uint8_t*>(&own)[i], 0xAB) << "the caller's record changed at " << i;
        }
    }
}

// A DOS code from the search is never taken for one of the expansion's own
// states. Only the first call of a search may say that the directory lists
// nothing (0x12, 2) or does not exist (3); every other code, and any code but
// "no more files" later in the search, is a failed search with its code kept.
// After it, the next request goes on with the next word.
TEST(ExpandArgument, EverySearchFailureIsTold) {
    struct Place {
        const char* what;
        mem::Call call;
        const char* word;
        std::vector<std::string> delivered_first;
    };
    const Place places[] = {
        {"the first call", mem::Call::find_first, "*.c", {}},
        {"a later call, before any entry matched", mem::Call::find_next, "b.c", {}},
        {"a later call, after a name was delivered", mem::Call::find_next, "*.c", {"A.C"}},
    };
    for (const Place& place : places) {
        for (uint16_t code = 1; code <= 0x1F; ++code) {
            if (place.call == mem::Call::find_next && code == dos::err_no_more_files) continue;  // the normal end
            SCOPED_TRACE(std::string(place.what) + ", DOS code " + std::to_string(code));
            ExpandStatus expected = ExpandStatus::search_failed;
            if (place.call == mem::Call::find_first && (code == dos::err_no_more_files || code == dos::err_file_not_found)) {
                expected = ExpandStatus::nothing_found;
            } else if (place.call == mem::Call::find_first && code == dos::err_path_not_found) {
                expected = ExpandStatus::no_directory;
            }
            make_disk();
            set_file_words({place.word, "x.txt"});
            mem::fail_nth(place.call, 0, code);
            expansion_state.search_error = 0;
            char destination[delivery_size];
            for (const std::string& name : place.delivered_first) {
                ASSERT_EQ(next_expanded_name(destination, mask), ExpandStatus::delivered);
                EXPECT_STREQ(destination, name.c_str());
            }
            EXPECT_EQ(status_name(next_expanded_name(destination, mask)), status_name(expected));
            EXPECT_EQ(expansion_state.search_error, expected == ExpandStatus::search_failed ? code : 0);
            EXPECT_EQ(shown(arg_list.current_arg), shown(place.word));
            ASSERT_EQ(next_expanded_name(destination, mask), ExpandStatus::delivered);
            EXPECT_STREQ(destination, "X.TXT");
        }
    }
}

// The pattern never goes to DOS: a plain name lists its directory too, and
// once delivered it does not search on.
TEST(ExpandArgument, PlainNameListsTheDirectoryOnce) {
    make_disk();
    set_file_words({"readme"});
    char destination[delivery_size];
    ASSERT_EQ(next_expanded_name(destination, mask), ExpandStatus::delivered);
    EXPECT_EQ(next_expanded_name(destination, mask), ExpandStatus::exhausted);
    const std::vector<std::string> expected = {"find_first *.*", "find_next", "find_next", "find_next"};
    EXPECT_EQ(mem::call_log(), expected);
}

TEST(ExpandArgument, SearchPathPatternAndFlags) {
    struct Case {
        const char* word;
        std::string area;  // the search path, its NUL, the pattern (its NUL follows)
        bool has_wildcard;
        bool trailing_dot;
    };
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)
    const Case cases[] = {
        {"sub/*.c", BYTES("SUB\\*.*\0*.C"), true, false},
        {"c:foo.", BYTES("C:*.*\0FOO."), false, true},
        {"a]-b", BYTES("*.*\0A]-B"), false, false},
        {"x^y", BYTES("*.*\0X^Y"), true, false},
        {HYO "\\" HYO "?", BYTES(HYO "\\*.*\0" HYO "?"), true, false},
        {"d\\", BYTES("D\\*.*\0"), false, false},
        // Second bytes that look like lower-case letters keep their case.
        {"\x83\x61/\x83\x62", BYTES("\x83\x61\\*.*\0\x83\x62"), false, false},
    };
#undef BYTES
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.word));
        make_disk();
        expansion_reset();
        expansion_state.trailing_dot = !c.trailing_dot;
        char word[32];
        strcpy(word, c.word);
        char destination[delivery_size];
        (void)expand_argument(word, destination, mask);
        EXPECT_EQ(shown(std::string(expansion_state.spec_area, c.area.size() + 1)),
                  shown(c.area + std::string(1, '\0')));
        EXPECT_EQ(expansion_state.has_wildcard, c.has_wildcard);
        EXPECT_EQ(expansion_state.trailing_dot, c.trailing_dot);
    }
}

TEST(ExpandArgument, WordLongerThanACommandTailIsRefusedUnchanged) {
    make_disk();
    char destination[delivery_size];
    std::string longest = std::string(123, 'a') + "/*.c";  // 127 bytes: searched
    EXPECT_EQ(expand_argument(longest.data(), destination, mask), ExpandStatus::no_directory);
    std::string longer = std::string(124, 'a') + "/*.c";  // 128 bytes
    const std::string before = longer;
    EXPECT_EQ(expand_argument(longer.data(), destination, mask), ExpandStatus::bad_argument);
    EXPECT_EQ(longer, before);
}

}  // namespace
