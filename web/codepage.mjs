// Code page 932, from the platform's own shift_jis decoder: text spelled
// in its bytes and read back, and the host names of the page's disk, which
// are those bytes held in a string of char codes 0-255.

// The bytes of a double-byte character of code page 932.
const isLead = (b) => (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
const isTrail = (b) => b >= 0x40 && b <= 0xfc && b !== 0x7f;

// Every character the decoder gives for a single byte or a lead and trail
// byte, with the first bytes that give it. ASCII is taken as itself, as the
// encoding standard has it (some decoders map a few control codes
// elsewhere). A few characters have two spellings: the NEC-selected rows with
// the lead bytes 0xED and 0xEE repeat characters of rows 0xFA-0xFC. Those rows
// are visited last, so that such a character is spelled in 0xFA-0xFC, as
// code page 932 and the encoding standard's encoder spell it.
function invertDecoder(decoder) {
    const bytesOf = new Map();
    const charOf = new Map();
    const add = (bytes) => {
        const text = decoder.decode(Uint8Array.from(bytes));
        const chars = [...text];
        if (chars.length !== 1 || text === "\ufffd") return;
        const spelling = String.fromCharCode(...bytes);
        charOf.set(spelling, text);
        if (!bytesOf.has(text)) bytesOf.set(text, spelling);
    };
    for (let b = 0; b < 0x80; b++) {
        bytesOf.set(String.fromCharCode(b), String.fromCharCode(b));
        charOf.set(String.fromCharCode(b), String.fromCharCode(b));
    }
    for (let b = 0xa1; b <= 0xdf; b++) add([b]);
    const leads = [];
    for (let b = 0x81; b <= 0xfc; b++) if (isLead(b) && b !== 0xed && b !== 0xee) leads.push(b);
    leads.push(0xed, 0xee);
    for (const lead of leads) {
        for (let trail = 0x40; trail <= 0xfc; trail++) if (isTrail(trail)) add([lead, trail]);
    }
    return { bytesOf, charOf };
}

// Characters that code page 932 cannot spell, found in a text.
export class UnspellableError extends Error {
    constructor(text, characters) {
        super(`code page 932 has no ${characters.join(" ")} (in "${text}")`);
        this.characters = characters;
    }
}

export class CodePage932 {
    constructor(decoder = new TextDecoder("shift_jis")) {
        const { bytesOf, charOf } = invertDecoder(decoder);
        this.bytesOf = bytesOf;
        this.charOf = charOf;
        this.decoder = decoder;
    }

    // The characters of a text that have no spelling, each once.
    unspellable(text) {
        return [...new Set([...text].filter((c) => !this.bytesOf.has(c)))];
    }

    // A text's bytes as a string of char codes 0-255; throws
    // UnspellableError when a character has none.
    spell(text) {
        let out = "";
        for (const c of text) {
            const bytes = this.bytesOf.get(c);
            if (bytes === undefined) throw new UnspellableError(text, this.unspellable(text));
            out += bytes;
        }
        return out;
    }

    encode(text) {
        return bytesOfSpelling(this.spell(text));
    }

    // A spelling read back as text; a byte that spells nothing stays U+FFFD.
    read(spelling) {
        let out = "";
        for (let i = 0; i < spelling.length; i++) {
            const pair = isLead(spelling.charCodeAt(i)) && i + 1 < spelling.length ? spelling.substr(i, 2) : null;
            const c = pair !== null ? this.charOf.get(pair) : undefined;
            if (c !== undefined) {
                out += c;
                i++;
                continue;
            }
            out += this.charOf.get(spelling[i]) ?? "\ufffd";
        }
        return out;
    }

    decode(bytes) {
        return this.decoder.decode(bytes);
    }
}

let sharedCodePage = null;
export function codePage932() {
    sharedCodePage ??= new CodePage932();
    return sharedCodePage;
}

export function bytesOfSpelling(spelling) {
    const bytes = new Uint8Array(spelling.length);
    for (let i = 0; i < spelling.length; i++) bytes[i] = spelling.charCodeAt(i);
    return bytes;
}

export function spellingOfBytes(bytes) {
    let out = "";
    for (let i = 0; i < bytes.length; i += 8192) out += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return out;
}
