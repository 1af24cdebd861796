// The batch ways (batches.h): the lines of a batch taken from the load, and
// gathered. A warning comes right before its line: what is gathered is
// written before a line that may be faulty is looked at.
#include "batches.h"

#include <cstring>

#include "../lib/ascii.h"
#include "../lib/gather.h"
#include "../lib/linescan.h"
#include "filters.h"
#include "settings.h"
#include "tabs.h"

using namespace ascii;

namespace {

constexpr uint16_t gather_size = 8192;

uint8_t gather_buffer[gather_size];
// Room for the longest composed line, and for a line expanded in place.
static_assert(gather_size >= min_gather_scratch && gather_size >= max_prefix + read_limit + copy_slack + 2 &&
              gather_size >= expand_size + copy_slack + 2);
LineGather gather;
LineBatch batch;

// Whether every line leaves as it came, only its line end changed: no prefix,
// no filter, no tabs. Then even a line that fails the check is written as
// read, so lines can go out straight from the input buffer.
bool lines_pass_through() {
    return !settings.numbering && !settings.strip_controls && settings.delete_leading == 0 &&
           settings.case_mode == CaseMode::unchanged && !settings.trim_trailing && settings.expand_width == 0;
}

LineCheck check_for_settings() {
    if (!settings.validate_lines || settings.strip_controls) return LineCheck::none;
    return settings.dbcs_aware ? LineCheck::nul_and_pairs : LineCheck::nul;
}

bool separator_holds(uint8_t byte) {
    return memchr(settings.number_separator, byte, string_length(settings.number_separator)) != nullptr;
}

// Whether the only changes to a line are the case of its letters, the blanks
// at its end, its tabs, and a line-number prefix (tabs and prefix not both:
// tab stops count from the start of the prefix), with lines that may be
// faulty marked by the scan (a NUL ends what change_case looks at, and a
// faulty line is written as read or stripped). A separator with a CR in it
// is left to the filters.
bool lines_change_in_place(LineCheck check) {
    const bool tabs_alone = settings.expand_width == 0 || !settings.numbering;
    return check != LineCheck::none && !(settings.numbering && separator_holds(CR)) && !settings.strip_controls &&
           settings.delete_leading == 0 && tabs_alone;
}

// The text of a sound line, `length` bytes in the input buffer, gathered
// with its tabs expanded (and spaces compressed): composed straight into the
// gathering area, which has room for the longest expansion. A line too long
// to expand goes as it is.
void gather_expanded(uint8_t* text, uint16_t length) {
    text[length] = NUL;  // where its line end stood: the expansion stops there
    uint8_t* to = gather_room(gather, expand_size);
    if (to == nullptr) return;
    uint16_t expanded = 0;
    // The line's LF, which the line-by-line way expands with it, is not
    // here: one byte less of room.
    if (convert_tabs_into(text, length, to, expand_size - 1, expanded)) {
        gather_composed_line(gather, expanded);
    } else {
        gather_line(gather, text, length);
    }
}

// Lines `first` to `end` - 1 of the batch, sound ones, numbered, changed and
// gathered from where they lie.
bool gather_sound_lines(uint16_t first, uint16_t end) {
    if (settings.case_mode != CaseMode::unchanged) {
        const uint16_t from = batch.start[first];
        change_case_of_lines(stream.buffer + from, batch.start[end - 1] + batch.length[end - 1] - from,
                             settings.case_mode == CaseMode::to_upper, settings.dbcs_aware);
    }
    if (!settings.numbering && !settings.trim_trailing && settings.expand_width == 0) {
        line_number += static_cast<uint32_t>(settings.number_step) * (end - first);
        return gather_batch_lines(gather, stream, batch, first, end);
    }
    for (uint16_t i = first; i < end && !gather.failed; ++i) {
        line_number += settings.number_step;
        if (settings.numbering) gather_text(gather, line_buffer, build_prefix());
        uint8_t* text = stream.buffer + batch.start[i];
        uint16_t length = batch.length[i];
        if (settings.trim_trailing) {
            // A form feed that stays stands where the trimmed blanks were.
            const TrimmedText t = trim_text(text, length, settings.dbcs_aware);
            length = t.length;
            if (t.form_feed) text[length++] = FF;
        }
        if (settings.expand_width > 0) {
            gather_expanded(text, length);
        } else {
            gather_line(gather, text, length);
        }
    }
    return !gather.failed;
}

// Line `i` of the batch through the filters: copied behind its prefix with
// its line end as one LF, as the reader would store it.
void convert_batch_line(uint16_t i) {
    line_number += settings.number_step;
    const uint16_t prefix = settings.numbering ? build_prefix() : 0;
    uint8_t* line = line_buffer + prefix;
    const uint16_t length = batch.length[i];
    memcpy(line, stream.buffer + batch.start[i], length);
    line[length] = LF;
    line[length + 1] = 0;
    const Text text = convert_line(prefix, static_cast<uint16_t>(length + 1), batch.suspect[i]);
    gather_whole_line(gather, text.bytes, text.length);
}

// What is gathered goes out before a line that may be warned about.
bool flush_before(uint16_t i) { return !batch.suspect[i] || flush_gather(gather); }

// The batch's runs of sound lines as they lie, the lines that may be faulty
// alone: when nothing but their line end changes, checked first (the line
// end is still behind the line in the buffer, and the check takes CR like
// LF) and gathered as they lie; otherwise through the filters.
void take_batch_in_place(bool changed) {
    for (uint16_t first = 0; first < batch.count && !gather.failed;) {
        uint16_t end = batch.any_suspect ? first : batch.count;
        while (end < batch.count && !batch.suspect[end]) ++end;
        if (end > first) {
            (void)gather_sound_lines(first, end);
        } else if (!flush_before(first)) {
            break;
        } else if (changed) {
            convert_batch_line(first);
            ++end;
        } else {
            line_number += settings.number_step;
            (void)warn_if_invalid(stream.buffer + batch.start[first], batch.length[first] + 1);
            ++end;
            (void)gather_batch_lines(gather, stream, batch, first, end);
        }
        first = end;
    }
}

void take_batch_filtered() {
    for (uint16_t i = 0; i < batch.count && !gather.failed; ++i) {
        if (!flush_before(i)) break;
        convert_batch_line(i);
    }
}

}  // namespace

LineWay line_way() {
    if (line_scan_in_use() == LineScan::reference) return LineWay::one_at_a_time;
    // A separator with an LF in it: the lines leave piece by piece, as the
    // plain way writes them.
    if (settings.numbering && separator_holds(LF)) return LineWay::one_at_a_time;
    const LineCheck check = check_for_settings();
    if (lines_pass_through()) return check == LineCheck::none ? LineWay::whole_loads : LineWay::checked_as_they_lie;
    if (lines_change_in_place(check)) return LineWay::changed_in_place;
    return LineWay::filtered;
}

void start_batches(dos::Handle output) { start_gather(gather, output, gather_buffer, gather_size); }

uint16_t take_lines(LineWay way, InputWrites& writes) {
    uint16_t taken = 0;
    if (way == LineWay::whole_loads) {
        uint32_t parts = 0;
        taken = pass_whole_lines(stream, gather, read_limit, parts);
        line_number += parts * settings.number_step;
    } else {
        taken = take_line_batch(stream, read_limit, check_for_settings(), batch);
        if (taken == 0) return 0;
        switch (way) {
        case LineWay::checked_as_they_lie: take_batch_in_place(false); break;
        case LineWay::changed_in_place: take_batch_in_place(true); break;
        default: take_batch_filtered(); break;
        }
    }
    writes.failed |= !flush_gather(gather);
    writes.complete &= gather.complete;
    return taken;
}
