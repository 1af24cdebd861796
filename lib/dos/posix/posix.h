// What the tests of the POSIX host reach besides the DOS services.
#pragma once

namespace dos::posix {

// Whether the directory tables may rely on the system's change notices from
// now on; what the host kept of directories is forgotten.
void use_change_notices(bool enabled);

}  // namespace dos::posix
