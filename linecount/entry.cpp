// kadrix: the line counter over the DOS services of the host it is linked with.
#include "kadrix.h"

void program_main() { kadrix_main(); }
