// One DOS view of one directory of the disk, kept for the whole run: the
// same table as the Linux build keeps of a host directory.
//
// The table pairs host names with DOS names, one to one: no two entries share
// a DOS name (DOS names are upper case, so they are unique ignoring case),
// and a pair once made stays for the run. An entry that vanishes keeps its
// DOS name reserved, so that the name never reaches another entry and the
// same host name gets it back if it comes again.
//
// New entries get their DOS names by these rules, over every name already
// given: a host name in DOS form (a valid short name as it stands) keeps it;
// then, in byte order of the host names, a name whose upper-cased form is a
// valid short name gets that form; every other name gets a "~N" alias (see
// names.mjs). Names with the same stem are named together, so that the names
// the programs derive from one DOS name (its .bak and .tmp) reach the host
// names derived from its host name: when one of them cannot have its
// upper-cased form because another entry holds it, they all get aliases; and
// aliases of one stem share their number (notes.txt NOTES~1.TXT, notes.bak
// NOTES~1.BAK), the first number free for all of them. Taken names are
// skipped, so numbers may have gaps.
//
// The table is built by a listing on first use. A directory search lists
// again and merges: known entries keep their DOS names, new ones get theirs,
// vanished ones leave the view. The program's own creates, renames and
// deletes update it without a listing. A lookup that finds nothing first asks
// the source whether anything changed that the table was not told of; if so,
// the directory is listed once more. So a file that something else made
// during the run is still found.
//
// A component the program names is found by its exact host name, unless
// those very bytes are the DOS name of another entry (a file named like an
// alias, made during the run); else by its DOS name in any case. A new entry
// the program names is spelled so that the files of one run keep the host's
// spelling: a DOS name given earlier in the run gets its host name back; else
// a name whose stem is the stem of a name the program found earlier in this
// directory gets that entry's host stem with the extension as given (FOO.tmp
// beside foo.txt is foo.tmp); else the name as given.
//
// Names beginning with "." are hidden: they are never in the table.
//
// A source is { list(): the host names of the directory's entries,
// changedUnseen(): whether anything the table was not told of may have
// changed since the last listing }.
import { aliasParts, byBytes, dosUpper, isValidShortName, numberedAlias, stemOf } from "./names.mjs";

export class DirectoryTable {
    constructor(source) {
        this.source = source;
        this.byHost = new Map(); // host name -> its slot { host, dosName, present, seen }
        this.byDos = new Map(); // DOS name -> the same slot
        this.hostStems = new Map(); // DOS stem the program used -> host stem
        this.collidedStems = new Set(); // stems whose names all have aliases
        this.groupNumbers = new Map(); // stem -> its alias number
        this.nextNumbers = new Map(); // alias stem -> first number to try
        this.listingNumber = 0;
        this.listings = 0; // listings made of the directory
        this.listed = false;
    }

    // Whether a name is never in the table.
    hides(name) {
        return name === "" || name === "." || name === ".." || name[0] === ".";
    }

    // Lists the directory again and merges the listing; gives the listing.
    relist() {
        this.listings++;
        this.listed = true;
        const listing = this.source.list();
        this.merge(listing);
        return listing;
    }

    // The host name of the present entry that a component names, or null;
    // `remember`: whether it counts for the spelling of later new names (the
    // last component of a path does, directories on the way do not).
    find(component, remember) {
        if (!this.listed) this.relist();
        let found = this.lookUp(component);
        if (found === null && !this.hides(component) && this.source.changedUnseen()) {
            this.relist();
            found = this.lookUp(component);
        }
        if (found === null) return null;
        if (remember) this.hostStems.set(dosUpper(stemOf(component)), stemOf(found.host));
        return found.host;
    }

    lookUp(component) {
        if (this.hides(component)) return null;
        const exact = this.byHost.get(component);
        if (exact !== undefined && exact.present) {
            // A host name that is, byte for byte, the DOS name of another
            // entry (one that came during the run) reaches that entry: a DOS
            // name never leads to two files.
            const owner = this.byDos.get(component);
            if (owner === undefined || owner === exact) return exact;
        }
        const byDos = this.byDos.get(dosUpper(component));
        return byDos !== undefined && byDos.present ? byDos : null;
    }

    // The host spelling of a new entry the program names `component`, which
    // find did not find; null when every spelling is taken by another entry.
    spellNew(component) {
        // The host name of a DOS name given earlier in the run comes back.
        const given = this.byDos.get(dosUpper(component));
        if (given !== undefined) return given.host;
        const stem = this.hostStems.get(dosUpper(stemOf(component)));
        if (stem !== undefined) {
            const host = stem + component.slice(stemOf(component).length);
            if (!this.byHost.has(host)) return host;
        }
        return this.byHost.has(component) ? null : component;
    }

    // The program's own changes, with host names from find or spellNew.
    created(component, host) {
        if (this.hides(host)) return;
        const known = this.byHost.get(host);
        if (known !== undefined) {
            known.present = true;
            return;
        }
        const dosName = dosUpper(component);
        if (isValidShortName(dosName) && this.isFree(dosName)) {
            this.pair(host, dosName);
            return;
        }
        // A name that is no DOS name (a long name given as it is) gets one by the rules.
        this.assign([host]);
    }

    removed(host) {
        const known = this.byHost.get(host);
        if (known !== undefined) known.present = false;
    }

    // The DOS name of a present entry, or null.
    dosNameOf(host) {
        const known = this.byHost.get(host);
        return known !== undefined && known.present ? known.dosName : null;
    }

    isFree(dosName) {
        return !this.byDos.has(dosName);
    }

    pair(host, dosName) {
        let slot = this.byHost.get(host);
        if (slot === undefined) {
            slot = { host, dosName, present: true, seen: this.listingNumber };
            this.byHost.set(host, slot);
            this.byDos.set(dosName, slot);
            return;
        }
        slot.present = true;
        slot.seen = this.listingNumber;
    }

    merge(listing) {
        this.listingNumber++;
        const fresh = [];
        for (const host of listing) {
            if (this.hides(host)) continue;
            const known = this.byHost.get(host);
            if (known === undefined) {
                fresh.push(host);
                continue;
            }
            known.present = true;
            known.seen = this.listingNumber;
        }
        for (const slot of this.byHost.values()) {
            if (slot.seen !== this.listingNumber) slot.present = false;
        }
        this.assign(fresh);
    }

    // Names in DOS form first, in byte order of the host names; then the other
    // names stem by stem: upper-cased short names, then aliases for the rest.
    assign(fresh) {
        if (fresh.length === 0) return;
        const sorted = [...new Set(fresh)].sort(byBytes);
        const groups = new Map(); // stem -> its names, in the order of their first names
        for (const host of sorted) {
            if (isValidShortName(host) && this.isFree(host)) {
                this.pair(host, host);
                continue;
            }
            const stem = stemOf(host);
            if (!groups.has(stem)) groups.set(stem, []);
            groups.get(stem).push(host);
        }
        const rests = [...groups].map(([stem, group]) => this.assignUpperCased(stem, group));
        for (const [stem, rest] of rests) if (rest.length > 0) this.assignAliases(stem, rest);
    }

    // The names of one stem are named together: when one of them cannot have
    // its upper-cased form because another entry holds it (foo.txt beside
    // FOO.TXT), none of them takes its upper-cased form, then or later in the
    // run, and they all get aliases of one number. So the backup foo.bak of
    // foo.txt is known by the backup name of foo.txt's DOS name, and not by
    // that of FOO.TXT. Gives the stem and the names left without a name.
    assignUpperCased(stem, group) {
        const upper = group.map(dosUpper);
        let collides = this.collidedStems.has(stem);
        const seen = new Set();
        for (const u of upper) {
            if (isValidShortName(u) && (!this.isFree(u) || seen.has(u))) collides = true;
            seen.add(u);
        }
        if (collides) {
            this.collidedStems.add(stem);
            return [stem, group];
        }
        const rest = [];
        group.forEach((host, i) => {
            if (isValidShortName(upper[i])) this.pair(host, upper[i]);
            else rest.push(host);
        });
        return [stem, rest];
    }

    // The names of one stem (report.txt, report.bak) take one number: the one
    // their stem had before if it is free for all of them, else the first
    // number from the alias stem's counter that is. Names whose aliases would
    // be alike (notes.text and notes.texture) cannot share a number: the
    // second of them goes with the second number, and so on.
    assignAliases(stem, group) {
        const rounds = [];
        const alike = new Map(); // alias parts -> names with them so far
        for (const host of group) {
            const parts = aliasParts(host);
            const key = parts.stem + "." + parts.extension;
            const round = alike.get(key) ?? 0;
            alike.set(key, round + 1);
            if (round === rounds.length) rounds.push([]);
            rounds[round].push([host, parts]);
        }
        for (const round of rounds) this.assignAliasNumber(stem, round);
    }

    assignAliasNumber(stem, round) {
        const allFree = (number) => round.every(([, p]) => this.isFree(numberedAlias(p, number)));
        const earlier = this.groupNumbers.get(stem);
        let number;
        if (earlier !== undefined && allFree(earlier)) {
            number = earlier;
        } else {
            const aliasStem = round[0][1].stem;
            let next = this.nextNumbers.get(aliasStem) ?? 1;
            while (!allFree(next)) next++;
            number = next;
            this.nextNumbers.set(aliasStem, next + 1);
            if (earlier === undefined) this.groupNumbers.set(stem, number);
        }
        for (const [host, p] of round) this.pair(host, numberedAlias(p, number));
    }
}
