// The output buffer the layer puts in front of a host's writes.
// One buffer, for one handle at a time, flushed when full, before a write to
// another handle, on close, on a commit and at the end of the run: what
// reaches each file and terminal comes in the order unbuffered writes give,
// at one system call per block instead of one per DOS write.
//
// How it gathers depends on what the handle's host file is, asked once per
// handle and forgotten when the handle is closed (an open may take the number
// again):
// - A disk file or a pipe gets every write copied in and leaves in whole
//   blocks: a system call per few hundred KB costs the system far less than
//   one per 20 to 60 KB, what the converter gathers in a load. A disk file's
//   block is the whole buffer, `capacity` bytes; a pipe's is at most what the
//   pipe holds, since a larger write waits in the system call until the
//   reader has taken most of it, while the program could be making more.
// - A terminal or another device gathers up to `device_capacity` bytes, and
//   a write of `straight_through` bytes or more goes out at once, after what
//   the buffer holds for its handle: there a copy would save no call worth
//   having (on /dev/null it would be pure cost).
//
// Before a read the held bytes go out, unless no one can be waiting for them:
// they are a disk file's or a pipe's, and the file read is a disk file other
// than theirs. Whoever feeds a terminal, a pipe or a device may wait for our
// output first (a user, a coprocess); a terminal shows what came before the
// program waits, as it always did; a disk file read while its own bytes are
// held gives them back.
//
// A flush that fails makes the write, close or commit that triggered it fail
// (a full disk shows as a short write, as on DOS). A loss found by a flush
// made for someone else (a read, another handle's write) is reported by the
// next write or close of the handle whose bytes were lost; and the run can
// ask at its end whether anything was lost at all.
// A run killed before its end loses what is held, a block at most; it
// reports nothing then, and an in-place rewrite commits its file before the
// file takes the name.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>

#include "../dos.h"

namespace dos {

enum class Sent { all, short_write, failed };

// What a handle's host file is, as far as the buffer cares: for a disk file
// or a stream, how many bytes to send at a time (the buffer's capacity at
// most); for a disk file, the `volume` and `node` that tell it from others.
struct HostFile {
    enum Kind : uint8_t { disk_file, stream, device };  // stream: a pipe or a socket
    Kind kind;
    size_t block;
    uint64_t volume;
    uint64_t node;

    bool is(const HostFile& other) const {
        return kind == disk_file && other.kind == disk_file && volume == other.volume && node == other.node;
    }
};

// `send` writes every byte to the host's file behind a handle, or stops at a
// full disk (short_write) or an error (failed, with the host's error code);
// `write_code` turns such a code into the DOS code of a failed write;
// `describe` tells what the host's file behind a handle is (a device when
// it cannot tell).
template <Sent (*send)(Handle, const uint8_t*, size_t, unsigned long&), uint16_t (*write_code)(unsigned long),
          HostFile (*describe)(Handle)>
class OutputBuffer {
public:
    Result write(Handle handle, const void* bytes, uint16_t count) {
        // The common case, a line or a load's lines to the handle already
        // being gathered, with room for them and no loss to report: keep them.
        if (owned_ && owner_ == handle && count <= limit_ - length_ && count < gather_below_ && unreported_count_ == 0) {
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

    // Before a read of the handle.
    void before_read(Handle handle) {
        if (length_ == 0) return;
        if (gathers_all_ && reads_another_disk_file(handle)) return;
        flush_for_others();
    }

    // The bytes of whichever handle go out now.
    void flush_for_others() {
        unsigned long error = 0;
        const Handle owner = owner_;
        const Sent s = flush(error);
        if (s != Sent::all) note_loss(owner, {s, error});
    }

    // Before the handle's bytes are made to reach the disk: false, with the
    // failure to report, when they did not all go out.
    bool commit(Handle handle, Result& failure) { return flush_own(handle, failure); }

    // Before the handle is closed: as commit, and what the buffer knew of
    // the handle is forgotten.
    bool release(Handle handle, Result& failure) {
        const bool flushed = flush_own(handle, failure);
        if (owned_ && owner_ == handle) owned_ = false;
        if (handle < tracked) known_[handle] = false;
        return flushed;
    }

    // At the end of the run: whether every byte written went out.
    bool flush_all() {
        unsigned long error = 0;
        (void)flush(error);
        return !any_loss_;
    }

    static constexpr size_t capacity = 256 * 1024;
    static constexpr size_t device_capacity = 64 * 1024;
    static constexpr uint16_t straight_through = 8 * 1024;

private:
    struct Loss {
        Sent kind;
        unsigned long error;
    };

    // A write that changes handles, fills the buffer or has a loss to report.
    [[gnu::noinline]] Result write_slowly(Handle handle, const void* bytes, uint16_t count) {
        if (count == 0) return Result::success(0);
        if (!owned_ || owner_ != handle) take(handle);
        Result failure{};
        if (take_unreported_loss(handle, failure)) return failure;
        if (!gathers_all_ && count >= straight_through) return send_now(handle, bytes, count);
        if (length_ + count > limit_) {
            if (gathers_all_) return send_filled(handle, static_cast<const uint8_t*>(bytes), count);
            if (!flush_own(handle, failure)) return failure;
        }
        keep(bytes, count);
        return Result::success(count);
    }

    // The buffer is the handle's from now on, gathering as its file wants.
    void take(Handle handle) {
        flush_for_others();
        owner_ = handle;
        owned_ = true;
        owner_file_ = host_file(handle);
        gathers_all_ = owner_file_.kind != HostFile::device;
        limit_ = gathers_all_ ? block_of(owner_file_) : device_capacity;
        gather_below_ = gathers_all_ ? 0x10000 : straight_through;
    }

    // A page at least, so that every block holds some bytes.
    static size_t block_of(const HostFile& file) {
        constexpr size_t page = 4096;
        return file.block < page ? page : file.block < capacity ? file.block : capacity;
    }

    const HostFile& host_file(Handle handle) {
        if (handle >= tracked) {
            untracked_ = describe(handle);
            return untracked_;
        }
        if (!known_[handle]) {
            files_[handle] = describe(handle);
            known_[handle] = true;
        }
        return files_[handle];
    }

    // A loss for a handle this buffer does not track is reported with the
    // next loss of any: it is still found at the end of the run.
    void note_loss(Handle handle, Loss loss) {
        const Handle at = handle < tracked ? handle : tracked - 1;
        if (!lost_[at]) ++unreported_count_;
        lost_[at] = true;
        losses_[at] = loss;
    }

    bool reads_another_disk_file(Handle handle) {
        const HostFile& read = host_file(handle);
        return read.kind == HostFile::disk_file && !read.is(owner_file_);
    }

    void keep(const void* bytes, size_t count) {
        memcpy(buffer_ + length_, bytes, count);
        length_ += count;
    }

    // The bytes fill the block, which goes out whole, and the next (a pipe's
    // may be smaller than a write); what is left starts the one after.
    Result send_filled(Handle handle, const uint8_t* bytes, uint16_t count) {
        size_t left = count;
        while (length_ + left > limit_) {
            const size_t head = limit_ - length_;
            keep(bytes, head);
            bytes += head;
            left -= head;
            Result failure{};
            if (!flush_own(handle, failure)) return failure;
        }
        keep(bytes, left);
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
        if (unreported_count_ == 0 || handle >= tracked || !lost_[handle]) return false;
        failure = as_result(losses_[handle].kind, losses_[handle].error);
        lost_[handle] = false;
        --unreported_count_;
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
    // What the owner's file wants: every write gathered (a disk file, a
    // pipe) or only the small ones, and how much is held at most (a block).
    // Set when a handle takes the buffer; every member starts as zero, so
    // that a buffer in static storage takes no room in a program's image
    // (WebAssembly keeps a global with any other start value whole).
    HostFile owner_file_{};
    bool gathers_all_ = false;
    size_t limit_ = 0;
    uint32_t gather_below_ = 0;
    // What is known of each handle's file, and the losses not yet reported.
    static constexpr Handle tracked = 32;
    HostFile files_[tracked]{};
    bool known_[tracked]{};
    HostFile untracked_{};
    Loss losses_[tracked]{};
    bool lost_[tracked]{};
    unsigned unreported_count_ = 0;
    bool any_loss_ = false;
};

}  // namespace dos
