// The classified way (batches.h): the records of a load converted where they
// lie and gathered. A warning comes right before its line: what is gathered
// is written before a line that may be faulty is looked at; and what is
// gathered is written before each load is read, as the plain way writes each
// line before it reads on.
#include "batches.h"

#include <cstring>

#include "../lib/ascii.h"
#include "../lib/gather.h"
#include "../lib/record_scan.h"
#include "../lib/sjis.h"
#include "filters.h"
#include "settings.h"
#include "steps.h"

using namespace ascii;

namespace {

// Room for what one load gives in most conversions, so that it leaves in one
// write; the hosts send a write this large straight on.
constexpr uint16_t gather_size = 61440;

uint8_t gather_buffer[gather_size];
// Room for the longest composed line, and for a line expanded in place.
static_assert(gather_size >= min_gather_scratch && gather_size >= max_prefix + read_limit + copy_slack + 2 &&
              gather_size >= expand_size + copy_slack + 2);
LineGather gather;
LineRecords records;

// What the settings ask of each line, worked out once per input.
struct Job {
    blocks::Marks marks;  // what the scan marks
    bool check;           // lines are checked, and faulty ones warned about
    bool as_read;         // a sound line leaves as it came but for its line end (and the case, changed on what is gathered)
    bool numbered_only;   // the same behind its prefix
    bool prefix_blanks;   // the prefix may hold what the tab steps change: every line goes through them
    bool expands;         // a line that holds a special byte has its tabs expanded
    bool case_in_place;   // the case is changed in each line, not on what is gathered
};
Job job;

bool separator_holds(uint8_t byte) {
    return memchr(settings.number_separator, byte, string_length(settings.number_separator)) != nullptr;
}

// Whether the case change can be made on what is gathered, prefixes and
// all: the separator holds no letter and no lead byte, so the prefix keeps
// its bytes and the pairs of the line start behind it, as in the line alone.
bool separator_keeps_its_case() {
    for (const char* p = settings.number_separator; *p != 0; ++p) {
        const uint8_t b = static_cast<uint8_t>(*p);
        if (is_sjis_lead(b) || static_cast<uint8_t>((b | 0x20) - 'a') < 26) return false;
    }
    return true;
}

bool case_on_gathered() {
    return settings.case_mode != CaseMode::unchanged && (!settings.numbering || separator_keeps_its_case());
}

void change_case_gathered(uint8_t* bytes, uint16_t length) {
    change_case_of_lines(bytes, length, settings.case_mode == CaseMode::to_upper, settings.dbcs_aware);
}

void prepare_job() {
    Job j{};
    j.check = settings.validate_lines && !settings.strip_controls;
    // Stripping removes broken pairs and NUL bytes as well: the scan marks
    // them as it does for the check.
    const bool marks_faults = j.check || settings.strip_controls;
    j.marks.nul = marks_faults;
    j.marks.pairs = marks_faults && settings.dbcs_aware;
    j.marks.controls = settings.strip_controls;
    const bool expands = settings.expand_width > 0;
    j.marks.bytes = expands;
    j.marks.a = TAB;
    j.marks.b = settings.compress_width > 0 ? SPACE : TAB;
    // The number is padded with spaces in its field.
    j.prefix_blanks = expands && settings.numbering &&
                      (separator_holds(j.marks.a) || separator_holds(j.marks.b) ||
                       (j.marks.b == SPACE && settings.number_width > 0));
    const bool nothing_else = settings.delete_leading == 0 && !settings.trim_trailing && !expands &&
                              !settings.strip_controls &&
                              (settings.case_mode == CaseMode::unchanged || case_on_gathered());
    j.as_read = nothing_else && !settings.numbering;
    j.numbered_only = nothing_else && settings.numbering;
    j.expands = expands;
    j.case_in_place = settings.case_mode != CaseMode::unchanged && !case_on_gathered();
    job = j;
}

LineEnd end_of(uint8_t kind) {
    if ((kind & ends_line) != 0) return LineEnd::line_end;
    return (kind & cut_here) != 0 ? LineEnd::cut : LineEnd::last;
}

// One record through the steps of a line, converted where it lies, and
// gathered behind its prefix. Its case is changed here, and what it gives
// is final: the change made to what is gathered does not reach it.
void take_one(uint8_t* text, uint16_t length, uint8_t kind) {
    const bool faults = (kind & suspect) != 0;
    if (job.check && faults) {
        if (!flush_gather(gather)) return;
    } else {
        seal_gather(gather);
    }
    line_number += settings.number_step;
    const uint16_t prefix = settings.numbering ? build_prefix() : 0;
    uint8_t* expansion = nullptr;
    if (settings.expand_width > 0 && (expansion = gather_room(gather, expand_size)) == nullptr) return;
    const Line line{text, length, end_of(kind), (kind & later_part) == 0};
    const LineLooks looks{faults, (kind & special) != 0 || job.prefix_blanks, true};
    const Converted c = convert_line(prefix, line, looks, expansion);
    const bool ended = line.end == LineEnd::line_end;
    if (c.form == Converted::Form::expanded) {
        if (ended) {
            gather_composed_line(gather, c.length);
        } else {
            gather.used = static_cast<uint16_t>(gather.used + c.length);
        }
    } else {
        if (prefix > 0) gather_text(gather, line_buffer, prefix);
        if (ended) {
            gather_line(gather, c.bytes, c.length);
        } else {
            gather_text(gather, c.bytes, c.length);
        }
    }
    gather.fresh = gather.used;
}

// An empty line behind its prefix, where the tab steps may change the prefix.
void take_empty_lines(uint8_t* at, uint16_t lines) {
    for (uint16_t n = 0; n < lines && !gather.failed; ++n) take_one(at, 0, ends_line);
}

// A record that the steps must look at, or a run of empty lines, gathered;
// false when a write failed. Lines taken before it that line_number does not
// count yet are `unnumbered`.
[[gnu::noinline]] bool take_record(uint8_t* text, uint16_t length, uint8_t kind, uint32_t unnumbered) {
    line_number += unnumbered * settings.number_step;
    if (kind != empty_run) {
        take_one(text, length, kind);
        return !gather.failed;
    }
    if (job.prefix_blanks) {
        take_empty_lines(text, length);
        return !gather.failed;
    }
    // Empty lines change in nothing but their prefix.
    LineAppender lines(gather);
    if (!settings.numbering) {
        line_number += static_cast<uint32_t>(settings.number_step) * length;
        if (!lines.line_ends(length)) return false;
    } else {
        for (unsigned n = 0; n < length; ++n) {
            line_number += settings.number_step;
            if (!lines.append_prefix_and_end(line_buffer, build_prefix())) return false;
        }
    }
    lines.finish();
    return true;
}

// The records of a load as the scan finds them, gathered; sound lines that
// leave as they came, or behind their prefix, are taken right here. The scan
// keeps a copy of it in registers: nothing takes its address.
// A text of `length` bytes that leaves as it came: written straight from
// where it lies, when it is what the load gives to write (`last`: nothing
// more is gathered behind it before the next read, and nothing is gathered
// before it) and long enough that a copy would cost more than the call it
// saves; else gathered. False when a write failed.
[[gnu::noinline]] bool send_text(const uint8_t* text, unsigned length, bool last) {
    constexpr unsigned straight = 8192;
    if (last && length >= straight && gather.used == 0) {
        write_alone(gather, text, static_cast<uint16_t>(length), false);
    } else {
        gather_text(gather, text, static_cast<uint16_t>(length));
    }
    return !gather.failed;
}

struct Taker {
    LineAppender lines;
    bool as_read;
    bool numbered_only;
    bool straight;  // the parts of long lines that leave as they came may be written from where they lie
    uint16_t step;
    uint32_t unnumbered;  // lines taken that line_number does not count yet
    // Parts taken that lie one after the other in the load, not yet written.
    unsigned parts_from;
    unsigned parts_to;

    explicit Taker(LineGather& g)
        : lines(g), as_read(job.as_read), numbered_only(job.numbered_only),
          straight(job.as_read && g.change == nullptr), step(settings.number_step), unnumbered(0), parts_from(0),
          parts_to(0) {}

    // The parts taken, written before anything after them (`last`: at the
    // end of the load).
    bool send_parts(bool last = false) {
        lines.finish();
        const bool ok = send_text(stream.area + parts_from, parts_to - parts_from, last);
        lines.resume();
        parts_from = parts_to;
        return ok;
    }

    [[gnu::always_inline]] bool take(unsigned start, unsigned length, uint8_t kind) {
        uint8_t* text = stream.area + start;
        // Where nothing but the line end changes, the parts of a long line
        // leave as they came too, a part cut by the read limit without one.
        const uint8_t shape = static_cast<uint8_t>(kind & ~later_part);
        if (shape == cut_here && straight) {
            ++unnumbered;
            if (parts_to != start) {
                if (parts_to != parts_from && !send_parts()) return false;
                parts_from = start;
            }
            parts_to = start + length;
            return true;
        }
        if (parts_to != parts_from) {
            // The last part of the line goes with them.
            if (shape == ends_line && straight && start == parts_to) {
                ++unnumbered;
                parts_to = start + length;
                return send_parts() && lines.append(text, 0);
            }
            if (!send_parts()) return false;
        }
        if (shape == ends_line && as_read) {
            ++unnumbered;
            return lines.append(text, static_cast<uint16_t>(length));
        }
        if (shape == cut_here && as_read) {
            ++unnumbered;
            return lines.append_text(text, static_cast<uint16_t>(length));
        }
        // The prefix stays in line_buffer from line to line.
        if (shape == ends_line && numbered_only) {
            line_number += step;
            return lines.append_behind(line_buffer, build_prefix(), text, static_cast<uint16_t>(length), true);
        }
        // A sound line or part through the steps where it lies, unless its
        // tabs are to be expanded into the area.
        if ((kind & (suspect | empty_run)) == 0 && !job.prefix_blanks && !(job.expands && (kind & special) != 0)) {
            return take_sound(text, static_cast<uint16_t>(length), kind);
        }
        lines.finish();
        const bool ok = take_record(text, static_cast<uint16_t>(length), kind, unnumbered);
        unnumbered = 0;
        lines.resume();
        return ok;
    }

    [[gnu::always_inline]] bool take_sound(uint8_t* text, uint16_t length, uint8_t kind) {
        line_number += (unnumbered + 1) * step;
        unnumbered = 0;
        const uint16_t prefix = settings.numbering ? build_prefix() : 0;
        const Line line{text, length, end_of(kind), (kind & later_part) == 0};
        const Converted c = convert_line(prefix, line, {false, (kind & special) != 0, job.case_in_place}, nullptr);
        return lines.append_behind(line_buffer, prefix, c.bytes, c.length, line.end == LineEnd::line_end);
    }

    // Whether lines that leave as they came may be taken a block at a time.
    bool takes_lines() const { return as_read; }

    // The lines that end in a block at `starts`, each from behind the one
    // before, the first from `from`.
    template <class L>
    [[gnu::always_inline]] bool take_lines(unsigned from, unsigned base, ByteMask starts, ByteMask pairs,
                                           ByteMask ends) {
        if (parts_to != parts_from && !send_parts()) return false;
        unnumbered += bits_set(starts);
        return lines.template append_lines_of_block<L>(stream.area, from, base, starts, pairs, ends);
    }

    void finish() {
        if (parts_to != parts_from) (void)send_parts(true);
        line_number += unnumbered * step;
        unnumbered = 0;
        lines.finish();
    }
};

// The input's last line, without a line end, as next_load gives it.
void take_last_line() {
    if (records.count > 0) take_one(stream.area + records.start[0], records.length[0], records.kind[0]);
}

}  // namespace

bool takes_classified_way() {
    if (line_scan_in_use() == LineScan::reference) return false;
    return !(settings.numbering && (separator_holds(LF) || separator_holds(CR)));
}

void convert_classified(dos::Handle output, InputWrites& writes) {
    prepare_job();
    start_gather(gather, output, gather_buffer, gather_size, case_on_gathered() ? change_case_gathered : nullptr);
    while (!gather.failed) {
        Taker taker(gather);
        const bool load_done = scan_load(stream, longest_part, job.marks, taker);
        taker.finish();
        if (!load_done || gather.failed) break;
        // The lines before the next read are written before it; the part
        // being read is taken after it, as read_line takes it.
        if (!flush_gather(gather)) break;
        uint16_t error = 0;
        const Load outcome = next_load(stream, records, error);
        if (outcome == Load::failed) {
            line_number += settings.number_step;  // the line being read
            fail_read(error);
        }
        if (outcome == Load::end) {
            take_last_line();
            break;
        }
    }
    (void)flush_gather(gather);
    writes.failed = gather.failed;
    writes.complete = gather.complete;
}
