// The line counter's main program.
#pragma once

[[noreturn]] void kadrix_main();
