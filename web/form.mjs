// The settings form of wadro: each control read into option words as they
// would be typed, and each value the program would refuse (or silently take
// for another) refused here first, with the program's range in the message.
import { t } from "./texts.mjs";

export const byId = (id) => document.getElementById(id);
const isChecked = (id) => byId(id).checked;
const valueOf = (id) => byId(id).value.trim();

// The numeric fields: the range the program takes for each (a missing or
// zero width it reads as 8, so the form asks for 1 up), and when the field
// counts at all. The programs read digits only: "1e1" is -t1 and an "e1"
// behind it, "-1" wraps around, so a field takes nothing but digits.
const NUMBER_FIELDS = [
    { id: "opt-t-width", label: "optTWidth", min: 1, max: 16, when: () => isChecked("opt-t") },
    { id: "opt-s-width", label: "optSWidth", min: 1, max: 255, when: () => isChecked("opt-s") },
    { id: "opt-z", label: "optZ", min: 1, max: 254, when: () => isChecked("opt-s") && valueOf("opt-z") !== "" },
    { id: "opt-d", label: "optD", min: 0, max: 65535, when: () => true },
    { id: "opt-n-width", label: "optNWidth", min: 0, max: 16, when: () => isChecked("opt-n") },
    { id: "opt-n-step", label: "optNStep", min: 1, max: 65535, when: () => isChecked("opt-n") },
    { id: "opt-n-start", label: "optNStart", min: 0, max: 4294967295, when: () => isChecked("opt-n") },
];

const wholeNumber = (text) => (/^[0-9]+$/.test(text) ? Number(text) : NaN);

function numberError({ id, label, min, max }) {
    const n = wholeNumber(valueOf(id));
    if (!(n >= min && n <= max)) return t("rangeInteger", t(label), min, max);
    // -z must leave at least one space that reaches a tab stop.
    if (id === "opt-z") {
        const width = wholeNumber(valueOf("opt-s-width"));
        if (width >= 1 && n >= width) return t("rangeBelow", t(label), width - 1);
    }
    return "";
}

// The -n separator goes into the command line as one word, quoted when it
// holds a blank or a quote; a word can be enclosed in one kind of quote only.
function separatorError(separator, codePage) {
    const missing = codePage.unspellable(separator);
    if (missing.length) return t("separatorNoSjis", missing.join(" "));
    if (separator.includes("'") && separator.includes('"')) return t("separatorQuotes");
    const bytes = codePage.encode(separator).length;
    if (bytes > 29) return t("separatorTooLong", bytes);
    return "";
}

// -oPATH: the path is the rest of its word, quotes and all.
function pathError(path, codePage) {
    if (path === "") return t("pathEmpty");
    if (/[\s'"\u0000-\u001f]/.test(path)) return t("pathBlank");
    const missing = codePage.unspellable(path);
    if (missing.length) return t("pathNoSjis", missing.join(" "));
    return "";
}

// Every field's message ("" where it is fine): a map of field id to text.
export function fieldErrors(codePage) {
    const errors = new Map();
    for (const field of NUMBER_FIELDS) errors.set(field.id, field.when() ? numberError(field) : "");
    errors.set("opt-n-separator", isChecked("opt-n") ? separatorError(byId("opt-n-separator").value, codePage) : "");
    errors.set("opt-o-path", valueOf("opt-o") === "path" ? pathError(valueOf("opt-o-path"), codePage) : "");
    return errors;
}

// The messages shown beside their fields, each field marked invalid for
// assistive technology; gives how many fields are wrong.
export function showFieldErrors(errors) {
    let wrong = 0;
    for (const [id, message] of errors) {
        byId(`${id}-error`).textContent = message;
        if (message) {
            byId(id).setAttribute("aria-invalid", "true");
            wrong++;
        } else {
            byId(id).removeAttribute("aria-invalid");
        }
    }
    return wrong;
}

function separatorWord(separator) {
    if (!/[\u0000-\u0020'"]/.test(separator)) return separator;
    const quote = separator.includes("'") ? '"' : "'";
    return quote + separator + quote;
}

// The option words of the form (valid fields assumed), one word per option.
export function wadroOptionWords() {
    let letters = "";
    if (isChecked("opt-t")) letters += `t${wholeNumber(valueOf("opt-t-width"))}`;
    if (isChecked("opt-s")) {
        letters += `s${wholeNumber(valueOf("opt-s-width"))}`;
        if (valueOf("opt-z") !== "") letters += `z${wholeNumber(valueOf("opt-z"))}`;
        if (isChecked("opt-b")) letters += "b";
    }
    if (valueOf("opt-r") !== "") letters += `r${valueOf("opt-r")}`;
    if (isChecked("opt-m")) letters += "m";
    letters += valueOf("opt-case");
    if (wholeNumber(valueOf("opt-d")) > 0) letters += `d${wholeNumber(valueOf("opt-d"))}`;
    if (isChecked("opt-c")) letters += "c";
    if (isChecked("opt-e")) letters += "e";
    if (isChecked("opt-a")) letters += "a";
    if (isChecked("opt-v")) letters += "v";
    const words = [...letters.matchAll(/[a-z]\d*/g)].map((match) => "-" + match[0]);
    if (isChecked("opt-k")) words.push("-k-");
    if (isChecked("opt-n")) {
        const parts = ["opt-n-width", "opt-n-step", "opt-n-start"].map((id) => wholeNumber(valueOf(id)));
        const separator = byId("opt-n-separator").value;
        const plain = parts.join(",") === "5,1,0" && separator === " : ";
        words.push(plain ? "-n" : `-n${parts.join(",")},${separatorWord(separator)}`);
    }
    const output = valueOf("opt-o");
    if (output === "in-place") words.push("-o");
    if (output === "path") words.push(`-o${valueOf("opt-o-path")}`);
    return words;
}

export function kadrixOptionWords() {
    return isChecked("opt-sum") ? ["-s"] : [];
}

// Where the output of a run goes: "" (standard output), "in-place", "path".
export const outputMode = () => valueOf("opt-o");
