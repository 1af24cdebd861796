// The output buffer the POSIX and Windows hosts put in front of their writes.
// One buffer, for one handle at a time, flushed when full, before any read,
// before a write to another handle, on close and at the end of the run: what
// reaches each file and terminal comes in the order unbuffered writes give,
// at one system call per buffer-full instead of one per DOS write. A write of
// at least `straight_through` bytes (a program's own gathered lines) goes out
// at once, after what the buffer holds for its handle: copying it in first
// would cost as much as the copy the program made, and save no call, since
// the buffer is flushed before every read anyway.
//
// A flush that fails makes the write or close that triggered it fail (a full
// disk shows as a short write, as on DOS). A loss found by a flush made for
// someone else (a read, another handle's write) is reported by the next write
// or close of the handle whose bytes were lost; and the run can ask at its end
// whether anything was lost at all.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>

#include "dos.h"

namespace dos {

enum class Sent { all, short_write, failed };

// `send` writes every byte to the host's file behind a handle, or stops at a
// full disk (short_write) or an error (failed, with the host's error code);
// `write_code` turns such a code into the DOS code of a failed write.
template <Sent (*send)(Handle, const uint8_t*, size_t, unsigned long&), uint16_t (*write_code)(unsigned long)>
class OutputBuffer {
public:
    Result write(Handle handle, const void* bytes, uint16_t count) {
        // The common case, a line or a line end to the handle already being
        // gathered, with room for it and no loss to report: keep the bytes.
        if (owned_ && owner_ == handle && count <= capacity - length_ && count < straight_through &&
            unreported_.empty()) {
            uint8_t* to = buffer_ + length_;
            const uint8_t* from = static_cast<const uint8_t*>(bytes);
            if (count <= 2) {  // a line end: not worth a call
                if (count > 0) to[0] = from[0];
                if (count > 1) to[1] = from[1];
            } else {
                memcpy(to, from, count);
            }
            length_ += count;
            return Result::success(count);
        }
        return write_slowly(handle, bytes, count);
    }

    // Before a read: the bytes of whichever handle go out first.
    void flush_for_others() {
        unsigned long error = 0;
        const Handle owner = owner_;
        const Sent s = flush(error);
        if (s != Sent::all) unreported_[owner] = {s, error};
    }

    // Before the handle is closed: false, with the failure to report, when
    // its bytes did not all go out.
    bool release(Handle handle, Result& failure) {
        const bool flushed = flush_own(handle, failure);
        if (owned_ && owner_ == handle) owned_ = false;
        return flushed;
    }

    // At the end of the run: whether every byte written went out.
    bool flush_all() {
        unsigned long error = 0;
        (void)flush(error);
        return !any_loss_;
    }

    static constexpr size_t capacity = 64 * 1024;
    static constexpr uint16_t straight_through = 8 * 1024;

private:
    struct Loss {
        Sent kind;
        unsigned long error;
    };

    // A write that changes handles, fills the buffer or has a loss to report.
    [[gnu::noinline]] Result write_slowly(Handle handle, const void* bytes, uint16_t count) {
        if (count == 0) return Result::success(0);
        Result failure{};
        if (!owned_ || owner_ != handle) {
            flush_for_others();
            owner_ = handle;
            owned_ = true;
        }
        if (take_unreported_loss(handle, failure)) return failure;
        if (count >= straight_through) return send_now(handle, bytes, count);
        if (length_ + count > capacity && !flush_own(handle, failure)) return failure;
        memcpy(buffer_ + length_, bytes, count);
        length_ += count;
        return Result::success(count);
    }

    // What is held for the handle, then the bytes themselves, each sent whole.
    Result send_now(Handle handle, const void* bytes, uint16_t count) {
        Result failure{};
        if (!flush_own(handle, failure)) return failure;
        unsigned long error = 0;
        const Sent s = send(handle, static_cast<const uint8_t*>(bytes), count, error);
        if (s == Sent::all) return Result::success(count);
        any_loss_ = true;
        return as_result(s, error);
    }

    Sent flush(unsigned long& error) {
        if (length_ == 0) return Sent::all;
        const Sent s = send(owner_, buffer_, length_, error);
        length_ = 0;
        if (s != Sent::all) any_loss_ = true;
        return s;
    }

    static Result as_result(Sent kind, unsigned long error) {
        return kind == Sent::short_write ? Result::success(0) : Result::failure(write_code(error));
    }

    bool take_unreported_loss(Handle handle, Result& failure) {
        if (unreported_.empty()) return false;
        auto loss = unreported_.find(handle);
        if (loss == unreported_.end()) return false;
        failure = as_result(loss->second.kind, loss->second.error);
        unreported_.erase(loss);
        return true;
    }

    // A failed flush of the handle's own bytes fails the call that triggered it.
    bool flush_own(Handle handle, Result& failure) {
        if (take_unreported_loss(handle, failure)) return false;
        if (!owned_ || owner_ != handle) return true;
        unsigned long error = 0;
        const Sent s = flush(error);
        if (s == Sent::all) return true;
        failure = as_result(s, error);
        return false;
    }

    uint8_t buffer_[capacity];
    size_t length_ = 0;
    Handle owner_ = 0;
    bool owned_ = false;
    std::map<Handle, Loss> unreported_;
    bool any_loss_ = false;
};

}  // namespace dos
