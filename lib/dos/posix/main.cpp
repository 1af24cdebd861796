// Start-up on a POSIX host: the command tail from argv, then the program.
#include <signal.h>

#include "../layer/layer.h"
#include "charset.h"

int main(int argc, char** argv) {
    // A closed pipe and a file-size limit end a write, not the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    dos::posix::read_system_charset();
    dos::layer::tail_from_words(argc - 1, argv + 1);
    dos::layer::run_program();
}
