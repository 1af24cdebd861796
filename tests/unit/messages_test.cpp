// The fixed texts have the byte lengths the programs were specified with; a
// wrong character set or a slipped character shows here first.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/messages.h"

namespace {

struct Case {
    const char* name;
    const Message* message;
    uint16_t length;
};

const Case cases[] = {
    {"usage", &msg::usage, 1271},
    {"bad_option", &msg::bad_option, 58},
    {"value_out_of_range", &msg::value_out_of_range, 34},
    {"kadrix_usage", &msg::kadrix_usage, 104},
    {"kadrix_bad_option", &msg::kadrix_bad_option, 49},
    {"too_many_files", &msg::too_many_files, 32},
    {"cannot_open", &msg::cannot_open, 21},
    {"cannot_delete", &msg::cannot_delete, 17},
    {"not_found", &msg::not_found, 17},
    {"cannot_rename", &msg::cannot_rename, 17},
    {"rename_to", &msg::rename_to, 4},
};

TEST(Messages, LengthsInCodePage932) {
    for (const Case& c : cases) {
        EXPECT_EQ(c.message->length, c.length) << c.name;
        EXPECT_EQ(strlen(c.message->text), c.length) << c.name << " holds a NUL";
    }
}

TEST(Messages, CodePage932Bytes) {
    // "<標準入力>": 表-like trail bytes and the half-width katakana of the option
    // message must come through untouched.
    EXPECT_EQ(std::string(msg::standard_input.text), "<\x95\x57\x8f\x80\x93\xfc\x97\xcd>");
    EXPECT_NE(std::string(msg::bad_option.text).find("\xb5\xcc\xdf\xbc\xae\xdd"), std::string::npos);
    // 表示: the second byte of 表 is 0x5C, the code of a backslash.
    EXPECT_NE(std::string(msg::bad_option.text).find("\x95\x5c\x8e\xa6)"), std::string::npos);
    EXPECT_EQ(std::string(msg::usage.text, 4), "use:");
}

}  // namespace
