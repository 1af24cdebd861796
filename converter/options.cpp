// Placeholder until the option parser lands.
#include "options.h"

#include "../lib/dos/dos.h"
#include "../lib/lineio.h"
#include "../lib/messages.h"
#include "settings.h"

void show_usage() {
    (void)write_bytes(dos::stdout_handle, msg::usage.text, msg::usage.length);
    dos::terminate(0);
}

void parse_option_argument(const char*) { settings.validate_lines = true; }
