// A file given in UTF-8 by mistake: told apart from Shift-JIS by its first
// bytes, and converted to Shift-JIS with the page's own code page 932 table,
// every character that has no Shift-JIS form named rather than dropped.

// How much of a file the check reads: enough for any text to show itself.
export const SNIFF_BYTES = 64 << 10;

const fatalUtf8 = new TextDecoder("utf-8", { fatal: true });
const fatalShiftJis = new TextDecoder("shift_jis", { fatal: true });

// The bytes up to the last whole UTF-8 character, so that a prefix cut
// inside a character still reads as valid.
function wholeUtf8(bytes) {
    let end = bytes.length;
    let back = 0;
    while (back < 3 && end - back - 1 >= 0 && (bytes[end - back - 1] & 0xc0) === 0x80) back++;
    const lead = bytes[end - back - 1];
    if (lead !== undefined && lead >= 0xc0) {
        const length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        if (back + 1 < length) end -= back + 1;
    }
    return bytes.subarray(0, end);
}

// Shift-JIS bytes up to the last whole character: a lead byte left alone at
// the end is the first half of a pair the prefix cut.
function wholeShiftJis(bytes) {
    let i = 0;
    while (i < bytes.length) {
        const b = bytes[i];
        const lead = (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
        if (lead && i + 1 === bytes.length) return bytes.subarray(0, i);
        i += lead ? 2 : 1;
    }
    return bytes;
}

function decodes(decoder, bytes) {
    try {
        return decoder.decode(bytes);
    } catch {
        return null;
    }
}

// True for bytes (a file's first SNIFF_BYTES, or all of it when `whole`) that
// are valid UTF-8 with characters of several bytes and are not plausible as
// Shift-JIS. Shift-JIS text is valid UTF-8 only by chance, and then only as
// half-width katakana read as Latin, Greek or Cyrillic letters (characters
// below U+0800): text with a character from U+0800 up, where kana, kanji and
// full-width forms are, that reads as UTF-8 is UTF-8.
export function looksLikeUtf8(bytes, { whole = false } = {}) {
    const prefix = whole ? bytes : wholeUtf8(bytes);
    if (!prefix.some((b) => b >= 0x80)) return false; // plain ASCII: both alike
    const text = decodes(fatalUtf8, prefix);
    if (text === null) return false;
    const validShiftJis = decodes(fatalShiftJis, whole ? bytes : wholeShiftJis(bytes)) !== null;
    return !validShiftJis || /[\u0800-\uffff]/u.test(text);
}

const codeOf = (c) => "U+" + c.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");

// A text in Shift-JIS: { bytes } when every character has a form in code
// page 932, or { missing: [{ character, code, line }] } with each character
// that has none, once, and the line it first stands in.
export function toShiftJis(text, codePage) {
    const out = new Uint8Array(text.length * 2);
    let length = 0;
    let line = 1;
    const missing = new Map();
    let previous = "";
    for (const c of text) {
        if (c === "\n" && previous !== "\r") line++;
        else if (c === "\r") line++;
        previous = c;
        const spelling = codePage.bytesOf.get(c);
        if (spelling === undefined) {
            if (!missing.has(c)) missing.set(c, { character: c, code: codeOf(c), line });
            continue;
        }
        for (let i = 0; i < spelling.length; i++) out[length++] = spelling.charCodeAt(i);
    }
    if (missing.size > 0) return { missing: [...missing.values()] };
    return { bytes: out.slice(0, length) };
}
