// The converter's option values, set once by the option parser.
#pragma once

#include <cstdint>

inline constexpr uint16_t output_path_size = 300;
inline constexpr uint16_t separator_size = 30;  // 29 bytes and a NUL

// -u and -l.
enum class CaseMode : uint16_t { unchanged = 0, to_lower = 1, to_upper = 2 };

// The line end written, from -rN: CR LF without -r, for -r and for -r3.
enum class EolMode : uint16_t { crlf = 0, lf = 1, cr = 2, crlf_3 = 3 };

// Where the converted lines go: -o alone rewrites each input, -oPATH sends
// all of them to output_path.
enum class OutputMode : int8_t { to_path = -1, standard_output = 0, in_place = 1 };

struct ConverterSettings {
    bool dbcs_aware;
    uint16_t compress_width;
    uint16_t expand_width;
    uint16_t min_compress_run;
    CaseMode case_mode;
    EolMode eol_mode;
    uint32_t line_zero_number;
    bool trim_trailing;
    bool append_eof_mark;
    OutputMode output_mode;
    bool strip_controls;
    bool validate_lines;
    uint8_t number_width;
    bool numbering;
    uint16_t number_step;
    uint16_t delete_leading;
    bool verbose;
    bool keep_quoted;  // -b: compression leaves quoted ranges alone
    char output_path[output_path_size];
    char number_separator[separator_size];
};

extern ConverterSettings settings;

// The values in force before the first option is applied.
void init_settings();
