/*
 * Zeroes the shared option values, then sets nonzero defaults.
 */
#include "settings.h"

#include <cstring>

ConverterSettings settings;

void init_settings() {
    memset(&settings, 0, sizeof settings);
    settings.number_step = 1;
    settings.dbcs_aware = true;
    // Four bytes include the NUL.
    memcpy(settings.number_separator, " : ", 4);
}
