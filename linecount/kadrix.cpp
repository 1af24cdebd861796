// Placeholder until the line counter lands.
#include "kadrix.h"

#include "../lib/dos/dos.h"

void kadrix_main() { dos::terminate(0); }
