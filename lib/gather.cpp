/*
 * Collects text in a scratch area so that many small pieces leave in one write, in the order they
 * came. Gathered bytes go through g.change once, when they are sealed for a flush, which comes
 * when room runs out or a caller asks. Text too long for the area is written directly, after what
 * was gathered before it. A failed write sets g.failed, and the flushes then refuse until
 * start_gather sets the state anew.
 */
#include "gather.h"

namespace {

// Room for `length` bytes, the copy's overrun and a line end.
inline bool make_room(LineGather& g, uint16_t length) {
    if (g.size - g.used >= length + copy_slack + 2) return true;
    return flush_gather(g);
}

// One write; what it loses is told by the gather.
bool write_out(LineGather& g, const uint8_t* bytes, uint16_t length) {
    const dos::Result r = dos::write_file(g.handle, bytes, length);
    g.failed = !r.ok;
    // A short write clears complete but not failed, so gathering goes on; complete never turns
    // true again here.
    g.complete &= r.ok && r.value == length;
    return r.ok;
}

}  // namespace

void start_gather(LineGather& g, dos::Handle handle, uint8_t* scratch, uint16_t size,
                  void (*change)(uint8_t*, uint16_t)) {
    g = {handle, scratch, size, 0, false, true, change, 0, {}};
    for (uint16_t i = 0; i < copy_slack; i = static_cast<uint16_t>(i + eol_sequence.length)) {
        // Two bytes are copied even for a one-byte line end; the next round overwrites the surplus
        // one.
        memcpy(g.eols + i, eol_sequence.bytes, 2);
    }
}

void seal_gather(LineGather& g) {
    if (g.change != nullptr && g.used > g.fresh) g.change(g.scratch + g.fresh, static_cast<uint16_t>(g.used - g.fresh));
    g.fresh = g.used;
}

// Out of line: the loops that gather call it once an area-full.
[[gnu::noinline]] bool flush_gather(LineGather& g) {
    if (g.failed) return false;
    if (g.used == 0) return true;
    seal_gather(g);
    const uint16_t used = g.used;
    g.used = 0;
    g.fresh = 0;
    return write_out(g, g.scratch, used);
}

bool flush_gather_but(LineGather& g, uint16_t keep) {
    if (g.failed) return false;
    if (g.used <= keep) return true;
    seal_gather(g);
    // With 100 bytes used and keep at 30, 70 are written and the last 30 move to the front. Those
    // are already changed, so fresh must skip them.
    const uint16_t written = static_cast<uint16_t>(g.used - keep);
    if (!write_out(g, g.scratch, written)) return false;
    memmove(g.scratch, g.scratch + written, keep);
    g.used = keep;
    g.fresh = keep;
    return true;
}

[[gnu::noinline]] void write_alone(LineGather& g, const uint8_t* text, uint16_t length, bool line_end) {
    if (!flush_gather(g)) return;
    if (write_out(g, text, length) && line_end) (void)write_out(g, eol_sequence.bytes, eol_sequence.length);
}

// Leaves g.used alone: the caller fills the room, then advances it, as gather_composed_line does.
uint8_t* gather_room(LineGather& g, uint16_t size) {
    if (g.failed || !fits_in(g, size) || !make_room(g, size)) return nullptr;
    return g.scratch + g.used;
}

void gather_composed_line(LineGather& g, uint16_t length) {
    g.used = static_cast<uint16_t>(g.used + length);
    memcpy(g.scratch + g.used, eol_sequence.bytes, 2);
    g.used = static_cast<uint16_t>(g.used + eol_sequence.length);
}

void gather_line(LineGather& g, const uint8_t* text, uint16_t length) {
    if (!fits_in(g, length)) return write_alone(g, text, length, true);
    uint8_t* to = gather_room(g, length);
    if (to == nullptr) return;
    copy_in_chunks(to, text, length);
    gather_composed_line(g, length);
}

void gather_text(LineGather& g, const uint8_t* text, uint16_t length) {
    if (length == 0) return;
    if (!fits_in(g, length)) return write_alone(g, text, length, false);
    uint8_t* to = gather_room(g, length);
    if (to == nullptr) return;
    copy_in_chunks(to, text, length);
    g.used = static_cast<uint16_t>(g.used + length);
}

void gather_whole_line(LineGather& g, const uint8_t* text, uint16_t length) {
    if (ends_with_lone_lf(text, length)) return gather_line(g, text, static_cast<uint16_t>(length - 1));
    gather_text(g, text, length);
}

void gather_line_ends(LineGather& g, uint16_t count) {
    LineAppender lines(g);
    if (lines.line_ends(count)) lines.finish();
}

// Stores the caller's own count first, so the flush covers what it appended. On true the area is
// empty; text that could not fit has then been written with its line end, other text is still to
// be gathered.
[[gnu::noinline]] bool make_room_for_text(LineGather& g, uint16_t used, const uint8_t* text, uint16_t length) {
    g.used = used;
    if (fits_in(g, length)) return flush_gather(g);
    write_alone(g, text, length, true);
    return !g.failed;
}
