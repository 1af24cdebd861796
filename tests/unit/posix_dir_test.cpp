// The POSIX host's DOS view of real directories: names in 8.3 form, aliases,
// what the search lists and in which order, path resolution and its codes,
// and the host spelling of the files a program creates.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/layer/layer.h"
#include "dos/layer/walk.h"
#include "dos/posix/posix.h"
#include "tests/unit/posix_scratch.h"
#include "tests/unit/system_locale.h"

namespace {

namespace fs = std::filesystem;
using posix_scratch::dos_word;
using posix_scratch::make_file;
using Files = std::map<std::string, std::string>;

void make_dir(const std::string& name) { ASSERT_EQ(::mkdir(name.c_str(), 0755), 0) << name; }

void make_files(const Files& files) {
    for (const auto& [name, bytes] : files) {
        if (name.back() == '/') {
            make_dir(name.substr(0, name.size() - 1));
        } else {
            make_file(name, bytes);
        }
    }
}

// Every regular file under the current directory (links not followed), by
// its relative host path.
Files host_files() {
    Files found;
    for (const auto& e : fs::recursive_directory_iterator(".")) {
        if (e.is_regular_file() && !e.is_symlink()) {
            std::string path = e.path().lexically_relative(".").string();
            found[path] = "";
            FILE* f = std::fopen(e.path().c_str(), "rb");
            char buf[256];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) found[path].append(buf, n);
            std::fclose(f);
        }
    }
    return found;
}

struct Listing {
    std::vector<std::string> names;
    uint16_t end_code;
};

Listing search(const char* search_path, uint16_t mask = dos::attr_read_only) {
    dos::SearchRecord record{};
    dos::SearchRecord* saved = dos::get_dta();
    dos::set_dta(&record);
    Listing listing{};
    dos::Result r = dos::find_first(search_path, mask);
    while (r.ok) {
        listing.names.push_back(record.name);
        r = dos::find_next();
    }
    listing.end_code = r.value;
    dos::set_dta(saved);
    return listing;
}

std::vector<std::string> names_in(const char* search_path, uint16_t mask = dos::attr_read_only) {
    return search(search_path, mask).names;
}

// The contents of a file read through its DOS path, or the DOS error code.
std::string read_dos(const std::string& path) {
    dos::Result opened = dos::open_file(path.c_str(), 0);
    if (!opened.ok) return "error " + std::to_string(opened.value);
    std::string bytes;
    char buf[256];
    for (;;) {
        dos::Result r = dos::read_file(opened.value, buf, sizeof buf);
        if (!r.ok || r.value == 0) break;
        bytes.append(buf, r.value);
    }
    (void)dos::close_file(opened.value);
    return bytes;
}

void write_dos(const std::string& path, const std::string& bytes) {
    dos::Result created = dos::create_file(path.c_str(), dos::attr_normal);
    ASSERT_TRUE(created.ok) << path << ": code " << created.value;
    ASSERT_TRUE(dos::write_file(created.value, bytes.data(), static_cast<uint16_t>(bytes.size())).ok);
    ASSERT_TRUE(dos::close_file(created.value).ok);
}

// The steps of an in-place rewrite of `name` through `tmp` and `bak`.
void rewrite(const std::string& name, const std::string& tmp, const std::string& bak) {
    EXPECT_EQ(read_dos(name), "old") << name;
    (void)dos::delete_file(tmp.c_str());
    write_dos(tmp, "new");
    (void)dos::delete_file(bak.c_str());
    dos::Result r = dos::rename_file(name.c_str(), bak.c_str());
    ASSERT_TRUE(r.ok) << name << " to " << bak << ": code " << r.value;
    r = dos::rename_file(tmp.c_str(), name.c_str());
    ASSERT_TRUE(r.ok) << tmp << " to " << name << ": code " << r.value;
}

// An in-place rewrite in a directory holding `before`, and what it leaves.
struct RewriteCase {
    Files before;
    const char *name, *tmp, *bak;
    Files after;
};

class PosixDir : public posix_scratch::ScratchDirectory {
protected:
    // A fresh empty directory to work in, as for a new run of a program.
    void enter_fresh_directory(const std::string& name) {
        fs::current_path(dir_);
        make_dir(name);
        fs::current_path(name);
        dos::layer::forget_run();
    }

    // Each rewrite in a fresh directory of its own.
    void expect_rewrites(const std::vector<RewriteCase>& cases) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const RewriteCase& c = cases[i];
            enter_fresh_directory(std::string("R") += std::to_string(i + 1));
            make_files(c.before);
            rewrite(c.name, c.tmp, c.bak);
            EXPECT_EQ(host_files(), c.after) << c.name;
        }
    }
};

TEST_F(PosixDir, HostNamesInDosForm) {
    struct Case {
        const char* host;
        const char* dos;
    } cases[] = {
        {"foo.txt", "FOO.TXT"},
        {"README", "README"},
        {"EIGHTCHR.TXT", "EIGHTCHR.TXT"},
        {"ninechars.txt", "NINECH~1.TXT"},
        {"name.text", "NAME~1.TEX"},
        {"a.b.c", "AB~1.C"},
        {"foo.", "FOO~1"},
        {"my file.txt", "MYFILE~1.TXT"},
        {"a+b[1].txt", "A_B_1_~1.TXT"},
        {"\xb1\xb2.txt", "\xb1\xb2.TXT"},                          // single-byte katakana
        {"\x8a\xbf\x8e\x9a.C", "\x8a\xbf\x8e\x9a.C"},              // 漢字.C
        {"\x95\x5c.C", "\x95\x5c.C"},                              // 表.C, second byte 0x5C
        {"\x82\x61x.txt", "\x82\x61X.TXT"},                        // a second byte "a" stays
        {"\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a.txt", "\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a.TXT"},
        {"a\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a.txt", "A\x8a\xbf\x8e\x9a~1.TXT"},  // no half character
        {"x.ab\x8a\xbf", "X~1.AB"},
        {"\x81!.txt", "_!~1.TXT"},                                 // a lead byte without its pair
        {"\xff.txt", "_~1.TXT"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string dir = "D" + std::to_string(++n);
        make_dir(dir);
        make_file(dir + "/" + c.host, c.host);
        EXPECT_EQ(names_in((dir + "\\*.*").c_str()), std::vector<std::string>{c.dos}) << c.host;
        EXPECT_EQ(read_dos(dir + "\\" + c.dos), c.host) << c.host;
    }
}

TEST_F(PosixDir, AliasesAvoidShortNamesAndFollowHostOrder) {
    // Created in two orders: the names must not depend on the host's order.
    const std::vector<std::string> hosts = {"longfilename.txt", "longfileother.txt", "LONGFI~1.TXT", "foo.txt",
                                            "FOO.TXT"};
    const Files expected = {{"FOO.TXT", "FOO.TXT"},
                            {"FOO~1.TXT", "foo.txt"},
                            {"LONGFI~1.TXT", "LONGFI~1.TXT"},
                            {"LONGFI~2.TXT", "longfilename.txt"},
                            {"LONGFI~3.TXT", "longfileother.txt"}};
    for (const char* dir : {"FORWARD", "BACKWARD"}) {
        make_dir(dir);
        bool forward = dir[0] == 'F';
        for (size_t i = 0; i < hosts.size(); ++i) {
            const std::string& host = hosts[forward ? i : hosts.size() - 1 - i];
            make_file(std::string(dir) + "/" + host, host);
        }
        Files seen;
        for (const std::string& name : names_in((std::string(dir) + "\\*.*").c_str())) {
            seen[name] = read_dos(std::string(dir) + "\\" + name);
        }
        EXPECT_EQ(seen, expected) << dir;
    }
}

TEST_F(PosixDir, AliasNumbersOfTwoDigitsShortenTheStem) {
    for (int i = 1; i <= 11; ++i) {
        char host[32];
        std::snprintf(host, sizeof host, "longname%02d.txt", i);
        make_file(host, host);
    }
    EXPECT_EQ(read_dos("LONGNA~9.TXT"), "longname09.txt");
    EXPECT_EQ(read_dos("LONGN~10.TXT"), "longname10.txt");
    EXPECT_EQ(read_dos("LONGN~11.TXT"), "longname11.txt");
    EXPECT_EQ(search("*.*").names.size(), 11u);
}

TEST_F(PosixDir, OnlyFilesAreListed) {
    make_files({{"a.c", "a"}, {".hidden.c", "h"}, {"sub.c/", ""}});
    ASSERT_EQ(::mkfifo("f.c", 0644), 0);
    ASSERT_EQ(::symlink("nowhere", "broken.c"), 0);
    ASSERT_EQ(::symlink("a.c", "link.c"), 0);
    ASSERT_EQ(::symlink("sub.c", "dirlink.c"), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "s.c");
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    EXPECT_EQ(names_in("*.*"), (std::vector<std::string>{"A.C", "LINK.C"}));
    EXPECT_EQ(names_in("*.*", 0x11), (std::vector<std::string>{"A.C", "DIRLINK.C", "LINK.C", "SUB.C"}));
    EXPECT_EQ(read_dos("LINK.C"), "a");
    ::close(sock);
}

TEST_F(PosixDir, ListingIsInByteOrderOfDosNames) {
    make_files({{"b.c", ""}, {"A.C", ""}, {"ab", ""}, {"_x", ""}, {"\x8a\xbf.c", ""}, {"B", ""}});
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*.*", {"A.C", "AB", "B", "B.C", "_X", "\x8a\xbf.C"}},
        {"*.c", {"A.C", "B.C", "\x8a\xbf.C"}},
        {"?.*", {"A.C", "B", "B.C"}},  // "?" also matches the padding of a shorter name
        {"b", {"B"}},
        {"*.x", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names_in(c.pattern), c.names) << c.pattern;
}

TEST_F(PosixDir, DoubleByteDirectoryWhoseSecondByteIsABackslash) {
    make_dir("\x95\x5c");
    make_file("\x95\x5c/z.c", "z");
    EXPECT_EQ(names_in("\x95\x5c\\*.*"), std::vector<std::string>{"Z.C"});
    EXPECT_EQ(read_dos("\x95\x5c\\Z.C"), "z");
    EXPECT_EQ(read_dos("\x95\x5c/z.c"), "z");
}

TEST_F(PosixDir, ErrorCodes) {
    make_files({{"a.c", "a"}, {"empty/", ""}, {"dirsonly/", ""}, {"dirsonly/sub/", ""}, {"dirsonly/.x", ""}});
    struct Case {
        const char* what;
        std::function<dos::Result()> call;
        uint16_t code;
    } cases[] = {
        {"search with a drive", [] { return dos::find_first("C:*.*", 1); }, 3},
        {"open with a drive", [] { return dos::open_file("a:A.C", 0); }, 3},
        {"create with a drive", [] { return dos::create_file("Z:\\NEW.C", 0); }, 3},
        {"delete with a drive", [] { return dos::delete_file("C:A.C"); }, 3},
        {"rename to a drive", [] { return dos::rename_file("A.C", "C:B.C"); }, 3},
        {"search of a missing directory", [] { return dos::find_first("NODIR\\*.*", 1); }, 3},
        {"open in a missing directory", [] { return dos::open_file("NODIR\\A.C", 0); }, 3},
        {"create in a missing directory", [] { return dos::create_file("NODIR/NEW.C", 0); }, 3},
        {"a file as a directory", [] { return dos::open_file("A.C\\X", 0); }, 3},
        {"search in a file", [] { return dos::find_first("A.C\\*.*", 1); }, 3},
        {"open of a missing file", [] { return dos::open_file("NOSUCH.C", 0); }, 2},
        {"delete of a missing file", [] { return dos::delete_file("NOSUCH.C"); }, 2},
        {"rename of a missing file", [] { return dos::rename_file("NOSUCH.C", "B.C"); }, 2},
        {"rename onto an existing file", [] { return dos::rename_file("A.C", "a.c"); }, 5},
        {"exclusive create of an existing file", [] { return dos::create_new_file("A.C"); }, 0x50},
        {"search of an empty directory", [] { return dos::find_first("EMPTY\\*.*", 1); }, 0x12},
        {"search finding no file", [] { return dos::find_first("DIRSONLY\\*.*", 1); }, 0x12},
        {"search matching nothing", [] { return dos::find_first("*.XYZ", 1); }, 0x12},
    };
    dos::SearchRecord record{};
    dos::set_dta(&record);
    for (const Case& c : cases) {
        dos::Result r = c.call();
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.value, c.code) << c.what;
    }
    EXPECT_EQ(host_files(), (Files{{"a.c", "a"}, {"dirsonly/.x", ""}}));
}

TEST_F(PosixDir, FindNextContinuesTheSearchOfTheCurrentRecord) {
    make_files({{"x/", ""}, {"x/a.c", ""}, {"x/b.c", ""}, {"y/", ""}, {"y/p.c", ""}});
    dos::SearchRecord first{}, second{}, untouched{};
    dos::set_dta(&first);
    EXPECT_EQ(dos::get_dta(), &first);
    ASSERT_TRUE(dos::find_first("X\\*.*", 1).ok);
    EXPECT_STREQ(first.name, "A.C");
    dos::set_dta(&second);
    ASSERT_TRUE(dos::find_first("Y\\*.*", 1).ok);
    EXPECT_STREQ(second.name, "P.C");

    dos::set_dta(&first);
    ASSERT_TRUE(dos::find_next().ok);
    EXPECT_STREQ(first.name, "B.C");
    EXPECT_STREQ(second.name, "P.C");
    EXPECT_EQ(dos::find_next().value, dos::err_no_more_files);
    EXPECT_EQ(dos::find_next().value, dos::err_no_more_files);

    dos::set_dta(&second);
    EXPECT_EQ(dos::find_next().value, dos::err_no_more_files);
    ASSERT_TRUE(dos::find_first("X\\*.*", 1).ok);  // a new search in the record starts over
    EXPECT_STREQ(second.name, "A.C");

    dos::set_dta(&untouched);
    EXPECT_EQ(dos::find_next().value, dos::err_no_more_files);
}

TEST_F(PosixDir, CreatedFilesTakeTheHostSpellingOfWhatExists) {
    struct Case {
        Files before;
        const char* path;
        Files after;
    } cases[] = {
        {{}, "OUT.TXT", {{"OUT.TXT", "new"}}},
        {{{"out.txt", "old"}}, "OUT.TXT", {{"out.txt", "new"}}},
        {{{"Out.Txt", "old"}, {"out.txt", "old"}}, "OUT.TXT", {{"Out.Txt", "new"}, {"out.txt", "old"}}},
        {{{"longfilename.txt", "old"}}, "LONGFI~1.TXT", {{"longfilename.txt", "new"}}},
        {{{"sub/", ""}}, "SUB\\New.c", {{"sub/New.c", "new"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        enter_fresh_directory("R" + std::to_string(++n));
        make_files(c.before);
        write_dos(c.path, "new");
        EXPECT_EQ(host_files(), c.after) << c.path;
    }
}

TEST_F(PosixDir, RewriteKeepsTheHostNames) {
    expect_rewrites({
        {{{"foo.txt", "old"}}, "FOO.TXT", "FOO.tmp", "FOO.bak", {{"foo.txt", "new"}, {"foo.bak", "old"}}},
        {{{"README.TXT", "old"}}, "README.TXT", "README.tmp", "README.bak",
         {{"README.TXT", "new"}, {"README.bak", "old"}}},
        {{{"readme", "old"}}, "README", "README.tmp", "README.bak", {{"readme", "new"}, {"readme.bak", "old"}}},
        {{{"longfilename.txt", "old"}}, "LONGFI~1.TXT", "LONGFI~1.tmp", "LONGFI~1.bak",
         {{"longfilename.txt", "new"}, {"longfilename.bak", "old"}}},
        // The temporary file is aliased LONGFI~1.TMP in the directory, yet
        // the program's name for it, LONGFI~2.tmp, still reaches it.
        {{{"longfilename.txt", "a"}, {"longfilestuff.txt", "old"}}, "LONGFI~2.TXT", "LONGFI~2.tmp", "LONGFI~2.bak",
         {{"longfilename.txt", "a"}, {"longfilestuff.txt", "new"}, {"longfilestuff.bak", "old"}}},
        {{{"b.txt", "old"}, {"B.BAK", "older"}}, "B.TXT", "B.tmp", "B.bak", {{"b.txt", "new"}, {"B.BAK", "old"}}},
        {{{"sub/", ""}, {"sub/foo.txt", "old"}}, "SUB\\FOO.TXT", "SUB\\FOO.tmp", "SUB\\FOO.bak",
         {{"sub/foo.txt", "new"}, {"sub/foo.bak", "old"}}},
    });
}

TEST_F(PosixDir, NamesOnTheCommandLineBecomeDosPaths) {
    make_files({{"longfilename.txt", ""}, {"Meeting minutes.txt", ""}, {"FOO.TXT", ""}, {"foo.txt", ""},
                {"notes.txt", ""}, {"-dash-file.txt", ""}, {".hidden", ""}, {"projects/", ""}, {"projects/notes/", ""},
                {"projects/notes/foo.txt", ""}, {"Long Folder/", ""}, {"Long Folder/x.txt", ""}, {".git/", ""},
                {".git/description file", ""}});
    std::string here = fs::current_path().string();
    struct Case {
        std::string word, tail_word;
    } cases[] = {
        {"longfilename.txt", "LONGFI~1.TXT"},
        {"Meeting minutes.txt", "MEETIN~1.TXT"},
        {"foo.txt", "FOO~1.TXT"},  // one of two names alike but for case
        {"FOO.TXT", "FOO.TXT"},
        {"notes.txt", "notes.txt"},  // DOS takes it as it stands
        {"projects/notes/foo.txt", "projects/notes/foo.txt"},
        {"Long Folder/x.txt", "LONGFO~1/x.txt"},  // only the components that need it
        {"./longfilename.txt", "./LONGFI~1.TXT"},
        {"projects/../longfilename.txt", "projects/../LONGFI~1.TXT"},
        {".git/description file", ".git/DESCRI~1"},  // a hidden directory is reached by its name
        {".hidden", ".hidden"},  // no DOS name: the word stays
        {"projects", "projects"},  // a directory is no file to convert
        {"nosuch file.txt", "nosuch file.txt"},
        {"projects//notes/foo.txt", "projects//notes/foo.txt"},
    };
    for (const Case& c : cases) {
        std::string dos_path = dos_word(c.word);
        EXPECT_EQ(dos_path, c.tail_word) << c.word;
        if (dos_path != c.word) {
            EXPECT_EQ(read_dos(dos_path), "") << dos_path;
        }
    }
    // An absolute path: the long name of the test's own directory is
    // replaced too.
    std::string absolute = dos_word(here + "/Meeting minutes.txt");
    EXPECT_EQ(absolute.substr(absolute.size() - 13), "/MEETIN~1.TXT") << absolute;
    EXPECT_EQ(read_dos(absolute), "") << absolute;
}

// On a UTF-8 system the programs see names in code page 932 where they have
// that form, and the names they make are spelled in UTF-8.
TEST_F(PosixDir, Utf8NamesInTheView) {
    SystemLocale locale("C.UTF-8");
    make_files({{"売上.txt", "売上.txt"}, {"メモ帳.TXT", "メモ帳.TXT"}, {"ｶﾀｶﾅ.txt", "ｶﾀｶﾅ.txt"},
                {"あa.txt", "あa.txt"}, {"\x95\x5c.txt", "表 in code page 932"}, {"한.txt", "한.txt"},
                {"報告書のまとめ.txt", "報告書のまとめ.txt"}, {"データ/", ""}, {"データ/a.txt", "データ/a.txt"}});
    const Files expected = {
        {"\x82\xa0" "A.TXT", "あa.txt"},
        {"\x83\x81\x83\x82\x92\xa0.TXT", "メモ帳.TXT"},
        {"\x94\x84\x8f\xe3.TXT", "売上.txt"},
        {"\x95\x5c.TXT", "表 in code page 932"},
        {"\x95\xf1\x8d\x90\x8f\x91~1.TXT", "報告書のまとめ.txt"},
        {"\xb6\xc0\xb6\xc5.TXT", "ｶﾀｶﾅ.txt"},
        {"\xed\x95_~1.TXT", "한.txt"},  // no code page 932 form: its bytes get an alias
    };
    Files seen;
    std::vector<std::string> names = names_in("*.*");
    for (const std::string& name : names) seen[name] = read_dos(name);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(read_dos("\x83\x66\x81\x5b\x83\x5e\\A.TXT"), "データ/a.txt");
    EXPECT_EQ(read_dos("\x94\x84\x8f\xe3.txt"), "売上.txt");
}

TEST_F(PosixDir, NewNamesOfAUtf8System) {
    SystemLocale locale("C.UTF-8");
    struct Case {
        Files before;
        const char* path;
        Files after;
    } cases[] = {
        {{}, "\x90\x56\x8b\x4b.txt", {{"新規.txt", "new"}}},
        {{{"データ/", ""}}, "\x83\x66\x81\x5b\x83\x5e\\\x90\x56\x8b\x4b.TXT", {{"データ/新規.TXT", "new"}}},
        {{{"売上.txt", "old"}}, "\x94\x84\x8f\xe3.TXT", {{"売上.txt", "new"}}},
        {{}, "\xed\x40.txt", {{"\xed\x40.txt", "new"}}},  // comes back from UTF-8 as another code
        {{}, "\x85\x40.txt", {{"\x85\x40.txt", "new"}}},  // no character
    };
    int n = 0;
    for (const Case& c : cases) {
        enter_fresh_directory("N" + std::to_string(++n));
        make_files(c.before);
        write_dos(c.path, "new");
        EXPECT_EQ(host_files(), c.after) << c.path;
    }
    expect_rewrites({
        {{{"メモ.txt", "old"}}, "\x83\x81\x83\x82.TXT", "\x83\x81\x83\x82.tmp", "\x83\x81\x83\x82.bak",
         {{"メモ.txt", "new"}, {"メモ.bak", "old"}}},
        // A name in code page 932 bytes keeps them in its backup.
        {{{"\x83\x81\x83\x82.txt", "old"}}, "\x83\x81\x83\x82.TXT", "\x83\x81\x83\x82.tmp",
         "\x83\x81\x83\x82.bak", {{"\x83\x81\x83\x82.txt", "new"}, {"\x83\x81\x83\x82.bak", "old"}}},
        {{{"報告書のまとめ.txt", "old"}}, "\x95\xf1\x8d\x90\x8f\x91~1.TXT", "\x95\xf1\x8d\x90\x8f\x91~1.tmp",
         "\x95\xf1\x8d\x90\x8f\x91~1.bak", {{"報告書のまとめ.txt", "new"}, {"報告書のまとめ.bak", "old"}}},
    });
}

// A word names its file by the host's spelling: also where two host names
// look alike to the programs, the word reaches its own file.
TEST_F(PosixDir, Utf8WordsOnTheCommandLine) {
    SystemLocale locale("C.UTF-8");
    make_files({{"メモ.txt", "utf-8"}, {"\x83\x81\x83\x82.txt", "code page 932"}, {"売上.txt", "売上"},
                {"データ/", ""}, {"データ/a.txt", "a"}, {".設定/", ""}, {".設定/報告書のまとめ.txt", "r"}});
    struct Case {
        std::string word, tail_word, contents;
    } cases[] = {
        {"売上.txt", "\x94\x84\x8f\xe3.txt", "売上"},
        {"データ/a.txt", "\x83\x66\x81\x5b\x83\x5e/a.txt", "a"},
        {".設定/報告書のまとめ.txt", ".\x90\xdd\x92\xe8/\x95\xf1\x8d\x90\x8f\x91~1.TXT", "r"},
        {"\x83\x81\x83\x82.txt", "\x83\x81\x83\x82~1.TXT", "code page 932"},
        {"メモ.txt", "\x83\x81\x83\x82~2.TXT", "utf-8"},
        {"無い.txt", "\x96\xb3\x82\xa2.txt", "error 2"},  // no such file: the word as the programs see it
    };
    for (const Case& c : cases) {
        std::string dos_path = dos_word(c.word);
        EXPECT_EQ(dos_path, c.tail_word) << c.word;
        EXPECT_EQ(read_dos(dos_path), c.contents) << c.word;
    }
}

// Files other programs make, rename and delete while a program runs reach
// its view, through the system's change notices and, without them, by a
// listing when a lookup finds nothing.
TEST_F(PosixDir, OtherProgramsChangesReachTheView) {
    for (bool notices : {true, false}) {
        enter_fresh_directory(notices ? "WITH" : "WITHOUT");
        dos::layer::forget_run();
        dos::posix::use_change_notices(notices);
        make_files({{"report_april.txt", "one"}, {"gone.txt", "g"}, {"sub/", ""}});
        EXPECT_EQ(names_in("*.*"), (std::vector<std::string>{"GONE.TXT", "REPORT~1.TXT"})) << notices;
        make_file("report_may.txt", "two");
        make_file("sub/later.txt", "l");
        ASSERT_EQ(::rename("gone.txt", "moved.txt"), 0);
        EXPECT_EQ(read_dos("REPORT~2.TXT"), "two") << notices;
        EXPECT_EQ(read_dos("MOVED.TXT"), "g") << notices;
        EXPECT_EQ(read_dos("SUB\\LATER.TXT"), "l") << notices;
        EXPECT_EQ(read_dos("GONE.TXT"), "error 2") << notices;
        EXPECT_EQ(read_dos("REPORT~1.TXT"), "one") << notices;
        // The search listed "." and the first lookup in SUB its directory;
        // the first miss in "." listed it once more, and with notices
        // started watching it, so that the second took them instead.
        EXPECT_EQ(dos::layer::listings_made(), notices ? 3u : 4u);
        // What the program makes itself, and a file named like one of its
        // aliases that another program makes after it.
        write_dos("REPORT~1.tmp", "new");
        make_file("REPORT~2.bak", "foreign");
        EXPECT_EQ(read_dos("REPORT~1.TMP"), "new");
        ASSERT_TRUE(dos::rename_file("REPORT~1.TXT", "REPORT~1.bak").ok);
        ASSERT_TRUE(dos::rename_file("REPORT~1.tmp", "REPORT~1.TXT").ok);
        make_file("REPORT~1.TXT", "foreign");
        EXPECT_EQ(read_dos("REPORT~1.TXT"), "new") << notices;
        EXPECT_EQ(host_files(), (Files{{"report_april.txt", "new"}, {"report_april.bak", "one"},
                                       {"report_may.txt", "two"}, {"moved.txt", "g"}, {"sub/later.txt", "l"},
                                       {"REPORT~2.bak", "foreign"}, {"REPORT~1.TXT", "foreign"}}))
            << notices;
    }
    dos::layer::forget_run();
}

// A directory that may be searched but not read (as a home directory of
// mode 0711 is for others): names given exactly still reach their files.
TEST_F(PosixDir, UnreadableDirectoryFindsExactNames) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    make_files({{"d/", ""}, {"d/notes.txt", "n"}, {"d/longfilename.txt", "l"}});
    ASSERT_EQ(::chmod("d", 0311), 0);
    EXPECT_EQ(read_dos("D\\NOTES.TXT"), "error 2") << "unknown until named exactly";
    EXPECT_EQ(read_dos("D\\notes.txt"), "n");
    EXPECT_EQ(read_dos("D\\longfilename.txt"), "l");
    EXPECT_EQ(read_dos("D\\NOTES.TXT"), "n") << "known from then on by its DOS name";
    EXPECT_EQ(read_dos("D\\LONGFI~1.TXT"), "l");
    EXPECT_EQ(search("D\\*.*").end_code, dos::err_access_denied);
    ::chmod("d", 0755);
}

// How fast this goes is measured in bench/; here, that every alias stays
// unique and in order when the numbers grow to six digits.
TEST_F(PosixDir, HundredThousandLongNamesGetUniqueSortedAliases) {
    constexpr int count = 100000;
    char host[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(host, sizeof host, "longfilename%06d.txt", i);
        int fd = ::open(host, O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    Listing listing = search("*.*");
    EXPECT_EQ(listing.end_code, dos::err_no_more_files);
    ASSERT_EQ(listing.names.size(), static_cast<size_t>(count));
    for (size_t i = 1; i < listing.names.size(); ++i) ASSERT_LT(listing.names[i - 1], listing.names[i]);
    EXPECT_EQ(listing.names.front(), "LONGFI~1.TXT");
    EXPECT_EQ(listing.names.back(), "L~100000.TXT");
}

}  // namespace
