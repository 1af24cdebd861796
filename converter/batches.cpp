// The batch ways (batches.h): the lines of a batch taken from the load, and
// gathered. A warning comes right before its line: what is gathered is
// written before a line that may be faulty is looked at.
#include "batches.h"

#include <cstring>

#include "../lib/ascii.h"
#include "../lib/gather.h"
#include "../lib/linescan.h"
#include "../lib/sjis.h"
#include "filters.h"
#include "settings.h"
#include "tabs.h"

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
LineBatch batch;

// What the settings ask of each line, worked out once per input.
struct Job {
    blocks::Marks marks;  // what the scan marks
    bool leads_matter;    // double-byte characters are respected
    bool check;           // lines are checked, and faulty ones warned about
    bool every_line;      // every line goes through the filters
    bool expands;         // a line with a TAB (or, when compressing, a space) is expanded
    bool case_in_place;   // the case is changed in each line, before it is gathered
    bool as_read;         // nothing but the line end (and the case, when it is gathered) changes
    bool passes;          // the same, or control codes are removed as well: the lines may pass straight through
    bool numbered;        // nothing but a prefix and the line end (and the case, when it is gathered) changes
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

void change_case_gathered(uint8_t* bytes, uint16_t length) {
    change_case_of_lines(bytes, length, settings.case_mode == CaseMode::to_upper, settings.dbcs_aware);
}

void prepare_job(LineWay way) {
    const bool dbcs = settings.dbcs_aware;
    Job j{};
    j.check = settings.validate_lines && !settings.strip_controls;
    // Stripping removes broken pairs and NUL bytes as well: the scan marks
    // them as it does for the check.
    const bool marks_faults = j.check || settings.strip_controls;
    j.marks.nul = marks_faults;
    j.marks.pairs = marks_faults && dbcs;
    j.marks.controls = settings.strip_controls;
    j.expands = settings.expand_width > 0;
    j.marks.bytes = j.expands;
    j.marks.a = TAB;
    j.marks.b = settings.compress_width > 0 ? SPACE : TAB;
    j.leads_matter = dbcs;
    j.every_line = way == LineWay::filtered;
    const bool changes_case = settings.case_mode != CaseMode::unchanged;
    j.case_in_place = changes_case && settings.numbering && !separator_keeps_its_case();
    j.passes = !settings.numbering && settings.delete_leading == 0 && !settings.trim_trailing && !j.expands &&
               !j.case_in_place && way != LineWay::filtered;
    j.as_read = j.passes && !settings.strip_controls;
    j.numbered = settings.numbering && settings.delete_leading == 0 && !settings.trim_trailing && !j.expands &&
                 !j.case_in_place && !settings.strip_controls && way != LineWay::filtered;
    job = j;
}

// The bytes that -d takes from a line whose first bytes hold no lead byte
// (then it takes them one for one); -1 when they do.
int plain_deletion(const uint8_t* text, uint16_t length) {
    const uint16_t n = settings.delete_leading < length ? settings.delete_leading : length;
    if (settings.dbcs_aware) {
        for (uint16_t i = 0; i < n; ++i) {
            if (is_sjis_lead(text[i])) return -1;
        }
    }
    return n;
}

// Whether the text ends in a unit that trimming keeps: then it trims
// nothing. (A byte from 0x40 may be the second byte of an ideographic space.)
bool ends_in_text(const uint8_t* text, uint16_t length) {
    if (length == 0) return true;
    const uint8_t b = text[length - 1];
    if (!settings.dbcs_aware) return b > SPACE && b != DEL;
    return (b > SPACE && b < DEL && b != 0x40) || (b >= 0xA0 && b <= 0xDF);
}

// Whether the entry must go through the filters, copied out of the load:
// every line of the filtered way, a line that may be warned about, and a
// part of a long line whose pairs the scan could not know.
bool needs_filters(uint8_t kind) {
    return job.every_line || (kind & line_rough) != 0 || (job.check && (kind & line_suspect) != 0);
}

// A filter that stops at a NUL, given a text where it lies in the load: the
// byte behind it (a line end, or the next part) is a NUL meanwhile.
struct NulBehind {
    uint8_t* at;
    uint8_t kept;
    NulBehind(uint8_t* text, uint16_t length) : at(text + length), kept(*at) { *at = NUL; }
    ~NulBehind() { *at = kept; }
};

// Control codes and broken pairs out of a text where it lies, as
// strip_control_codes takes them out of the line the reader stores: that
// line ends with an LF, this one with its line end byte (LF or CR), which
// the rules take alike but for a lead byte before it, which goes either way
// (with a CR, the CR goes too).
uint16_t strip_in_place(uint8_t* text, uint16_t length, bool ended) {
    const uint16_t counted = static_cast<uint16_t>(length + (ended ? 1 : 0));
    const NulBehind nul(text, counted);
    uint16_t kept = strip_control_codes(text, counted, settings.dbcs_aware);
    if (ended && kept > 0 && is_line_end(text[kept - 1])) --kept;
    return kept;
}

// The text gathered with its tabs expanded (and spaces compressed): composed
// straight into the gathering area, which has room for the longest
// expansion. A text too long to expand goes as it is.
void gather_expanded(uint8_t* text, uint16_t length, bool ended) {
    uint8_t* to = gather_room(gather, expand_size);
    if (to == nullptr) return;
    uint16_t expanded = 0;
    bool fits;
    {
        const NulBehind nul(text, length);
        // The line's LF, which the line-by-line way expands with it, is not
        // here: one byte less of room.
        fits = convert_tabs_into(text, length, to, expand_size - 1, expanded);
    }
    if (!fits) {
        if (ended) gather_line(gather, text, length);
        else gather_text(gather, text, length);
    } else if (ended) {
        gather_composed_line(gather, expanded);
    } else {
        gather.used = static_cast<uint16_t>(gather.used + expanded);
    }
}

// An entry through the filters: copied behind its prefix, with its line end
// as one LF, as the reader would store it. What it gives is final.
void filter_entry(const uint8_t* text, uint16_t length, uint8_t kind) {
    const bool may_warn = job.check && (kind & (line_suspect | line_rough)) != 0;
    if (may_warn) {
        if (!flush_gather(gather)) return;
    } else {
        seal_gather(gather);
    }
    line_number += settings.number_step;
    const uint16_t prefix = settings.numbering ? build_prefix() : 0;
    uint8_t* line = line_buffer + prefix;
    if (length > 0) memcpy(line, text, length);
    uint16_t n = length;
    if ((kind & line_ended) != 0) line[n++] = LF;
    line[n] = NUL;
    const Text converted = convert_line(prefix, n, may_warn);
    gather_whole_line(gather, converted.bytes, converted.length);
    gather.fresh = gather.used;
}

// A sound line or part, changed where it lies.
struct Changed {
    uint8_t* text;
    uint16_t length;
    bool ended;
    bool expands;  // its tabs are still to expand
};

Changed change_entry(uint8_t* text, uint16_t length, uint8_t kind) {
    const bool ended = (kind & line_ended) != 0;
    const bool dbcs = settings.dbcs_aware;
    if (settings.strip_controls && (kind & (line_suspect | line_special)) != 0) {
        length = strip_in_place(text, length, ended);
    }
    if (settings.delete_leading > 0) {
        const int plain = plain_deletion(text, length);
        if (plain >= 0) {
            text += plain;
            length = static_cast<uint16_t>(length - plain);
        } else {
            const NulBehind nul(text, length);
            length = delete_leading_bytes(text, length, settings.delete_leading, dbcs);
        }
    }
    if (job.case_in_place) change_case_of_lines(text, length, settings.case_mode == CaseMode::to_upper, dbcs);
    if (settings.trim_trailing && !ends_in_text(text, length)) {
        if (ended) {
            // A form feed that stays stands where the trimmed blanks were.
            const TrimmedText t = trim_text(text, length, dbcs);
            length = t.length;
            if (t.form_feed) text[length++] = FF;
        } else {
            const NulBehind nul(text, length);
            length = trim_line_end(text, length, dbcs);
        }
    }
    return {text, length, ended, job.expands && (kind & line_special) != 0};
}

// A changed entry gathered behind its prefix; false when a write failed.
bool gather_changed(LineAppender& lines, const Changed& c) {
    const uint16_t prefix = settings.numbering ? build_prefix() : 0;
    if (c.ended && !c.expands) return lines.append_behind(line_buffer, prefix, c.text, c.length);
    lines.finish();
    if (prefix > 0) gather_text(gather, line_buffer, prefix);
    if (c.expands) {
        gather_expanded(c.text, c.length, c.ended);
    } else {
        gather_text(gather, c.text, c.length);
    }
    lines.resume();
    return !gather.failed;
}

void empty_entries(uint16_t lines) {
    // Through the filters, an empty line without a prefix stays empty.
    if (job.every_line && settings.numbering) {
        for (uint16_t i = 0; i < lines && !gather.failed; ++i) filter_entry(nullptr, 0, line_ended);
    } else if (settings.numbering) {
        for (uint16_t i = 0; i < lines && !gather.failed; ++i) {
            line_number += settings.number_step;
            gather_line(gather, line_buffer, build_prefix());
        }
    } else {
        line_number += static_cast<uint32_t>(settings.number_step) * lines;
        gather_line_ends(gather, lines);
    }
}

// The entries of the batch, gathered; lines that leave as they were read go
// in a loop of their own.
void take_batch() {
    LineAppender lines(gather);
    for (uint16_t i = 0; i < batch.count && !gather.failed; ++i) {
        const uint8_t kind = batch.kind[i];
        uint8_t* text = stream.buffer + batch.start[i];
        const uint16_t length = batch.length[i];
        if (job.as_read && kind == line_ended) {
            line_number += settings.number_step;
            if (!lines.append(text, length)) return;
            continue;
        }
        if (job.as_read && kind == empty_lines) {
            line_number += static_cast<uint32_t>(settings.number_step) * length;
            if (!lines.line_ends(length)) return;
            continue;
        }
        // The prefix stays in line_buffer from line to line.
        if (job.numbered && kind == line_ended) {
            line_number += settings.number_step;
            if (!lines.append_behind(line_buffer, build_prefix(), text, length)) return;
            continue;
        }
        if (job.numbered && kind == empty_lines) {
            for (uint16_t n = 0; n < length; ++n) {
                line_number += settings.number_step;
                if (!lines.append_prefix_and_end(line_buffer, build_prefix())) return;
            }
            continue;
        }
        if (kind != empty_lines && !needs_filters(kind)) {
            line_number += settings.number_step;
            if (!gather_changed(lines, change_entry(text, length, kind))) return;
            continue;
        }
        lines.finish();
        if (kind == empty_lines) {
            empty_entries(length);
        } else {
            filter_entry(text, length, kind);
        }
        lines.resume();
    }
    lines.finish();
}

// The next line or part read the plain way, converted and gathered; false at
// the end of the input. Written before it is what was gathered: the read
// comes after those writes, and a warning too.
bool take_line_alone() {
    if (!flush_gather(gather)) return true;
    line_number += settings.number_step;
    const uint16_t prefix = settings.numbering ? build_prefix() : 0;
    const IoResult r = read_line(stream, line_buffer + prefix, read_limit);
    if (!r.ok) fail_read(r.error);
    if (r.count == 0) return false;
    const Text converted = convert_line(prefix, r.count, true);
    gather_whole_line(gather, converted.bytes, converted.length);
    gather.fresh = gather.used;
    return true;
}

}  // namespace

LineWay line_way() {
    if (line_scan_in_use() == LineScan::reference) return LineWay::one_at_a_time;
    // A separator with an LF in it: the lines leave piece by piece, as the
    // plain way writes them.
    if (settings.numbering && separator_holds(LF)) return LineWay::one_at_a_time;
    const bool changes = settings.numbering || settings.strip_controls || settings.delete_leading > 0 ||
                         settings.case_mode != CaseMode::unchanged || settings.trim_trailing ||
                         settings.expand_width > 0;
    if (!changes && !settings.validate_lines) return LineWay::whole_input;
    // A separator with a CR in it makes a CR LF of an empty line's end; tab
    // stops count from the start of the prefix; a line that holds control
    // codes and tabs is stripped before it is expanded.
    if ((settings.numbering && (separator_holds(CR) || settings.expand_width > 0)) ||
        (settings.strip_controls && settings.expand_width > 0)) {
        return LineWay::filtered;
    }
    return LineWay::in_batches;
}

void convert_in_batches(LineWay way, dos::Handle output, InputWrites& writes) {
    prepare_job(way);
    const bool case_gathered = settings.case_mode != CaseMode::unchanged && !job.case_in_place;
    start_gather(gather, output, gather_buffer, gather_size, case_gathered ? change_case_gathered : nullptr);
    if (way == LineWay::whole_input) {
        uint32_t parts = 0;
        const PassResult r = pass_input(stream, gather, read_limit, parts);
        line_number += parts * settings.number_step;
        if (!r.ok) fail_read(r.error);
    } else {
        while (!gather.failed) {
            // Lines that leave as they were read go straight through, all
            // but those the check must look at.
            const uint32_t parts = job.passes ? pass_lines(stream, gather, read_limit, job.marks) : 0;
            if (parts > 0) {
                line_number += parts * settings.number_step;
            } else if (take_line_batch(stream, read_limit, job.marks, job.leads_matter, batch) > 0) {
                take_batch();
            } else if (!take_line_alone()) {
                break;
            }
        }
        (void)flush_gather(gather);
    }
    writes.failed = gather.failed;
    writes.complete = gather.complete;
}
