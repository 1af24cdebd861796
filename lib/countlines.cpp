// count_lines: the lines of an input as read_line would deliver them, most
// of each load counted a window at a time by its line ends alone.
#include "blocks.h"
#include "linescan.h"

using namespace ascii;
using namespace blocks;

namespace {

// While no line that ends in a window can reach a part (the bytes carried in
// since the last line end and the window fit in one), the window's lines are
// just its line ends: a CR, or an LF that no CR precedes. Those are summed
// without looking at any one of them. A window never starts at the first
// byte to count, so that the byte before it is one of the same load.
constexpr uint16_t window_step = 64;  // window lengths are multiples of this
constexpr uint16_t largest_window = 63 * window_step;

// A window is first taken for what most windows of a text look like, which
// costs less to check than to find the line ends: the last guess that held
// is tried next, and when it fails the line ends are found.
enum class Looks : uint8_t { lf, cr_lf };
constexpr uint16_t unlike = 0xFFFF;  // the window does not look so

// Counters of one byte per lane gain at most one a load: those of narrow
// lanes are summed every so many steps, before one could pass 255 (vector
// lanes never reach that in a window).
template <class L>
struct Sums {
    static constexpr unsigned steps_per_sum = 255 / (window_step / L::size);
    uint16_t total = 0;
    unsigned steps = 0;

    // After each step of a window.
    [[gnu::always_inline]] void step(typename L::V& counters) {
        if constexpr (steps_per_sum * window_step < largest_window) {
            if (++steps == steps_per_sum) {
                total += L::sum(counters);
                counters = L::zero();
                steps = 0;
            }
        }
    }
};

// A window without CR: its LFs, but for one right after a CR that ends the
// byte before it.
template <class L>
[[gnu::always_inline]] inline uint16_t lf_window(const uint8_t* p, uint16_t n) {
    auto crs = L::zero(), lfs = L::zero();
    Sums<L> sums;
    for (const uint8_t *q = p, *end = p + n; q != end; q += window_step) {
        for (unsigned i = 0; i < window_step; i += L::size) {
            const auto v = L::load(q + i);
            crs = L::either(crs, L::equal(v, CR));
            lfs = L::count(lfs, L::equal(v, LF));
        }
        sums.step(lfs);
    }
    const uint16_t all = static_cast<uint16_t>(sums.total + L::sum(lfs));
    if (L::any(crs)) return unlike;
    return all - (p[-1] == CR && p[0] == LF);
}

// A window whose LFs all follow a CR and whose CRs (but for its last byte)
// all precede an LF: one line end per LF, but for an LF that pairs with the
// CR before the window, and the CR that ends it.
template <class L>
[[gnu::always_inline]] inline uint16_t cr_lf_window(const uint8_t* p, uint16_t n) {
    auto unpaired = L::zero(), lfs = L::zero();
    Sums<L> sums;
    for (const uint8_t *q = p, *end = p + n; q != end; q += window_step) {
        for (unsigned i = 0; i < window_step; i += L::size) {
            const auto is_lf = L::equal(L::load(q + i), LF);
            lfs = L::count(lfs, is_lf);
            unpaired = L::either(unpaired, L::differ(is_lf, L::equal(L::load(q + i - 1), CR)));
        }
        sums.step(lfs);
    }
    if (L::any(unpaired)) return unlike;
    return sums.total + L::sum(lfs) - (p[-1] == CR) + (p[n - 1] == CR);
}

// Any window: its CRs, and its LFs that no CR precedes.
template <class L>
[[gnu::always_inline]] inline uint16_t any_window(const uint8_t* p, uint16_t n) {
    auto ends = L::zero();
    Sums<L> sums;
    for (const uint8_t *q = p, *end = p + n; q != end; q += window_step) {
        for (unsigned i = 0; i < window_step; i += L::size) {
            const auto v = L::load(q + i);
            const auto lone_lf = L::but(L::equal(v, LF), L::equal(L::load(q + i - 1), CR));
            ends = L::count(ends, L::either(L::equal(v, CR), lone_lf));
        }
        sums.step(ends);
    }
    return sums.total + L::sum(ends);
}

template <class L>
[[gnu::always_inline]] inline uint16_t window_line_ends(const uint8_t* p, uint16_t n, Looks& looks) {
    const uint16_t ends = looks == Looks::lf ? lf_window<L>(p, n) : cr_lf_window<L>(p, n);
    if (ends != unlike) return ends;
    looks = looks == Looks::lf ? Looks::cr_lf : Looks::lf;
    return any_window<L>(p, n);
}

// The bytes after the last CR or LF among the n bytes at p (n a multiple of
// window_step), n if there is none.
template <class L>
[[gnu::always_inline]] inline uint16_t bytes_after_last_end(const uint8_t* p, uint16_t n) {
    for (uint16_t i = n; i > 0; i -= L::size) {
        const auto v = L::load(p + i - L::size);
        const uint32_t ends = L::bits(L::either(L::equal(v, LF), L::equal(v, CR)));
        if (ends != 0) return static_cast<uint16_t>(L::size - 1 - (31 - __builtin_clz(ends)) + (n - i));
    }
    return n;
}

// Lines that end in the bytes from read_pos to the end of the load, and the
// bytes since the last line end (`gap`, carried over from the loads before),
// in parts of `part` bytes. Where no window can be counted by its line ends
// alone, a block at a time finds each line end that may close a long line.
struct CountScan {
    template <class L>
    [[gnu::always_inline]] static uint32_t run(TextStream& s, uint16_t part, uint32_t& gap, Looks& looks) {
        const uint16_t fill = s.fill_count;
        const uint8_t* const buffer = s.buffer;
        uint32_t lines = 0;
        Mask cr_before = 0;  // the byte before `base` is a CR of this load
        uint16_t base = s.read_pos;
        while (base < fill) {
            uint16_t n = fill - base < largest_window ? fill - base : largest_window;
            if (gap + n > part) n = gap < part ? static_cast<uint16_t>(part - gap) : 0;
            n -= n % window_step;
            if (n > 0 && base > s.read_pos) {
                const uint8_t* p = buffer + base;
                const uint16_t after = bytes_after_last_end<L>(p, n);
                if (after < n) {
                    lines += window_line_ends<L>(p, n, looks);
                    gap = after;
                } else {
                    gap += n;
                }
                cr_before = p[n - 1] == CR;
                base += n;
                continue;
            }
            n = fill - base < block_bytes ? fill - base : block_bytes;
            const Classes c = classify<Need::cr_and_lf, L>(buffer + base, n);
            base += n;
            if (c.ends == 0) {
                gap += n;
                cr_before = 0;
                continue;
            }
            // An LF right after a CR is no line end of its own.
            const Mask lf_after_cr = c.lf & ((c.cr << 1) | cr_before);
            cr_before = c.cr >> (block_bytes - 1);
            if (part < block_bytes) {
                // Parts shorter than a block: every line's length counts.
                unsigned from = 0;
                for (Mask each = c.ends; each != 0; each &= each - 1) {
                    const unsigned at = lowest_bit(each);
                    if (((lf_after_cr >> at) & 1) == 0) lines += parts_of_line(gap + at - from, part);
                    gap = 0;
                    from = at + 1;
                }
                gap = n - from;
                continue;
            }
            // Lines between two line ends of one block are shorter than a
            // part; only the first, with the bytes carried in, may be longer.
            lines += parts_of_line(gap + lowest_bit(c.ends), part) - 1;
            lines += bits_set(c.ends) - bits_set(lf_after_cr);
            gap = n - 1 - highest_bit(c.ends);
        }
        pass_load(s);
        return lines;
    }

    static uint32_t portable(TextStream& s, uint16_t part, uint32_t& gap, Looks& looks) {
        return run<WordLanes>(s, part, gap, looks);
    }
};

}  // namespace

CountResult count_lines(TextStream& s, uint16_t size) {
    uint32_t lines = 0;
    if (line_scan_in_use() == LineScan::reference || size < 3) {
        for (;;) {
            IoResult r = skip_line(s, size);
            if (!r.ok) return {false, lines, r.error};
            if (r.count == 0) return {true, lines, 0};
            ++lines;
        }
    }
    const uint16_t part = size - 1;
    uint32_t gap = 0;
    Looks looks = Looks::lf;
    for (;;) {
        if (s.read_pos < s.fill_count) lines += run_with_vectors<CountScan>(s, part, gap, looks);
        uint16_t error = 0;
        const Load outcome = load_next(s, error);
        if (outcome == Load::failed) return {false, lines, error};
        if (outcome == Load::end) break;
    }
    // The last line, without a line end.
    if (gap > 0) lines += parts_of_line(gap - 1, part);
    s.line_ended = false;
    return {true, lines, 0};
}
