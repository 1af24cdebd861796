// The harness page's script (runtime_page.html, assembled after dos.mjs and
// session.mjs, whose names it finds in scope): a session started as the page
// starts one, made files, runs timed with the page's longest task and their
// progress, and downloads, driven by runtime_test.mjs through `harness`.

const programBytes = (name) =>
    Uint8Array.from(atob(document.getElementById(`${name}.wasm`).textContent.trim()), (c) => c.charCodeAt(0));

// Every long task of the page (50 ms or more) since it loaded.
const longTasks = [];
new PerformanceObserver((list) => longTasks.push(...list.getEntries())).observe({ type: "longtask", buffered: true });
const longestTaskBetween = (from, to) =>
    Math.max(0, ...longTasks.filter((t) => t.startTime + t.duration >= from && t.startTime <= to).map((t) => t.duration));

const kept = new Map(); // blobs of the runs, by path, for download()

window.harness = {
    session: null,

    async start() {
        this.session = await Session.start({ wadro: programBytes("wadro"), kadrix: programBytes("kadrix") });
    },

    // A file of `count` copies of a unit, itself `repeat` copies of `line`
    // (bytes): a Blob of Blobs, never whole in memory.
    async addMade(name, line, repeat, count) {
        const unit = new Blob(Array(repeat).fill(Uint8Array.from(line)));
        const blob = new Blob(Array(count).fill(unit));
        return { ...(await this.session.addFile(name, blob)), size: blob.size };
    },

    // A file of text in code page 932: its DOS name and bytes.
    async addText(name, text) {
        const bytes = codePage932().encode(text);
        const { dosName } = await this.session.addFile(name, new Blob([bytes]));
        return { dosName, bytes: [...bytes] };
    },

    // The longest task of a busy main thread, as the observer saw it: shows
    // that the figure of a run's longest task is measured at all.
    async longestOfBusy(milliseconds) {
        const started = performance.now();
        await new Promise((r) =>
            setTimeout(() => {
                while (performance.now() - started < milliseconds);
                r();
            }),
        );
        await new Promise((r) => setTimeout(r, 200));
        return longestTaskBetween(started, performance.now());
    },

    list() {
        return this.session.list("wadro");
    },

    // A run, timed; `cancelAt` (a fraction of the input) cancels it there.
    async run(request, cancelAt) {
        const started = performance.now();
        const progress = [];
        const handle = this.session.run(request).progress((read, total, runIndex, runs) => {
            progress.push({ read, total, runIndex, runs });
            if (cancelAt !== undefined && read >= total * cancelAt) handle.cancel();
        });
        const result = await handle.done;
        const ended = performance.now();
        for (const { path, blob } of result.written) if (blob) kept.set(path, blob);
        result.runs.forEach((run, i) => kept.set(`stdout ${i}`, run.stdout));
        return {
            milliseconds: ended - started,
            longestTask: longestTaskBetween(started, ended),
            progress: { count: progress.length, last: progress.at(-1) ?? null, steady: progress.every((p, i) => i === 0 || p.read >= progress[i - 1].read) },
            exitCode: result.exitCode,
            cancelled: result.cancelled,
            runs: await Promise.all(result.runs.map(async (r) => ({ commandLine: r.commandLine, exitCode: r.exitCode, stderr: await r.stderr.text(), stdoutSize: r.stdout.size }))),
            written: result.written.map(({ path, kind, size }) => ({ path, kind, size })),
        };
    },

    // A file of the disk in the page's hands, as a Blob: its size and the
    // bytes at its start and end.
    async ends(path, n) {
        const blob = await this.session.read(path);
        if (blob === undefined) return null;
        const bytes = async (b) => [...new Uint8Array(await b.arrayBuffer())];
        return { size: blob.size, head: await bytes(blob.slice(0, n)), tail: await bytes(blob.slice(Math.max(0, blob.size - n))) };
    },

    // The SHA-256 of a blob kept from a run, in hex.
    async sha256(path) {
        const digest = await crypto.subtle.digest("SHA-256", await kept.get(path).arrayBuffer());
        return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
    },

    async keepZip(entries) {
        const blob = await this.session.zip(entries.map(({ name, path }) => ({ name, blob: kept.get(path) })));
        kept.set("zip", blob);
        return blob.size;
    },

    // A blob kept from a run downloaded by a link, as the page does.
    download(path, name) {
        const link = document.createElement("a");
        link.href = URL.createObjectURL(kept.get(path));
        link.download = name;
        document.body.append(link);
        link.click();
        link.remove();
    },
};
document.getElementById("state").textContent = "ready";
document.body.dataset.ready = "true";
