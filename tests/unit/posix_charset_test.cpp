// The POSIX host and the system's character set: names and words between
// UTF-8 and code page 932, and code page 932 text on its way to a UTF-8
// terminal, written in pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/posix/charset.h"
#include "dos/layer/terminal.h"
#include "tests/unit/system_locale.h"

namespace {

using dos::posix::cp932_from_host;
using dos::posix::host_from_cp932;

TEST(SystemCharset, ReadFromTheLocale) {
    struct Case {
        const char* locale;
        bool utf8;
    } cases[] = {{"C.UTF-8", true}, {"C", false}, {"POSIX", false}, {"no_SUCH.UTF-8", false}};
    for (const Case& c : cases) {
        SystemLocale locale(c.locale);
        EXPECT_EQ(dos::posix::system_speaks_utf8(), c.utf8) << c.locale;
    }
}

// What the programs see of host text, and how the names they make are spelled
// back: only whole texts cross, and only in a form that converts back to them.
TEST(SystemCharset, HostTextAsTheProgramsSeeIt) {
    struct Case {
        const char* host;
        const char* seen;  // on a UTF-8 system
    } cases[] = {
        {"売上.txt", "\x94\x84\x8f\xe3.txt"},
        {"メモ帳.TXT", "\x83\x81\x83\x82\x92\xa0.TXT"},
        {"ｶﾀｶﾅ.txt", "\xb6\xc0\xb6\xc5.txt"},
        {"あa.txt", "\x82\xa0" "a.txt"},
        {"表/データ", "\x95\x5c/\x83\x66\x81\x5b\x83\x5e"},  // the second byte of 表 is "\"
        {"～", "\x81\x60"},
        {"readme.txt", "readme.txt"},
        {"\x83\x81\x83\x82.txt", "\x83\x81\x83\x82.txt"},  // code page 932 bytes, no UTF-8
        {"한.txt", "한.txt"},                              // no code page 932 form
        {"café.txt", "café.txt"},
        {"売上é.txt", "売上é.txt"},                        // all of it or nothing
        {"¥.txt", "¥.txt"},  // its form is the byte of "\", which comes back as "\"
        {"〜.txt", "〜.txt"},  // its form is that of "～"
        {"売上\xe3\x81", "売上\xe3\x81"},  // UTF-8 cut inside a character
    };
    {
        SystemLocale locale("C.UTF-8");
        for (const Case& c : cases) {
            EXPECT_EQ(cp932_from_host(c.host), c.seen) << c.host;
            if (std::strcmp(c.host, c.seen) != 0) {
                EXPECT_EQ(host_from_cp932(c.seen), c.host) << c.host;
            }
        }
    }
    SystemLocale locale("C");
    for (const Case& c : cases) EXPECT_EQ(cp932_from_host(c.host), c.host) << c.host;
    EXPECT_EQ(host_from_cp932("\x83\x81\x83\x82.txt"), "\x83\x81\x83\x82.txt");
}

TEST(SystemCharset, NewNamesThatStayBytes) {
    SystemLocale locale("C.UTF-8");
    for (const char* cp932 : {
             "\xed\x40.txt",  // a second code of 纊, which comes back as FA 5C
             "\x85\x40.txt",  // no character
             "\x82.txt",      // a lead byte without its second byte
             "\x80", "\xa0", "\xfd",
             "OUT.TXT",
         }) {
        EXPECT_EQ(host_from_cp932(cp932), cp932) << cp932;
    }
}

std::string shown_in_pieces(const std::string& text, const std::vector<size_t>& cuts) {
    dos::layer::TerminalText terminal;
    std::string out;
    auto take = [](void* context, const char* bytes, size_t count) { static_cast<std::string*>(context)->append(bytes, count); };
    size_t from = 0;
    for (size_t cut : cuts) {
        terminal.convert(reinterpret_cast<const uint8_t*>(text.data()) + from, cut - from, take, &out);
        from = cut;
    }
    terminal.convert(reinterpret_cast<const uint8_t*>(text.data()) + from, text.size() - from, take, &out);
    terminal.finish(take, &out);
    return out;
}

// Every character reaches the terminal whole wherever the writes cut the
// text; what is no code page 932 character goes as it is.
TEST(TerminalText, CodePage932ShownAsUtf8InAnyPieces) {
    SystemLocale locale("C.UTF-8");
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"a\x95\x5c\xb6\x82\xa0\r\n", "a表ｶあ\r\n"},
        {"\x80\xa0\xfd\xff", "\x80\xa0\xfd\xff"},                // bytes that are no character
        {"\x85\x40\x85\x9f\x82\xa0", "\x85\x40\x85\x9f" "あ"},  // pairs that are no character
        {"\x81 \x82\r\n", "\x81 \x82\r\n"},                      // lead bytes without a second byte
        {"x\x82", "x\x82"},                                     // one at the very end
        {"\x83\x81\x83\x82\x92\xa0", "メモ帳"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_in_pieces(c.text, {}), c.shown) << c.text;
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            EXPECT_EQ(shown_in_pieces(c.text, {cut}), c.shown) << c.text << " cut at " << cut;
        }
        std::vector<size_t> every_byte;
        for (size_t cut = 1; cut < c.text.size(); ++cut) every_byte.push_back(cut);
        EXPECT_EQ(shown_in_pieces(c.text, every_byte), c.shown) << c.text << " byte by byte";
    }
}

}  // namespace
