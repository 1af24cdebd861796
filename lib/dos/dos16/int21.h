// The one way the real-mode host calls DOS: INT 21h with the registers it
// takes and gives back.
#pragma once

#include <cstdint>

#include "../dos.h"

namespace dos16 {

// DX, SI and DI carry offsets in the data segment (DS = ES = SS) or plain
// values; only their low 16 bits reach DOS.
struct Registers {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint32_t dx = 0;
    uint32_t si = 0;
    uint32_t di = 0;
};

inline uint32_t address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

constexpr uint16_t function(uint8_t number, uint8_t al = 0) {
    return static_cast<uint16_t>(number << 8 | al);
}

// Calls DOS; `r` holds what DOS left in the registers. False when DOS set the
// carry flag, with the error code in r.ax.
bool int21(Registers& r);

// The usual shape of a result: AX is the value, or the error code.
inline dos::Result call_dos(Registers r) {
    return int21(r) ? dos::Result::success(r.ax) : dos::Result::failure(r.ax);
}

}  // namespace dos16
