// The converter's option values, set once by the option parser.
#pragma once

#include <cstdint>

inline constexpr uint16_t output_path_size = 300;
inline constexpr uint16_t separator_size = 30;  // 29 bytes and a NUL

struct ConverterSettings {
    bool dbcs_aware;
    uint16_t compress_width;
    uint16_t expand_width;
    uint16_t min_compress_run;
    uint16_t case_mode;  // 0 no change, 1 to lower, 2 to upper
    uint16_t eol_mode;   // 1 LF, 2 CR, 0 and 3 CR LF
    uint32_t line_zero_number;
    bool trim_trailing;
    bool append_eof_mark;
    int8_t output_mode;  // 0 standard output, 1 in place, -1 output_path
    bool strip_controls;
    bool validate_lines;
    uint8_t number_width;
    bool numbering;
    uint16_t number_step;
    uint16_t delete_leading;
    bool verbose;
    uint16_t keep_quoted;
    char output_path[output_path_size];
    char number_separator[separator_size];
};

extern ConverterSettings settings;

// The values in force before the first option is applied.
void init_settings();
