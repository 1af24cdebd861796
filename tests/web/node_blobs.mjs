// A blob store for the page's Blob files (web/blobs.mjs) under Node, which
// has Blobs but no synchronous way to read one: every Blob the store makes is
// a real Blob, and the store keeps its bytes beside it to read them back at
// once, as FileReaderSync reads a Blob in the page's worker. `reads` counts
// the reads, `made` the Blobs made.
export function nodeBlobStore() {
    const known = new WeakMap();
    const bytesOf = (part) => {
        if (!(part instanceof Blob)) return part;
        const bytes = known.get(part);
        if (bytes === undefined) throw new Error("a Blob this store did not make");
        return bytes;
    };
    const store = {
        reads: 0,
        made: 0,
        meter: null,
        make(parts) {
            const arrays = parts.map(bytesOf);
            const all = new Uint8Array(arrays.reduce((sum, a) => sum + a.length, 0));
            let at = 0;
            for (const a of arrays) {
                all.set(a, at);
                at += a.length;
            }
            const blob = new Blob(parts);
            known.set(blob, all);
            store.made++;
            return blob;
        },
        slice(blob, start, end) {
            return store.make([bytesOf(blob).subarray(start, end)]);
        },
        read(blob, start, end) {
            store.reads++;
            return bytesOf(blob).slice(start, end);
        },
        bytes: bytesOf,
    };
    return store;
}

// A worker for a Session under Node: the worker side (web/worker.mjs) served
// in this thread, messages passed on a later turn as a worker's are; once
// terminated it hears and says nothing more.
export function nodeWorker(serve, store) {
    const worker = { onmessage: null, onerror: null, ended: false };
    const scope = { onmessage: null };
    scope.postMessage = (message) => setTimeout(() => worker.ended || worker.onmessage({ data: message }));
    worker.postMessage = (message) => setTimeout(() => worker.ended || scope.onmessage({ data: message }));
    worker.terminate = () => (worker.ended = true);
    worker.runtime = serve(scope, store);
    return worker;
}
