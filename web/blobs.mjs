// Files of the page's disk kept as Blobs: a file the user chose is read a
// piece at a time as a program asks for it, and what a run writes is
// gathered in a buffer that goes to the browser's blob store whenever it is
// full. So neither a large input nor a large output is ever whole in the
// worker's memory, and files go to and from the page as Blob handles,
// without a copy.
//
// The blob store is given as `{ read(blob, start, end), make(parts),
// slice(blob, start, end), meter }`: `read` gives a Blob's bytes from `start`
// to `end` at once (FileReaderSync over Blob.slice in a worker), `make` makes
// a Blob of Blobs and byte arrays, `slice` a Blob of part of one, and
// `meter`, when set, hears of every read: meter.read(file, position, n).
import { DiskFile } from "./dos.mjs";

// What one piece read from a Blob holds, and what a write buffer gathers.
// Each read of a Blob in a worker costs much besides its bytes (a Blob of a
// chosen file is read from the disk by the browser, a fresh buffer made for
// it): in pieces of 32 MiB a file reads in about half the time it takes in
// pieces of 4 MiB. Writes gather 8 MiB (the buffer used again and again):
// Blobs made of fewer bytes each cost more in all, and of more, no less.
export const READ_PIECE = 32 << 20;
export const WRITE_PIECE = 8 << 20;

// The blob store of a worker.
export function workerBlobStore() {
    const reader = new FileReaderSync();
    return {
        read: (blob, start, end) => new Uint8Array(reader.readAsArrayBuffer(blob.slice(start, end))),
        make: (parts) => new Blob(parts),
        slice: (blob, start, end) => blob.slice(start, end),
        meter: null,
    };
}

export class BlobFile extends DiskFile {
    constructor(blob, store) {
        super();
        this.store = store;
        this.start(blob);
    }

    start(blob) {
        this.parts = blob.size > 0 ? [blob] : [];
        this.stored = blob.size; // bytes in `parts`
        this.buffer = null;
        this.buffered = 0; // bytes in `buffer`, behind the stored ones
        this.length = blob.size;
        this.piece = null; // the last piece read: { start, bytes }
        this.rest = null; // what follows a write made before the end (rebuild)
        this.joined = this.parts.length === 1 ? blob : null; // `parts` as one Blob, until they change
    }

    truncate() {
        this.start(this.store.make([]));
        this.version++;
    }

    write(position, data) {
        if (position !== this.length) this.rebuild(position, data.length);
        let from = 0;
        while (from < data.length) {
            this.buffer ??= new Uint8Array(WRITE_PIECE);
            const n = Math.min(data.length - from, WRITE_PIECE - this.buffered);
            this.buffer.set(data.subarray(from, from + n), this.buffered);
            this.buffered += n;
            from += n;
            if (this.buffered === WRITE_PIECE) this.flush();
        }
        this.length += data.length;
        if (this.rest !== null) this.takeRest();
        this.version++;
    }

    // A write anywhere but at the end (two handles on one file): the file is
    // cut at `position`, zeros put where it falls short, and what lies
    // behind the write kept aside to follow it.
    rebuild(position, count) {
        const whole = this.contents();
        const rest = position + count < whole.size ? this.store.slice(whole, position + count, whole.size) : null;
        const head = this.store.slice(whole, 0, Math.min(position, whole.size));
        const gap = position > whole.size ? [new Uint8Array(position - whole.size)] : [];
        this.start(this.store.make([head, ...gap]));
        this.rest = rest;
    }

    takeRest() {
        this.flush();
        const rest = this.rest;
        this.rest = null;
        this.parts.push(rest);
        this.stored += rest.size;
        this.length += rest.size;
        this.joined = null;
    }

    // The buffer into the blob store (a Blob copies what it is made of).
    flush() {
        if (this.buffered === 0) return;
        this.parts.push(this.store.make([this.buffer.subarray(0, this.buffered)]));
        this.stored += this.buffered;
        this.buffered = 0;
        this.joined = null;
    }

    readAt(position, memory, address, capacity) {
        let n = 0;
        while (n < capacity && position + n < this.length) {
            const { bytes, offset } = this.bytesAt(position + n);
            const count = Math.min(capacity - n, bytes.length - offset);
            memory.set(bytes.subarray(offset, offset + count), address + n);
            n += count;
        }
        this.store.meter?.read(this, position, n);
        return n;
    }

    // The bytes that hold `at`, and where it is in them.
    bytesAt(at) {
        if (at >= this.stored) return { bytes: this.buffer.subarray(0, this.buffered), offset: at - this.stored };
        const piece = this.piece;
        if (piece === null || at < piece.start || at >= piece.start + piece.bytes.length) {
            const end = Math.min(this.stored, at + READ_PIECE);
            this.piece = { start: at, bytes: this.store.read(this.whole(), at, end) };
        }
        return { bytes: this.piece.bytes, offset: at - this.piece.start };
    }

    whole() {
        this.joined ??= this.store.make(this.parts);
        return this.joined;
    }

    // The bytes as they are kept: one Blob.
    chunks() {
        return this.length > 0 ? [this.contents()] : [];
    }

    // The whole file as one Blob.
    contents() {
        this.flush();
        return this.whole();
    }
}
