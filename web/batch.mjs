// Command lines for a program given many files, as xargs makes them: the
// option words, then as many names as fit a DOS command tail, one line per
// batch. A DOS tail holds 127 bytes, the blank behind the program's name
// included, counted in code page 932.

export const TAIL_BYTES = 127;

// A name as one word of a command line: quoted where it holds a blank.
export const quoted = (name) => (/[ \t]/.test(name) ? `"${name}"` : name);

// The command lines of `options` (words) and `names`: each line gets the
// options and then names in their order while its tail fits `limit`;
// `byteLength(text)` is a text's length in code page 932. A name that does
// not fit even alone has a line of its own, marked `fits: false`. Without
// names there is one line of the options alone.
export function commandLines(options, names, byteLength, limit = TAIL_BYTES) {
    const head = options.join(" ");
    const headBytes = byteLength(" " + head);
    const lines = [];
    let current = null;
    for (const name of names) {
        const word = quoted(name);
        const wordBytes = byteLength(word) + (head === "" ? 0 : 1);
        if (current !== null && current.bytes + byteLength(word) + 1 <= limit) {
            current.words.push(word);
            current.names.push(name);
            current.bytes += byteLength(word) + 1;
            continue;
        }
        current = { words: [word], names: [name], bytes: headBytes + wordBytes };
        lines.push(current);
    }
    if (lines.length === 0) lines.push({ words: [], names: [], bytes: headBytes });
    return lines.map(({ words, names, bytes }) => ({
        commandLine: [head, ...words].filter((word) => word !== "").join(" "),
        names,
        fits: bytes <= limit,
    }));
}
