// Written in UTF-8. The build compiles a copy in which every non-ASCII
// character is spelled as the escapes of its code page 932 bytes
// (cmake/cp932.cmake), so every literal below reaches the binary as those
// bytes, whatever the compiler. The lengths are taken from the literals.
#include "messages.h"

// Defines the texts as constants that pair a pointer with a byte count. Many are fragments that go
// around a file name, so their quotes and line ends must fit the pieces printed beside them. A new
// text also needs its extern declaration in messages.h: a namespace-level const without one is
// local to this file, and other files would fail to link.
#define MESSAGE(name, literal) const Message name{literal, sizeof(literal) - 1}

namespace msg {

// Adjacent literals join before sizeof is applied, so the length covers the whole help text. The
// second byte of 表 in code page 932 is a backslash, which would start an escape if it stood raw in
// the literal.
MESSAGE(usage,
    "use: wadro [-opts] ファイル名... ／ ｗａｄｒｏ v1.27\r\n"
    "  -tN         タブ間隔 N でタブを空白に置換(N:1～16  省略 8)\r\n"
    "  -sN         タブ間隔 N で空白をタブに置換(N:1～255 省略 8)\r\n"
    "  -zN         -sで変換する空白が N以下のとき変換しない(N: -sの指定より小)\r\n"
    "  -rN         出力の改行を N=1ならLF, N=2ならCR, N=3ならCRLFにする\r\n"
    "  -m          行末の不要な空白・コントロールコードを削除\r\n"
    "  -u          半角小文字を大文字化\t\t  -l  半角大文字を小文字化\r\n"
    "  -dN         行頭 Nバイトを削除(全角対応)\t  -a  最後に 0x1a を出力\r\n"
    "  -b          ' か \" で囲まれた範囲では空白をタブに置き換えない\r\n"
    "  -c          TAB,CR,LF,FF,ESC,BEL以外のコントロールコードと不正全角を削除\r\n"
    "  -nN,M,L,STR 行番号を付ける. N:桁 M:スキップ数 L:0行目の行番号 STR:文字列\r\n"
    "  -k-         全角を考慮しない\r\n"
    "  -v          -o のとき、処理中のファイル名を表示\r\n"
    "  -o          指定された元のファイルを.bakにし、そのファイル名で出力\r\n"
    "  -oPATH      出力を PATH にする\r\n"
    "\r\n"
    "入力では CR($0d), LF($0a),CRLF を同じ改行として扱う.\r\n"
    "ファイル名、オプションは複数指定可能で、オプションは起動時に設定.\r\n"
    "同じまたは同種のオプションが複数指定されたときは後のものが有効(同種 u|l).\r\n"
    "オプションは -t4s4m のように一度に指定可能(-o,-nの後は不可)\r\n"
    "-s は -t 実行後に行う. -s が指定されたのに -t の指定がないときは -t8 が指定\r\n"
    "されたことになる.\r\n");

MESSAGE(bad_option, "指定されたオプションがおかしい(-? または - でｵﾌﾟｼｮﾝ表示)\r\n");
MESSAGE(value_out_of_range, "オプションで指定された値が範囲外\r\n");
MESSAGE(too_many_files, "指定されたファイル名が多すぎます");
// sizeof counts the terminating NUL, so this one-character literal gives 2 - 1 = 1.
MESSAGE(quote, "'");
MESSAGE(cannot_open, "'をオープンできません");
MESSAGE(cannot_delete, "'を削除できません");
MESSAGE(not_found, "'が見つからない\r\n");
// Closes the quote around one name and opens it for the next; cannot_rename then closes the
// second.
MESSAGE(rename_to, "'を'");
MESSAGE(cannot_rename, "'に変名できない\r\n");
MESSAGE(standard_input, "<標準入力>");
MESSAGE(nul_in_line, "行中に文字コード 0 がある");
MESSAGE(bad_second_byte, "行中に２バイト目が不正な全角がある");
MESSAGE(read_error, "行入力でエラー発生");
MESSAGE(incomplete_output, "'に全部を書き込めませんでした\r\n");
MESSAGE(backup_taken, "'のバックアップ名は既にこの実行で使われています\r\n");
MESSAGE(derived_name_input, "'は拡張子が.bakか.tmpなので上書きできません\r\n");
MESSAGE(output_is_input, "'は入力ファイルなので出力先にできません\r\n");
MESSAGE(derived_name_elsewhere, "'のバックアップ名か一時ファイル名が名前の似た別のファイルのものなので書き換えません\r\n");
MESSAGE(input_replaced, "'は変換中に別のファイルに置き換えられたので書き換えません\r\n");

MESSAGE(kadrix_usage,
    "kadrix [-s] ファイル名...\r\n"
    "  指定されたファイルの行数を表示する\r\n"
    "  -s   指定されたファイルの合計も表示\r\n");
// Half-width katakana take one byte each and full-width characters two, so ｵﾌﾟｼｮﾝ adds 6 bytes and
// 表示 4 to the 49.
MESSAGE(kadrix_bad_option, "指定されたオプションがおかしい(-? でｵﾌﾟｼｮﾝ表示)\r\n");
MESSAGE(file_quote, "ファイル'");
// Unlike cannot_open, this text brings its own CR LF.
MESSAGE(kadrix_cannot_open, "'をオープンできません\r\n");
MESSAGE(kadrix_cannot_close, "'をクローズできません\r\n");
MESSAGE(kadrix_cannot_search, "'を検索できません\r\n");
MESSAGE(sum_label, "[Sum]");


}  // namespace msg
