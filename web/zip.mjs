// One zip file of many outputs, written by fflate's streaming zip: each
// file read a piece at a time from its Blob, the zip gathered in pieces that
// go to the blob store (blobs.mjs) as they fill, so that neither the files
// nor the zip are ever whole in memory. fflate marks a name that is not
// ASCII as UTF-8 in the zip.
import * as fflate from "fflate";
import { READ_PIECE, WRITE_PIECE } from "./blobs.mjs";

// `entries`: [{ name, blob }]; `store`: the blob store (blobs.mjs).
// Deflated at fflate's default level, or stored when `compress` is false.
export function zipBlobs(entries, store, { compress = true } = {}) {
    const parts = [];
    let pending = [];
    let pendingBytes = 0;
    let failure = null;
    const keep = () => {
        if (pendingBytes === 0) return;
        parts.push(store.make(pending));
        pending = [];
        pendingBytes = 0;
    };
    const zip = new fflate.Zip((error, chunk) => {
        if (error) {
            failure = error;
            return;
        }
        pending.push(chunk);
        pendingBytes += chunk.length;
        if (pendingBytes >= WRITE_PIECE) keep();
    });
    for (const { name, blob } of entries) {
        const file = compress ? new fflate.ZipDeflate(name) : new fflate.ZipPassThrough(name);
        zip.add(file);
        if (blob.size === 0) file.push(new Uint8Array(0), true);
        for (let at = 0; at < blob.size; at += READ_PIECE) {
            const end = Math.min(blob.size, at + READ_PIECE);
            file.push(store.read(blob, at, end), end === blob.size);
        }
        if (failure !== null) throw failure;
    }
    zip.end();
    if (failure !== null) throw failure;
    keep();
    return store.make(parts);
}
