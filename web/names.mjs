// How names look to a DOS program: upper case, 8.3 form. The same rules as
// the Linux and Windows builds apply to their directories, so that a file has
// the same DOS name everywhere.
//
// Names are byte strings: code page 932 bytes held as char codes 0-255, so
// that comparing two strings compares their bytes.
//
// Upper-casing turns ASCII a-z into A-Z and nothing else; a lead byte and the
// byte after it are one character and never change. A valid short name
// consists of a stem of 1 to 8 bytes and, after at most one ".", an extension
// of 1 to 3 bytes; its bytes are A-Z, 0-9, the punctuation
// ! # $ % & ' ( ) - @ ^ _ ` { } ~, the single-byte katakana 0xA1-0xDF and
// double-byte characters (a lead byte and a valid second byte, counting two).
// Bytes that code page 932 does not define alone (0x80, 0xA0, 0xFD-0xFF), a
// lead byte without its second byte, blanks and the characters DOS reserves
// for paths and patterns make a name that needs an alias.
//
// An alias, in the style of VFAT: up to six bytes of the stem (the part
// before the last "."), "~N", and up to three bytes of the last extension.
// Both parts drop spaces and dots, keep whole double-byte characters and turn
// any other byte a short name may not hold into "_"; a part ends before a
// double-byte character that would cross its limit. With a number of two or
// more digits the stem gives up bytes so that it and "~N" still fit into
// eight.

// The first byte of a double-byte character, and a byte that may follow it.
export const isLead = (b) => (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
export const isTrail = (b) => b >= 0x40 && b <= 0xfc && b !== 0x7f;

// The order of names by their bytes.
export const byBytes = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

export const STEM_LIMIT = 8;
export const EXTENSION_LIMIT = 3;
const ALIAS_STEM_LIMIT = 6;
const NAME_PUNCTUATION = "!#$%&'()-@^_`{}~";

const isWholePair = (s, i) => isLead(s.charCodeAt(i)) && i + 1 < s.length && isTrail(s.charCodeAt(i + 1));

// A byte that a short name may hold on its own (not a lead byte).
export function isShortNameByte(b) {
    if (b >= 0x41 && b <= 0x5a) return true; // A-Z
    if (b >= 0x30 && b <= 0x39) return true; // 0-9
    if (b >= 0xa1 && b <= 0xdf) return true; // single-byte katakana
    return b !== 0 && NAME_PUNCTUATION.includes(String.fromCharCode(b));
}

// ASCII a-z as A-Z; a lead byte and the byte after it are left as they are.
export function dosUpper(name) {
    let out = "";
    for (let i = 0; i < name.length; i++) {
        const b = name.charCodeAt(i);
        if (isLead(b)) {
            out += name.substr(i, 2);
            i++;
        } else {
            out += b >= 0x61 && b <= 0x7a ? String.fromCharCode(b - 0x20) : name[i];
        }
    }
    return out;
}

// Whether a name is a valid short name as it stands (so in upper case).
export function isValidShortName(name) {
    let stem = 0;
    let extension = 0;
    let inExtension = false;
    for (let i = 0; i < name.length; ) {
        if (name[i] === ".") {
            if (inExtension || stem === 0) return false;
            inExtension = true;
            i++;
            continue;
        }
        let width;
        if (isWholePair(name, i)) width = 2;
        else if (isShortNameByte(name.charCodeAt(i))) width = 1;
        else return false;
        if (inExtension) {
            extension += width;
            if (extension > EXTENSION_LIMIT) return false;
        } else {
            stem += width;
            if (stem > STEM_LIMIT) return false;
        }
        i += width;
    }
    return stem > 0 && (!inExtension || extension > 0);
}

// The part before the last "." (all of it without one), and the part after.
export function stemOf(name) {
    const dot = name.lastIndexOf(".");
    return dot < 0 ? name : name.slice(0, dot);
}

export function extensionOf(name) {
    const dot = name.lastIndexOf(".");
    return dot < 0 ? "" : name.slice(dot + 1);
}

// One part of a name as its alias keeps it, at most `limit` bytes.
function aliasPart(part, limit) {
    let out = "";
    for (let i = 0; i < part.length; ) {
        if (isWholePair(part, i)) {
            if (out.length + 2 > limit) break;
            out += part.substr(i, 2);
            i += 2;
            continue;
        }
        let b = part.charCodeAt(i++);
        if (b === 0x20 || b === 0x2e) continue;
        if (out.length + 1 > limit) break;
        if (b >= 0x61 && b <= 0x7a) b -= 0x20;
        out += isShortNameByte(b) ? String.fromCharCode(b) : "_";
    }
    return out;
}

// What an alias keeps of a name: its stem part (at most six bytes) and its
// extension part (at most three, empty without an extension).
export function aliasParts(name) {
    return { stem: aliasPart(stemOf(name), ALIAS_STEM_LIMIT), extension: aliasPart(extensionOf(name), EXTENSION_LIMIT) };
}

// The longest start of an alias stem that fits into `limit` bytes without
// halving a double-byte character (the stem holds only whole pairs).
function stemWithin(stem, limit) {
    let end = 0;
    while (end < stem.length) {
        const width = isLead(stem.charCodeAt(end)) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return stem.slice(0, end);
}

// The alias with the number N, as described above.
export function numberedAlias({ stem, extension }, number) {
    const tail = "~" + number;
    const room = tail.length < STEM_LIMIT ? STEM_LIMIT - tail.length : 0;
    return stemWithin(stem, room) + tail + (extension ? "." + extension : "");
}

// One field of a directory entry's 8 + 3 name, blank-padded; in a pattern
// "*" fills the rest of its field with "?".
function spreadField(part, width) {
    let field = "";
    for (let i = 0; i < part.length && i < width; i++) {
        if (part[i] === "*") return field + "?".repeat(width - i);
        field += part[i];
    }
    return field + " ".repeat(width - field.length);
}

// The 11 bytes of a directory entry's name: 8 of stem and 3 of extension.
export function spreadName(name) {
    const dot = name.indexOf(".");
    const stem = dot < 0 ? name : name.slice(0, dot);
    const extension = dot < 0 ? "" : name.slice(dot + 1);
    return spreadField(stem, STEM_LIMIT) + spreadField(extension, EXTENSION_LIMIT);
}

// Whether a DOS name matches a search pattern the way the DOS search matches
// it: both spread into their 8 + 3 fields, and "?" matches any byte, the
// padding of a shorter name included.
export function matchesSearchPattern(upperPattern, dosName) {
    const pattern = spreadName(upperPattern);
    const name = spreadName(dosName);
    for (let i = 0; i < pattern.length; i++) {
        if (pattern[i] !== "?" && pattern[i] !== name[i]) return false;
    }
    return true;
}
