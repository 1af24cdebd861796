// The directory table over an in-memory host directory: how entries are
// named, that a DOS name never moves, how the program's own changes and
// other programs' changes reach it, and what costs a listing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/dos/memory/host_directory.h"
#include "lib/dos/view/table.h"

namespace {

using dos::memory::HostDirectory;
using dos::view::DirectoryTable;
using Remember = DirectoryTable::Remember;

std::string same_bytes(std::string_view name) { return std::string(name); }

// A host like POSIX (names in one case, dot-files hidden) and one like
// Windows (names in any case, short names of the system's own).
const dos::view::HostNames posix_like{same_bytes, same_bytes, false, true};
const dos::view::HostNames windows_like{same_bytes, same_bytes, true, false};

struct View {
    explicit View(bool notices = false, const dos::view::HostNames& names = posix_like)
        : dir(notices), table(dir, names) {}
    HostDirectory dir;
    DirectoryTable table;

    std::string found(std::string_view component) {
        const std::string* host = table.find(component, Remember::yes);
        return host ? *host : "(none)";
    }
    std::string dos_name(const std::string& host) {
        const std::string* name = table.dos_name_of(host);
        return name ? *name : "(none)";
    }
    // The program renames through the table, as a host does.
    void rename(std::string_view from, std::string_view to) {
        std::string from_host = found(from), to_host;
        ASSERT_EQ(table.find(to, Remember::yes), nullptr) << to;
        ASSERT_TRUE(table.spell_new(to, to_host)) << to;
        dir.rename(from_host, to_host);
        table.removed(from_host);
        table.created(to, to_host);
    }
    void create(std::string_view name) {
        std::string host;
        ASSERT_EQ(table.find(name, Remember::yes), nullptr) << name;
        ASSERT_TRUE(table.spell_new(name, host)) << name;
        dir.add(host);
        table.created(name, host);
    }
};

TEST(DirectoryTable, EntriesAreNamedByTheRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> hosts;  // host name, system short name
        std::map<std::string, std::string> dos;                  // host name -> DOS name
        const dos::view::HostNames& names = posix_like;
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
        {"the names of one stem share their number",
         {{"report_may.bak", ""}, {"report_april.txt", ""}, {"report_may.txt", ""}},
         {{"report_april.txt", "REPORT~1.TXT"}, {"report_may.bak", "REPORT~2.BAK"},
          {"report_may.txt", "REPORT~2.TXT"}}},
        {"a stem one of whose names collides is aliased whole",
         {{"FOO.TXT", ""}, {"foo.txt", ""}, {"foo.bak", ""}},
         {{"FOO.TXT", "FOO.TXT"}, {"foo.bak", "FOO~1.BAK"}, {"foo.txt", "FOO~1.TXT"}}},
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
         {{"longfilename.txt", "LONG~LMQ.TXT"}}, windows_like},
        {"the system's short names of one stem, when they share a short stem",
         {{"longfilename.txt", "LONGFI~1.TXT"}, {"longfilename.bak", "LONGFI~1.BAK"}},
         {{"longfilename.txt", "LONGFI~1.TXT"}, {"longfilename.bak", "LONGFI~1.BAK"}}, windows_like},
        {"hashed short names of one stem give way to aliases of one number",
         {{"longfilename.txt", "LONG~LMQ.TXT"}, {"longfilename.bak", "LONG~ABC.BAK"}},
         {{"longfilename.txt", "LONGFI~1.TXT"}, {"longfilename.bak", "LONGFI~1.BAK"}}, windows_like},
    };
    for (const Case& c : cases) {
        View v(false, c.names);
        for (const auto& [host, alias] : c.hosts) v.dir.add(host, alias);
        (void)v.found("X");  // the first lookup lists the directory
        for (const auto& [host, dos] : c.dos) EXPECT_EQ(v.dos_name(host), dos) << c.what << ": " << host;
    }
}

TEST(DirectoryTable, EachNameReachesItsOwnEntry) {
    View v;
    for (const char* host : {"FOO.TXT", "foo.txt", "longfilename.txt"}) v.dir.add(host);
    struct Case {
        const char* component;
        const char* host;
    } cases[] = {
        {"FOO.TXT", "FOO.TXT"},   {"foo.txt", "foo.txt"},  // the exact host name first
        {"Foo.Txt", "FOO.TXT"},   {"foo~1.txt", "foo.txt"},  // else the DOS name, in any case
        {"LONGFI~1.TXT", "longfilename.txt"}, {"longfilename.txt", "longfilename.txt"},
        {"LONGFILENAME.TXT", "(none)"}, {"FOO~2.TXT", "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(v.found(c.component), c.host) << c.component;

    View windows(false, windows_like);
    windows.dir.add("longfilename.txt", "LONG~LMQ.TXT");
    windows.dir.add("longfilename.bak", "LONG~ABC.BAK");
    windows.dir.add("other.txt", "LONGFI~1.TXT");  // a system's short name that is another entry's DOS name
    EXPECT_EQ(windows.found("LongFileName.TXT"), "longfilename.txt");
    EXPECT_EQ(windows.dos_name("longfilename.txt"), "LONGFI~1.TXT");
    EXPECT_EQ(windows.found("long~lmq.txt"), "longfilename.txt") << "by the system's own short name";
    EXPECT_EQ(windows.found("LONGFI~1.TXT"), "longfilename.txt") << "a DOS name comes before any system name";
}

TEST(DirectoryTable, ADosNameNeverMovesToAnotherEntry) {
    View v;
    v.dir.add("report_april.txt");
    v.dir.add("report_may.txt");
    ASSERT_EQ(v.found("REPORT~1.TXT"), "report_april.txt");
    v.rename("REPORT~1.TXT", "REPORT~1.bak");
    EXPECT_EQ(v.dir.listings(), 2u) << "the miss of the new name lists once more";

    // The input's name is free, yet reaches no other entry, not even one
    // that appears under that very name: it comes back to its own host name.
    v.dir.add("REPORT~1.TXT");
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
        v.dir.add("FOO.TXT");
        v.dir.add("foo.txt");
        ASSERT_EQ(v.found("FOO~1.TXT"), "foo.txt");
        unsigned before = v.dir.listings();
        v.create("FOO~1.tmp");         // one miss
        v.rename("FOO~1.TXT", "FOO~1.bak");  // one miss
        v.rename("FOO~1.tmp", "FOO~1.TXT");  // one miss
        EXPECT_EQ(v.dir.listings() - before, notices ? 0u : 3u) << notices;
        std::vector<dos::view::Listed> listing;
        uint16_t error = 0;
        ASSERT_TRUE(v.table.relist(listing, error));
        std::map<std::string, std::string> names;
        for (const dos::view::Listed& e : listing) names[e.host_name] = v.dos_name(e.host_name);
        EXPECT_EQ(names, (std::map<std::string, std::string>{
                             {"FOO.TXT", "FOO.TXT"}, {"foo.bak", "FOO~1.BAK"}, {"foo.txt", "FOO~1.TXT"}}))
            << notices;
    }
}

TEST(DirectoryTable, ASearchMergesWhatChanged) {
    View v;
    for (const char* host : {"FOO.TXT", "keep.txt", "long_name_1.txt"}) v.dir.add(host);
    ASSERT_EQ(v.found("FOO.TXT"), "FOO.TXT");
    // Changes by other programs, seen by the next search.
    v.dir.remove("FOO.TXT");
    v.dir.add("foo.txt");
    v.dir.add("long_name_0.txt");
    std::vector<dos::view::Listed> listing;
    uint16_t error = 0;
    ASSERT_TRUE(v.table.relist(listing, error));
    EXPECT_EQ(v.dos_name("FOO.TXT"), "(none)");
    EXPECT_EQ(v.dos_name("foo.txt"), "FOO~1.TXT") << "FOO.TXT stays with the name that had it";
    EXPECT_EQ(v.dos_name("keep.txt"), "KEEP.TXT");
    EXPECT_EQ(v.dos_name("long_name_1.txt"), "LONG_N~1.TXT") << "a known entry keeps its name";
    EXPECT_EQ(v.dos_name("long_name_0.txt"), "LONG_N~2.TXT");
    v.dir.add("FOO.TXT");
    ASSERT_TRUE(v.table.relist(listing, error));
    EXPECT_EQ(v.dos_name("FOO.TXT"), "FOO.TXT") << "and gets it back";
}

TEST(DirectoryTable, AFileAnotherProgramMakesIsFound) {
    for (bool notices : {true, false}) {
        View v(notices);
        v.dir.add("early.txt");
        ASSERT_EQ(v.found("EARLY.TXT"), "early.txt");
        v.dir.add("later.txt");
        v.dir.add("a long name.txt");
        EXPECT_EQ(v.found("LATER.TXT"), "later.txt") << notices;
        EXPECT_EQ(v.found("ALONGN~1.TXT"), "a long name.txt") << notices;
        EXPECT_EQ(v.dir.listings(), notices ? 1u : 2u);
        EXPECT_EQ(v.found("NOSUCH.TXT"), "(none)");
        EXPECT_EQ(v.dir.listings(), notices ? 1u : 3u);
        EXPECT_EQ(v.found(".hidden"), "(none)");
        EXPECT_EQ(v.dir.listings(), notices ? 1u : 3u) << "a hidden name is never looked for";
    }
}

TEST(DirectoryTable, NewNamesTakeTheHostsSpelling) {
    View v(true, windows_like);
    v.dir.add("foo.txt");
    v.dir.add("README");
    v.dir.add("longfilename.txt", "LONG~LMQ.TXT");
    ASSERT_EQ(v.found("FOO.TXT"), "foo.txt");
    ASSERT_EQ(v.found("README"), "README");
    ASSERT_EQ(v.found("LONG~LMQ.TXT"), "longfilename.txt");
    v.dir.add("longfilename.bak", "LONG~ABC.BAK");  // made by another program
    (void)v.found("LONG~ABC.BAK");
    struct Case {
        const char* name;
        const char* host;
    } cases[] = {
        {"FOO.tmp", "foo.tmp"},            // the stem of a name found before, the extension as given
        {"FOO", "foo"},
        {"README.bak", "README.bak"},
        {"BAR.TXT", "BAR.TXT"},            // nothing found by that stem: as given
        {"LONG~LMQ.tmp", "longfilename.tmp"},
        {"LONG~LMQ.bak", "LONG~LMQ.bak"},  // longfilename.bak is another entry's
    };
    for (const Case& c : cases) {
        std::string host;
        EXPECT_TRUE(v.table.spell_new(c.name, host)) << c.name;
        EXPECT_EQ(host, c.host) << c.name;
    }
    v.create("FOO.tmp");
    EXPECT_EQ(v.dos_name("foo.tmp"), "FOO.TMP");
    v.create("output-of-a-long-name.txt");  // no DOS name: it gets one by the rules
    EXPECT_EQ(v.dos_name("output-of-a-long-name.txt"), "OUTPUT~1.TXT");
}

}  // namespace
