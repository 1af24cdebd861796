// Files of the page's disk kept as Blobs: a file the user chose is read a
// piece at a time as a program asks for it, and what a run writes is
// gathered in a buffer that goes to the browser's blob store whenever it is
// full. So neither a large input nor a large output is ever whole in the
// page's memory, and the files go to and from the worker that runs the
// programs as Blob handles, without a copy.
import { DiskFile } from "./dos.mjs";

// What one piece read from a Blob holds, and what a write buffer gathers.
export const READ_PIECE = 4 << 20;
export const WRITE_PIECE = 8 << 20;

export class BlobFile extends DiskFile {
    // `readBlob(blob)` gives a Blob's bytes at once (FileReaderSync in a
    // worker); `meter.read(n)` hears of every read.
    constructor(blob, { readBlob, meter } = {}) {
        super();
        this.readBlob = readBlob;
        this.meter = meter;
        this.start(blob);
    }

    start(blob) {
        this.parts = blob.size > 0 ? [blob] : [];
        this.stored = blob.size; // bytes in `parts`
        this.buffer = null;
        this.buffered = 0; // bytes in `buffer`, behind the stored ones
        this.length = blob.size;
        this.piece = null; // the last piece read: { start, bytes }
        this.joined = null; // `parts` as one Blob, until they change
    }

    truncate() {
        this.start(new Blob([]));
        this.version++;
    }

    // A program writes each file from its start to its end, never elsewhere
    // (the primitives have no seek).
    write(position, data) {
        if (position !== this.length) throw new Error(`a write at ${position} of a file of ${this.length} bytes`);
        let from = 0;
        while (from < data.length) {
            this.buffer ??= new Uint8Array(WRITE_PIECE);
            const n = Math.min(data.length - from, WRITE_PIECE - this.buffered);
            this.buffer.set(data.subarray(from, from + n), this.buffered);
            this.buffered += n;
            from += n;
            if (this.buffered === WRITE_PIECE) this.store();
        }
        this.length += data.length;
        this.version++;
    }

    // The buffer into the blob store (a Blob copies what it is made of).
    store() {
        this.parts.push(new Blob([this.buffer.subarray(0, this.buffered)]));
        this.stored += this.buffered;
        this.buffered = 0;
        this.joined = null;
    }

    readAt(position, memory, address, capacity) {
        let n = 0;
        while (n < capacity && position + n < this.length) {
            const at = position + n;
            const { bytes, offset } = this.bytesAt(at);
            const count = Math.min(capacity - n, bytes.length - offset);
            memory.set(bytes.subarray(offset, offset + count), address + n);
            n += count;
        }
        this.meter?.read(n);
        return n;
    }

    // The bytes that hold `at`, and where it is in them.
    bytesAt(at) {
        if (at >= this.stored) return { bytes: this.buffer.subarray(0, this.buffered), offset: at - this.stored };
        if (this.piece === null || at < this.piece.start || at >= this.piece.start + this.piece.bytes.length) {
            this.joined ??= new Blob(this.parts);
            const end = Math.min(this.stored, at + READ_PIECE);
            this.piece = { start: at, bytes: this.readBlob(this.joined.slice(at, end)) };
        }
        return { bytes: this.piece.bytes, offset: at - this.piece.start };
    }

    // The whole file as one Blob.
    contents() {
        const parts = this.buffered > 0 ? [...this.parts, this.buffer.slice(0, this.buffered)] : this.parts;
        return new Blob(parts);
    }
}
