// Every text the programs print, as exact code page 932 bytes. The texts are
// written readably, in UTF-8, in messages.cpp, which the build compiles with
// its characters spelled as code page 932 escapes; nothing else holds a
// message.
#pragma once

#include <cstdint>

struct Message {
    const char* text;
    uint16_t length;  // bytes, without a terminating NUL
};

namespace msg {

// wadro
extern const Message usage;              // the help text, 1271 bytes
extern const Message bad_option;         // with CR LF
extern const Message value_out_of_range; // with CR LF
extern const Message too_many_files;     // no line end
extern const Message quote;              // "'", opens every file message
extern const Message cannot_open;        // "'をオープンできません", no line end
extern const Message cannot_delete;      // "'を削除できません", no line end
extern const Message not_found;          // "'が見つからない" CR LF
extern const Message rename_to;          // "'を'"
extern const Message cannot_rename;      // "'に変名できない" CR LF
extern const Message standard_input;     // "<標準入力>"
extern const Message nul_in_line;
extern const Message bad_second_byte;
extern const Message read_error;
extern const Message incomplete_output;  // "'に全部を書き込めませんでした" CR LF
extern const Message backup_taken;       // the .bak of an earlier input of this run
extern const Message derived_name_input; // an input named *.BAK or *.TMP
extern const Message output_is_input;    // -oPATH names one of the inputs
extern const Message derived_name_elsewhere;  // a backup or temporary name that is another file's
extern const Message input_replaced;     // another program put a new file at the input's name

// kadrix
extern const Message kadrix_usage;       // 104 bytes
extern const Message kadrix_bad_option;  // 49 bytes with CR LF
extern const Message file_quote;         // "ファイル'"
extern const Message kadrix_cannot_open; // "'をオープンできません" CR LF
extern const Message kadrix_cannot_close;
extern const Message kadrix_cannot_search;
extern const Message sum_label;          // "[Sum]"

}  // namespace msg
