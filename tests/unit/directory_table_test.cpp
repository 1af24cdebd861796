// The directory table over the in-memory host: how entries are named, that
// a DOS name reaches only its own entry and never moves, how the program's
// own changes and other programs' changes reach it, what costs a listing,
// and that a second run shows the names of the first.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/dos/layer/layer.h"
#include "lib/dos/layer/walk.h"
#include "lib/dos/memory/memory.h"

namespace {

namespace mem = dos::memory;
using dos::layer::Bytes;
using dos::layer::none;
using dos::layer::Table;

Bytes bytes(const std::string& s) { return {s.data(), static_cast<uint32_t>(s.size())}; }
std::string text(Bytes b) { return std::string(b.data, b.size); }

// A host like POSIX (names in one case, dot-files hidden), one like Windows
// (names in any case, short names of the system's own), or Windows over a
// directory that holds names alike but for case (as Wine over Linux).
enum class Host { posix_like, windows_like, wine_like };

struct View {
    explicit View(bool notices = false, Host host = Host::posix_like) : notices_(notices), host_(host) {
        mem::reset();
        ignore_case(host != Host::posix_like);
    }
    void ignore_case(bool yes) { mem::set_host(yes, host_ == Host::posix_like, notices_); }
    Table& table() {
        Table* t = dos::layer::table_of("");
        EXPECT_NE(t, nullptr);
        return *t;
    }
    void add(const std::string& host, const std::string& system_alias = "") {
        if (host_ == Host::wine_like) ignore_case(false);  // the directory itself holds both cases
        mem::add_file(host, "");
        if (host_ == Host::wine_like) ignore_case(true);
        if (!system_alias.empty()) mem::set_system_alias(host, system_alias);
    }
    std::string found(const std::string& component) {
        const uint32_t e = table().find("", bytes(component), true);
        return e == none ? "(none)" : text(table()[e].host_name());
    }
    // What the table shows of a host name, listed first when it never was.
    std::string dos_name(const std::string& host) {
        if (listings() == 0) relist();
        const uint32_t e = table().present_entry(bytes(host));
        return e == none || table()[e].dos.size == 0 ? "(none)" : text(table()[e].dos_name());
    }
    void relist() {
        uint16_t error = 0;
        ASSERT_TRUE(table().relist("", error));
    }
    // The program's own changes, through the layer's services.
    void rename(const std::string& from, const std::string& to) {
        ASSERT_TRUE(dos::layer::rename_file(from.c_str(), to.c_str()).ok) << from << " " << to;
    }
    void create(const std::string& name) {
        const dos::Result r = dos::layer::create_new_file(name.c_str());
        ASSERT_TRUE(r.ok) << name;
        ASSERT_TRUE(dos::layer::close_file(r.value).ok);
    }
    unsigned listings() { return dos::layer::listings_made(); }
    // A new run: the tables start again from the directory as it is.
    void next_run() { dos::layer::forget_run(); }

    bool notices_;
    Host host_;
};

TEST(DirectoryTable, EntriesAreNamedByTheRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> hosts;  // host name, system short name
        std::map<std::string, std::string> dos;                  // host name -> DOS name
        Host host = Host::posix_like;
    } cases[] = {
        {"a name in DOS form keeps it; its case variants get aliases in byte order",
         {{"foo.txt", ""}, {"FOO.TXT", ""}, {"Foo.txt", ""}},
         {{"FOO.TXT", "FOO.TXT"}, {"Foo.txt", "FOO~1.TXT"}, {"foo.txt", "FOO~2.TXT"}}},
        {"long names sharing an alias stem, numbered in byte order",
         {{"report_may.txt", ""}, {"report_april.txt", ""}, {"report_june.txt", ""}},
         {{"report_april.txt", "REPORT~1.TXT"}, {"report_june.txt", "REPORT~2.TXT"},
          {"report_may.txt", "REPORT~3.TXT"}}},
        {"an alias skips a name in DOS form",
         {{"longfilename.txt", ""}, {"LONGFI~1.TXT", ""}},
         {{"LONGFI~1.TXT", "LONGFI~1.TXT"}, {"longfilename.txt", "LONGFI~2.TXT"}}},
        {"a backup takes the number of its input",
         {{"report_may.bak", ""}, {"report_april.txt", ""}, {"report_may.txt", ""}},
         {{"report_april.txt", "REPORT~1.TXT"}, {"report_may.bak", "REPORT~2.BAK"},
          {"report_may.txt", "REPORT~2.TXT"}}},
        {"a stem one of whose names collides is aliased whole, its backup with it",
         {{"FOO.TXT", ""}, {"foo.txt", ""}, {"foo.bak", ""}},
         {{"FOO.TXT", "FOO.TXT"}, {"foo.bak", "FOO~1.BAK"}, {"foo.txt", "FOO~1.TXT"}}},
        {"a backup keeps its input's alias although its own name would do",
         {{"page.html", ""}, {"page.bak", ""}, {"page.tmp", ""}},
         {{"page.html", "PAGE~1.HTM"}, {"page.bak", "PAGE~1.BAK"}, {"page.tmp", "PAGE~1.TMP"}}},
        {"twins of one host stem: the upper-cased one owns the backup",
         {{"README.TXT", ""}, {"README.txt", ""}, {"README.bak", ""}},
         {{"README.TXT", "README.TXT"}, {"README.txt", "README~1.TXT"}, {"README.bak", "README.BAK"}}},
        {"a backup without its input is named as any name",
         {{"old.bak", ""}, {"notes.tmp", ""}}, {{"old.bak", "OLD.BAK"}, {"notes.tmp", "NOTES.TMP"}}},
        {"a name ending in a blank and its backup",
         {{"memo ", ""}, {"memo .bak", ""}}, {{"memo ", "MEMO~1"}, {"memo .bak", "MEMO~1.BAK"}}},
        {"a name too long for its extension does not alias its stem",
         {{"notes.txt", ""}, {"notes.markdown", ""}},
         {{"notes.txt", "NOTES.TXT"}, {"notes.markdown", "NOTES~1.MAR"}}},
        {"names of one stem whose aliases would be alike take numbers of their own",
         {{"notes.texture", ""}, {"notes.text", ""}, {"notes.textile", ""}, {"meeting_notes.texture", ""},
          {"meeting_notes.text", ""}, {"meeting_notes.txt", ""}},
         {{"notes.text", "NOTES~1.TEX"}, {"notes.textile", "NOTES~2.TEX"}, {"notes.texture", "NOTES~3.TEX"},
          {"meeting_notes.text", "MEETIN~1.TEX"}, {"meeting_notes.txt", "MEETIN~1.TXT"},
          {"meeting_notes.texture", "MEETIN~2.TEX"}}},
        {"dot-files have no DOS name", {{".profile", ""}, {"a.c", ""}}, {{".profile", "(none)"}, {"a.c", "A.C"}}},
        {"the system's short name",
         {{"longfilename.txt", "LONG~LMQ.TXT"}},
         {{"longfilename.txt", "LONG~LMQ.TXT"}}, Host::windows_like},
        {"a backup follows the system's short name of its input",
         {{"longfilename.txt", "LONG~LMQ.TXT"}, {"longfilename.bak", "LONG~ABC.BAK"}},
         {{"longfilename.txt", "LONG~LMQ.TXT"}, {"longfilename.bak", "LONG~LMQ.BAK"}}, Host::windows_like},
        {"hashed short names of one stem give way to aliases of one number",
         {{"longfilename.txt", "LONG~LMQ.TXT"}, {"longfilename.c", "LONG~ABC.C"}},
         {{"longfilename.txt", "LONGFI~1.TXT"}, {"longfilename.c", "LONGFI~1.C"}}, Host::windows_like},
    };
    for (const Case& c : cases) {
        View v(false, c.host);
        for (const auto& [host, alias] : c.hosts) v.add(host, alias);
        for (const auto& [host, dos] : c.dos) EXPECT_EQ(v.dos_name(host), dos) << c.what << ": " << host;
    }
}

TEST(DirectoryTable, EachNameReachesOnlyItsOwnEntry) {
    View v;
    for (const char* host : {"FOO.TXT", "foo.txt", "longfilename.txt"}) v.add(host);
    struct Case {
        const char* component;
        const char* host;
    } cases[] = {
        {"FOO.TXT", "FOO.TXT"},   {"foo.txt", "FOO.TXT"},  // a DOS name in any case, never a host name
        {"Foo.Txt", "FOO.TXT"},   {"foo~1.txt", "foo.txt"},
        {"LONGFI~1.TXT", "longfilename.txt"},
        {"longfilename.txt", "longfilename.txt"},  // no DOS name is that: a long name reaches its own file
        {"LONGFILENAME.TXT", "(none)"}, {"FOO~2.TXT", "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(v.found(c.component), c.host) << c.component;

    View windows(false, Host::windows_like);
    windows.add("longfilename.txt", "LONG~LMQ.TXT");
    windows.add("other.txt", "LONGFI~1.TXT");  // a system's short name that is no DOS name here
    EXPECT_EQ(windows.found("LongFileName.TXT"), "longfilename.txt") << "a long name in any case";
    EXPECT_EQ(windows.found("long~lmq.txt"), "longfilename.txt");
    EXPECT_EQ(windows.found("LONGFI~1.TXT"), "(none)") << "a system's short name reaches nothing of its own";
}

TEST(DirectoryTable, ADosNameNeverMovesToAnotherEntry) {
    View v;
    v.add("report_april.txt");
    v.add("report_may.txt");
    ASSERT_EQ(v.found("REPORT~1.TXT"), "report_april.txt");
    v.rename("REPORT~1.TXT", "REPORT~1.bak");
    EXPECT_EQ(v.listings(), 2u) << "the miss of the new name lists once more";

    // The input's name is free, yet reaches no other entry, not even one
    // that appears under that very name: it comes back to its own host name.
    mem::add_file("REPORT~1.TXT", "");
    EXPECT_EQ(v.found("REPORT~1.TXT"), "(none)");
    EXPECT_EQ(v.found("REPORT~3.TXT"), "REPORT~1.TXT");
    EXPECT_EQ(v.found("REPORT~2.TXT"), "report_may.txt");
    v.rename("REPORT~1.bak", "REPORT~1.TXT");
    EXPECT_EQ(v.found("REPORT~1.TXT"), "report_april.txt");
    EXPECT_EQ(v.found("REPORT~1.BAK"), "(none)");
}

// The steps of an in-place rewrite: none of them lists the directory when
// the host tells the table of changes, each miss one listing when it cannot.
TEST(DirectoryTable, TheProgramsOwnChangesNeedNoListing) {
    for (bool notices : {true, false}) {
        View v(notices);
        v.add("FOO.TXT");
        v.add("foo.txt");
        ASSERT_EQ(v.found("FOO~1.TXT"), "foo.txt");
        const unsigned before = v.listings();
        v.create("FOO~1.tmp");               // one miss
        v.rename("FOO~1.TXT", "FOO~1.bak");  // one miss
        v.rename("FOO~1.tmp", "FOO~1.TXT");  // one miss
        EXPECT_EQ(v.listings() - before, notices ? 0u : 3u) << notices;
        v.relist();
        EXPECT_EQ(v.dos_name("FOO.TXT"), "FOO.TXT");
        EXPECT_EQ(v.dos_name("foo.bak"), "FOO~1.BAK");
        EXPECT_EQ(v.dos_name("foo.txt"), "FOO~1.TXT");
        EXPECT_FALSE(mem::exists("foo.tmp"));
    }
}

TEST(DirectoryTable, ASearchMergesWhatChanged) {
    View v;
    for (const char* host : {"FOO.TXT", "keep.txt", "long_name_1.txt"}) v.add(host);
    ASSERT_EQ(v.found("FOO.TXT"), "FOO.TXT");
    // Changes by other programs, seen by the next search.
    mem::remove_file("FOO.TXT");
    v.add("foo.txt");
    v.add("long_name_0.txt");
    v.relist();
    EXPECT_EQ(v.dos_name("FOO.TXT"), "(none)");
    EXPECT_EQ(v.dos_name("foo.txt"), "FOO~1.TXT") << "FOO.TXT stays with the name that had it";
    EXPECT_EQ(v.dos_name("keep.txt"), "KEEP.TXT");
    EXPECT_EQ(v.dos_name("long_name_1.txt"), "LONG_N~1.TXT") << "a known entry keeps its name";
    EXPECT_EQ(v.dos_name("long_name_0.txt"), "LONG_N~2.TXT");
    v.add("FOO.TXT");
    v.relist();
    EXPECT_EQ(v.dos_name("FOO.TXT"), "FOO.TXT") << "and gets it back";
}

// Where the host finds names in any case, a file another program renamed in
// case only is the same file: its DOS name follows it, and the names the
// program derives from that DOS name take its new spelling.
TEST(DirectoryTable, ANameBackInAnotherCaseKeepsItsDosName) {
    struct Case {
        const char* before;
        const char* after;
        const char* dos;
        const char* derived;  // as the program makes it
        const char* derived_host;
    } cases[] = {
        {"FOO.TXT", "foo.txt", "FOO.TXT", "FOO.bak", "foo.bak"},
        {"report_april.txt", "Report_April.txt", "REPORT~1.TXT", "REPORT~1.tmp", "Report_April.tmp"},
        {"memo ", "MEMO ", "MEMO~1", "MEMO~1.bak", "MEMO .bak"},
    };
    // How the table comes to know: a search lists the directory again; or
    // the host tells it of changes, taken in at a name the table misses.
    struct Seen {
        bool notices;
        bool search;
    } ways[] = {{false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        for (const Seen& way : ways) {
            const std::string what =
                std::string(c.after) + (way.notices ? ", told" : "") + (way.search ? ", listed" : "");
            View v(way.notices, Host::windows_like);
            v.add(c.before);
            v.add("other.txt");
            ASSERT_EQ(v.found(c.dos), c.before) << what;
            mem::rename_file(c.before, c.after);
            if (way.search) v.relist();
            if (!way.search) {
                EXPECT_EQ(v.found("NOSUCH.TXT"), "(none)") << what;
            }
            EXPECT_EQ(v.found(c.dos), c.after) << what;
            EXPECT_EQ(v.dos_name(c.after), c.dos) << what;
            dos::layer::Name host;
            EXPECT_TRUE(v.table().spell_new(Bytes::of(c.derived), host)) << what;
            EXPECT_EQ(text(host.bytes()), c.derived_host) << what;
        }
    }

    // A host name the program made anew in another case, by another DOS
    // name, keeps that one when it comes back in a third case.
    View v(false, Host::windows_like);
    v.add("foo.html");
    v.add("FOO.TXT");
    ASSERT_EQ(v.found("FOO~1.HTM"), "foo.html");
    v.create("FOO~1.tmp");
    ASSERT_TRUE(dos::layer::delete_file("FOO~1.tmp").ok);
    ASSERT_EQ(v.found("FOO.TXT"), "FOO.TXT");
    v.create("FOO.Tmp");
    mem::rename_file("FOO.Tmp", "foo.TMP");
    v.relist();
    EXPECT_EQ(v.dos_name("foo.TMP"), "FOO.TMP");
    EXPECT_EQ(v.found("FOO~1.TMP"), "(none)");
}

// The first lookup in a directory lists it; a name that listing lacks is a
// miss without a second listing, by DOS name as by host name (a command
// line's `*` is looked for as a host name before the search lists again).
TEST(DirectoryTable, AMissRightAfterTheListingListsNoMore) {
    for (bool by_host : {false, true}) {
        View v;
        v.add("early.txt");
        const auto missing = [&](const char* name) {
            return by_host ? v.table().find_host("", bytes(name)) == none : v.found(name) == "(none)";
        };
        EXPECT_TRUE(missing(by_host ? "*" : "NOSUCH.TXT")) << by_host;
        EXPECT_EQ(v.listings(), 1u) << by_host;
        v.add("later.txt");
        EXPECT_EQ(v.found("LATER.TXT"), "later.txt") << "a later miss still lists: " << by_host;
        EXPECT_EQ(v.listings(), 2u) << by_host;
    }
}

TEST(DirectoryTable, AFileAnotherProgramMakesIsFound) {
    for (bool notices : {true, false}) {
        View v(notices);
        v.add("early.txt");
        ASSERT_EQ(v.found("EARLY.TXT"), "early.txt");
        v.add("later.txt");
        v.add("a long name.txt");
        EXPECT_EQ(v.found("LATER.TXT"), "later.txt") << notices;
        EXPECT_EQ(v.found("ALONGN~1.TXT"), "a long name.txt") << notices;
        EXPECT_EQ(v.listings(), notices ? 1u : 2u);
        EXPECT_EQ(v.found("NOSUCH.TXT"), "(none)");
        EXPECT_EQ(v.listings(), notices ? 1u : 3u);
        EXPECT_EQ(v.found(".hidden"), "(none)");
        EXPECT_EQ(v.listings(), notices ? 1u : 3u) << "a hidden name is never looked for";
    }
}

// A stale temporary file another run renamed away after the listing: its
// delete finds nothing, and the name is free for the file made next.
TEST(DirectoryTable, AFileAnotherProgramRemovedIsForgotten) {
    for (bool notices : {true, false}) {
        View v(notices);
        v.add("F.TXT");
        v.add("F.TMP");
        ASSERT_EQ(v.found("F.TMP"), "F.TMP");
        mem::remove_file("F.TMP");
        EXPECT_EQ(dos::layer::delete_file("F.TMP").value, dos::err_file_not_found) << notices;
        v.create("F.TMP");
        EXPECT_TRUE(mem::exists("F.TMP")) << notices;
    }
}

TEST(DirectoryTable, NewNamesTakeTheHostsSpelling) {
    View v(true, Host::windows_like);
    v.add("foo.txt");
    v.add("README");
    v.add("longfilename.txt", "LONG~LMQ.TXT");
    ASSERT_EQ(v.found("FOO.TXT"), "foo.txt");
    ASSERT_EQ(v.found("README"), "README");
    ASSERT_EQ(v.found("LONG~LMQ.TXT"), "longfilename.txt");
    v.add("longfilename.bak", "LONG~ABC.BAK");  // made by another program
    EXPECT_EQ(v.found("LONG~LMQ.BAK"), "longfilename.bak") << "the backup of its input, by its input's name";
    struct Case {
        const char* name;
        const char* host;
    } cases[] = {
        {"FOO.tmp", "foo.tmp"},  // the stem of a name found before, the extension as given
        {"FOO", "foo"},
        {"README.bak", "README.bak"},
        {"BAR.TXT", "BAR.TXT"},  // nothing found by that stem: as given
        {"LONG~LMQ.tmp", "longfilename.tmp"},
    };
    for (const Case& c : cases) {
        dos::layer::Name host;
        EXPECT_TRUE(v.table().spell_new(Bytes::of(c.name), host)) << c.name;
        EXPECT_EQ(text(host.bytes()), c.host) << c.name;
    }
    v.create("FOO.tmp");
    EXPECT_EQ(v.dos_name("foo.tmp"), "FOO.TMP");
    v.create("output-of-a-long-name.txt");  // no DOS name: it gets one by the rules
    EXPECT_EQ(v.dos_name("output-of-a-long-name.txt"), "OUTPUT~1.TXT");
}

// Whether a name the program derives from an input's DOS name (its backup,
// its temporary file) reaches only what is spelled from the input's own host
// name, before anything is made.
TEST(DirectoryTable, DerivedNamesAreTheInputsOwn) {
    struct Case {
        const char* what;
        std::vector<std::string> hosts;
        const char* input;    // a DOS name
        const char* derived;  // as the program makes it
        bool own;
        Host host = Host::posix_like;
    } cases[] = {
        {"a backup not made yet", {"foo.txt"}, "FOO.TXT", "FOO.bak", true},
        {"its own old backup", {"foo.txt", "foo.bak"}, "FOO.TXT", "FOO.bak", true},
        {"an old backup made by DOS, in upper case", {"README.TXT", "README.BAK"}, "README.TXT", "README.bak", true},
        {"the twin's backup: another stem's", {"FOO.TXT", "foo.txt", "FOO.bak"}, "FOO~1.TXT", "FOO~1.bak", true},
        {"twins of one host stem: the aliased one owns no backup", {"README.TXT", "README.txt"}, "README~1.TXT",
         "README~1.bak", false},
        {"twins of one host stem: the other one does", {"README.TXT", "README.txt"}, "README.TXT", "README.bak", true},
        {"a temporary name that is a case twin's file", {"foo.txt", "FOO.TMP", "FOO.tmp"}, "FOO.TXT", "FOO.tmp", false},
        {"a long name's backup", {"page.html"}, "PAGE~1.HTM", "PAGE~1.bak", true},
        {"a long name's backup, made before", {"page.html", "page.bak"}, "PAGE~1.HTM", "PAGE~1.bak", true},
        {"a file named like the alias of the backup", {"page.html", "PAGE~1.BAK"}, "PAGE~1.HTM", "PAGE~1.bak", false},
        {"a backup spelled in DOS form keeps that name, not the aliased input's", {"X.C "}, "X~1.C", "X~1.BAK", false},
        {"a backup spelled in DOS form that is the input's", {"X.C"}, "X.C", "X.BAK", true},
        {"names in any case: the backup in another case is the input's",
         {"Readme.txt", "README.BAK"}, "README.TXT", "README.bak", true, Host::windows_like},
        {"names in any case over twins: the input in DOS form has a twin", {"README.TXT", "README.txt"},
         "README.TXT", "README.bak", false, Host::wine_like},
        {"names in any case over twins: the aliased input has one too", {"README.TXT", "README.txt"},
         "README~1.TXT", "README~1.bak", false, Host::wine_like},
        {"names in any case over twins: the temporary name is a twin's", {"foo.txt", "FOO.TMP", "FOO.tmp"},
         "FOO.TXT", "FOO.tmp", false, Host::wine_like},
        {"names in any case over twins: a name without one is its own", {"FOO.TXT", "foo.txt", "BAR.TXT"},
         "BAR.TXT", "BAR.bak", true, Host::wine_like},
    };
    for (const Case& c : cases) {
        View v(false, c.host);
        for (const std::string& host : c.hosts) v.add(host);
        ASSERT_NE(v.found(c.input), "(none)") << c.what;
        EXPECT_EQ(dos::layer::derived_name_is_own(c.input, c.derived), c.own) << c.what;
    }
}

// A derived name the layer called the input's own stays the input's: a file
// another program makes before the program uses that name gets another DOS
// name, so that the delete of a stale temporary file never reaches it.
TEST(DirectoryTable, ADerivedNameStaysTheInputsOwn) {
    struct Case {
        const char* input;    // its host name and DOS name
        const char* dos;
        const char* derived;  // as the program makes it
        const char* other;    // made by another program after the check
        const char* made;     // what the program's file of the derived name is
        Host host;
    } cases[] = {
        {"foo", "FOO", "FOO.tmp", "Foo.Tmp", "foo.tmp", Host::posix_like},
        {"foo.txt", "FOO.TXT", "FOO.bak", "FOO.BAK", "foo.bak", Host::posix_like},
        {"FOO~1.TXT", "FOO~1.TXT", "FOO~1.tmp", "Foo.Tmp ", "FOO~1.tmp", Host::windows_like},
    };
    for (const Case& c : cases) {
        for (bool notices : {false, true}) {
            const std::string what = std::string(c.other) + (notices ? ", told" : "");
            View v(notices, c.host);
            v.add(c.input);
            ASSERT_EQ(v.found(c.dos), c.input) << what;
            ASSERT_TRUE(dos::layer::derived_name_is_own(c.dos, c.derived)) << what;
            v.add(c.other);
            EXPECT_EQ(dos::layer::delete_file(c.derived).value, dos::err_file_not_found) << what;
            EXPECT_TRUE(mem::exists(c.other)) << what;
            v.create(c.derived);
            v.relist();
            EXPECT_EQ(v.found(c.derived), c.made) << what;
            EXPECT_NE(v.dos_name(c.other), v.dos_name(c.made)) << what;
        }
    }
}

// A run's own new names, looked at by a new run: the same DOS names.
TEST(DirectoryTable, ASecondRunGivesTheNamesOfTheFirst) {
    struct Case {
        std::vector<std::string> hosts;
        std::vector<std::pair<std::string, std::string>> made;  // input's DOS name, the name derived from it
    } cases[] = {
        {{"page.html"}, {{"PAGE~1.HTM", "PAGE~1.bak"}, {"PAGE~1.HTM", "PAGE~1.tmp"}}},
        {{"memo "}, {{"MEMO~1", "MEMO~1.bak"}}},
        {{"FOO.TXT", "foo.txt"}, {{"FOO.TXT", "FOO.bak"}, {"FOO~1.TXT", "FOO~1.bak"}}},
        {{"report_april.txt", "report_may.txt"}, {{"REPORT~2.TXT", "REPORT~2.bak"}}},
        {{"a.b.c"}, {{"AB~1.C", "AB~1.bak"}}},
    };
    for (const Case& c : cases) {
        View v;
        for (const std::string& host : c.hosts) v.add(host);
        std::map<std::string, std::string> first;  // DOS name -> host name
        for (const auto& [input, derived] : c.made) {
            ASSERT_NE(v.found(input), "(none)") << input;
            ASSERT_TRUE(dos::layer::derived_name_is_own(input.c_str(), derived.c_str())) << derived;
            v.create(derived);
        }
        v.relist();
        for (uint32_t e = 0; e < v.table().size(); ++e) {
            if (v.table().present(e)) first[text(v.table()[e].dos_name())] = text(v.table()[e].host_name());
        }
        v.next_run();
        std::map<std::string, std::string> second;
        for (const auto& [dos, host] : first) second[v.dos_name(host)] = host;
        EXPECT_EQ(second, first);
    }
}

}  // namespace

namespace {

// What a command-line word becomes in the command tail: the DOS name of what
// it names, where a search would show it.
TEST(DirectoryTable, AWordNamesWhatASearchShows) {
    struct Case {
        const char* what;
        const char* directory;  // made first, hidden, when given
        const char* file;
        uint8_t attributes;
        const char* word;
        const char* tail;
    } cases[] = {
        {"a long name", nullptr, "longfilename.txt", 0, "longfilename.txt", " LONGFI~1.TXT\r"},
        {"a lower-case name", nullptr, "foo.txt", 0, "foo.txt", " foo.txt\r"},
        {"a hidden file", nullptr, "hidden file.txt", mem::attr_hidden, "hidden file.txt", " hidden file.txt\r"},
        {"a system file", nullptr, "system file.txt", mem::attr_system, "system file.txt", " system file.txt\r"},
        {"a hidden directory on the way", "hidden dir", "hidden dir/long name.txt", 0, "hidden dir/long name.txt",
         " HIDDEN~1/LONGNA~1.TXT\r"},
    };
    for (const Case& c : cases) {
        View v(false, Host::windows_like);
        if (c.directory != nullptr) mem::add_directory(c.directory, mem::attr_directory | mem::attr_hidden);
        mem::add_file(c.file, "x", c.attributes);
        const char* words[] = {c.word};
        dos::layer::tail_from_words(1, words);
        const std::string tail(reinterpret_cast<const char*>(dos::layer::command_tail()), strlen(c.tail));
        EXPECT_EQ(tail, c.tail) << c.what;
    }
}

}  // namespace
