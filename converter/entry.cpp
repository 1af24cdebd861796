// wadro: the converter over the DOS services of the host it is linked with.
#include "convert.h"

void program_main() { converter_main(); }
