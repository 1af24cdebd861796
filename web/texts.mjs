// The page's words, in Japanese (the page's first language) and in English.
// An entry is a text, or a function of the values it shows. The markup
// names its texts by key (data-t="key" for the text, data-t-label="key" for
// an aria-label, data-t-placeholder="key"); the script asks t(key, ...).
// The programs' own messages are never translated: they are their output.

const ja = {
    title: "wadro と kadrix: Shift-JIS のテキストをこのページで変換",
    heading: "wadro と kadrix",
    lead: "Shift-JIS の古いテキストの改行・タブ・行末の空白・英字の大小・行番号をそろえ、行数を数えます。",
    privacy: "プログラムはこのページの中で動きます。ファイルはこのコンピューターから出ません。",
    languageSwitch: "English",
    languageSwitchLabel: "Show this page in English",
    aboutSjis:
        "Shift-JIS（シフト JIS）は、MS-DOS や古い Windows で日本語を書くのに使われた文字の表し方です。" +
        "このページのプログラムは Shift-JIS のファイルを読み書きします。",
    filesHeading: "1. ファイル",
    drop: "ここにファイルをドロップするか、",
    choose: "ファイルを選ぶ",
    clear: "すべて取り除く",
    filesCaption: "追加したファイル",
    colUse: "使う",
    colName: "ファイル名",
    colDosName: "プログラムが使う名前",
    colSize: "大きさ",
    colActions: "操作",
    aboutDosNames:
        "プログラムは MS-DOS の決まりでファイルを呼びます。名前は半角で 8 文字＋拡張子 3 文字までなので、" +
        "長い名前や空白のある名前は「議事録~1.TXT」のような短い名前になります。",
    programHeading: "2. プログラムと設定",
    programLegend: "プログラム",
    wadroChoice: "wadro（テキストを変換する）",
    kadrixChoice: "kadrix（行数を数える）",
    optionsLegend: "wadro の設定",
    kadrixLegend: "kadrix の設定",
    optT: "タブを空白にする (-t)",
    optTWidth: "タブの幅 (-t)",
    optS: "空白をタブにする (-s)",
    optSWidth: "タブの幅 (-s)",
    optZ: "この数以下の空白はそのまま (-z)",
    optZHint: "空欄なら使いません",
    optB: "' や \" で囲んだ中の空白はそのまま (-b)",
    optR: "改行の形 (-r)",
    eolCrLf: "CR LF（Windows・DOS）",
    eolLf: "LF（Linux・macOS）",
    eolCr: "CR（古い Mac）",
    aboutEol:
        "改行の形: 行の終わりを表す文字です。Windows や DOS は CR LF、Linux や今の macOS は LF、古い Mac は CR を使います。",
    optM: "行末の空白と制御文字を取る (-m)",
    optCase: "英字の大文字・小文字",
    caseKeep: "変えない",
    caseUpper: "大文字にする (-u)",
    caseLower: "小文字にする (-l)",
    optD: "各行の先頭から消すバイト数 (-d)",
    optC: "制御文字と壊れた全角文字を消す (-c)",
    optA: "最後にファイルの終わりの印 (1A) を付ける (-a)",
    optE: "行を検査する：ゼロの文字や壊れた全角文字を知らせる (-e)",
    optK: "全角文字を 1 文字として扱わない (-k-)",
    optN: "行番号を付ける (-n)",
    optNWidth: "行番号の桁数 (-n)",
    optNStep: "行番号の増え方 (-n)",
    optNStart: "0 行目の番号 (-n)",
    optNSeparator: "番号の後の文字 (-n)",
    optO: "出力先",
    outputPage: "このページ（ファイルごとにダウンロード）",
    outputInPlace: "元のファイルを書き換える（前の中身は .BAK に残す） (-o)",
    outputPath: "1 つのファイルにまとめる (-oファイル名)",
    optOPath: "まとめるファイルの名前 (-o)",
    aboutBackups:
        "書き換えると、前の中身は同じ名前で拡張子が .BAK のファイル（控え）に残ります。控えは次の実行には自動では選ばれません。",
    optV: "書き換えるとき、ファイル名を出力に書く (-v)",
    optSum: "合計も出す (-s)",
    stdinLabel: "ファイルを指定しないときの入力",
    stdinEmpty: "なし",
    stdinText: "下に書いたテキスト",
    stdinFile: "追加したファイル",
    stdinFileLabel: "入力にするファイル",
    stdinTextLabel: "入力にするテキスト",
    modeLegend: "コマンド行",
    modeForm: "設定から作る",
    modeTyped: "自分で入力する",
    commandLineLabel: "コマンド行（プログラム名の後ろ）",
    run: "実行",
    help: "使い方を表示 (-?)",
    cancel: "中止",
    aboutTyping:
        "コマンド行は自分で書くこともできます。ファイルは「プログラムが使う名前」か *.TXT のようなワイルドカードで書きます。",
    resultHeading: "3. 結果",
    nothingRun: "まだ実行していません。",
    progressLabel: "入力ファイルを読んだ割合",
    outputHeading: "出力",
    shownOutputLabel: "表示する出力",
    messagesHeading: "プログラムのメッセージ",
    writtenHeading: "書き込まれたファイル",
    downloadAll: "すべてを zip でダウンロード",
    nothing: "（なし）",
    footer:
        "このページは読み込んだ後、どこにも接続しません。ページの中のスクリプトと WebAssembly だけが動き、" +
        "外部への接続・画像・スタイル・フォームの送信はすべて禁止されています。このファイルを保存すればオフラインでも使えます。",

    use: (name) => `${name} を使う`,
    download: (name) => `${name} をダウンロード`,
    remove: (name) => `${name} を取り除く`,
    downloadWord: "ダウンロード",
    removeWord: "取り除く",
    hidden: "（プログラムからは見えない）",
    hiddenTitle: "名前が . で始まるファイルは DOS のプログラムから見えません",
    sameAsName: "（同じ）",
    bytes: (n) => `${n.toLocaleString("ja")} バイト`,
    size: (n) =>
        n < 1024 ? `${n} バイト` : n < 1024 * 1024 ? `${(n / 1024).toFixed(1)} KB` : `${(n / 1024 / 1024).toFixed(1)} MB`,
    notAdded: (list) => `追加できなかったファイル: ${list}。DOS のプログラムはこの名前を使えません。`,
    cannotRead: (name) => `${name}（読めません。フォルダーですか？）`,
    noSjisName: (name, chars) => `${name}（Shift-JIS にない文字: ${chars}）`,

    sameNameTitle: (name) => `「${name}」はもう追加されています`,
    sameNameText: "同じ名前のファイルをもう一度選びました。どうしますか？",
    replace: "置き換える",
    keepBoth: (name) => `両方残す（新しい方を「${name}」にする）`,
    cancelAdd: "追加しない",

    looksUtf8: (name) =>
        `${name} は Shift-JIS ではなく UTF-8 で書かれているようです。このままでは文字化けします。`,
    convertUtf8: (name) => `${name} を Shift-JIS に変換する`,
    convertWord: "Shift-JIS に変換",
    converted: (name) => `${name} を UTF-8 から Shift-JIS に変換しました。`,
    notConverted: (name, list) => `${name} は変換できません: ${list}。`,
    missingChar: (c, code, line) => `${c} (${code}) は Shift-JIS にありません（${line} 行目）`,
    moreMissing: (n) => `ほか ${n} 文字`,

    rangeInteger: (label, min, max) => `${label}: ${min} から ${max} までの整数を入れてください。`,
    rangeBelow: (label, max) => `${label}: -s のタブの幅 (${max + 1}) より小さい数にしてください。`,
    separatorTooLong: (n) => `番号の後の文字 (-n): 29 バイトまでです（今は ${n} バイト）。`,
    separatorQuotes: "番号の後の文字 (-n): ' と \" の両方は使えません。コマンド行でこの文字を囲めなくなるためです。",
    separatorNoSjis: (chars) => `番号の後の文字 (-n): Shift-JIS にない文字があります: ${chars}`,
    pathEmpty: "まとめるファイルの名前 (-o): 名前を入れてください。",
    pathBlank: "まとめるファイルの名前 (-o): 空白や ' \" は使えません。プログラムは -o の後ろを 1 語として読むためです。",
    pathNoSjis: (chars) => `まとめるファイルの名前 (-o): Shift-JIS にない文字があります: ${chars}`,
    pathTooManyFiles:
        "1 つのファイルにまとめるには、ファイルが 1 回のコマンド行に入りきりません。出力先を「このページ」か「書き換える」にしてください。",
    fixFirst: (n) => `実行しません: 設定に直すところがあります（${n} か所）。`,
    fixFields: (n) => `設定に直すところがあります（${n} か所）。直すとコマンド行ができます。`,
    listSeparator: "、",

    tailBytes: (n) => `${n} / 127 バイト`,
    tailTooLong: (n) => `${n} / 127 バイト: 長すぎるので、プログラムは行を切って終了コード 1 で終わります`,
    lineNoSjis: (chars) => `Shift-JIS にない文字があるので実行できません: ${chars}`,
    perFile: (n) => `${n} 個のファイルを 1 つずつ ${n} 回実行します。出力はファイルごとに元の名前でダウンロードできます。`,
    batches: (n, k) =>
        `${n} 個のファイルを ${k} 回に分けて実行します。1 回のコマンド行（127 バイトまで）に入りきらないためです。`,
    batchesSum: "合計 (-s) は回ごとに出ます。",
    typedMode: "入力したコマンド行をそのまま使います。設定を変えてもコマンド行は変わりません。",
    formMode: "コマンド行は上の設定とファイルから作られます。",

    running: (program) => `${program} を実行しています…`,
    progress: (read, total, run, runs) =>
        runs > 1 ? `${run} / ${runs} 回目: ${read} / ${total}` : `${read} / ${total}`,
    cancelled: "中止しました。ファイルは実行前のままです。",
    notRun: (chars) => `実行しません: Shift-JIS にない文字があります: ${chars}`,
    busy: "前の実行がまだ終わっていません。",
    exitCode: (code) => `終了コード ${code}`,
    result: (program, runs, code, ms, size) =>
        `${program} を${runs > 1 ? ` ${runs} 回` : ""}実行しました: 終了コード ${code}（${code === 0 ? "成功" : "問題あり"}）、${ms} ミリ秒、出力 ${size}。`,
    internalError: (program, message) => `${program} が内部のエラーで止まりました: ${message}`,
    shownPart: (shown, all) => `最初の ${shown} だけ表示しています（全部で ${all}）。全部はダウンロードしてください。`,
    kindNew: "新しいファイル",
    kindRewritten: "書き換えたファイル",
    kindRemoved: "消えたファイル",
    kadrixOutput: "行数.txt",
    standardOutput: "出力.txt",
    run_n: (i) => `${i} 回目`,
};

const en = {
    title: "wadro and kadrix: Shift-JIS text, converted in this page",
    heading: "wadro and kadrix",
    lead: "Makes the line ends, tabs, blanks at line ends, letter case and line numbers of old Shift-JIS text even, and counts lines.",
    privacy: "The programs run inside this page: your files never leave this computer.",
    languageSwitch: "日本語",
    languageSwitchLabel: "このページを日本語で表示",
    aboutSjis:
        "Shift-JIS is the way Japanese was written in files on MS-DOS and older Windows. " +
        "The programs of this page read and write Shift-JIS files.",
    filesHeading: "1. Files",
    drop: "Drop files here, or ",
    choose: "Choose files",
    clear: "Remove all",
    filesCaption: "The files added",
    colUse: "Use",
    colName: "File name",
    colDosName: "Name the programs use",
    colSize: "Size",
    colActions: "Actions",
    aboutDosNames:
        "The programs name files by the rules of MS-DOS: at most 8 characters and a 3-character extension, " +
        "so a long name or one with blanks gets a short name such as 議事録~1.TXT.",
    programHeading: "2. Program and settings",
    programLegend: "Program",
    wadroChoice: "wadro (converts text)",
    kadrixChoice: "kadrix (counts lines)",
    optionsLegend: "Settings of wadro",
    kadrixLegend: "Settings of kadrix",
    optT: "Tabs to spaces (-t)",
    optTWidth: "Tab width (-t)",
    optS: "Spaces to tabs (-s)",
    optSWidth: "Tab width (-s)",
    optZ: "Leave runs of up to this many spaces (-z)",
    optZHint: "empty: not given",
    optB: "Leave spaces inside ' and \" alone (-b)",
    optR: "Line ends (-r)",
    eolCrLf: "CR LF (Windows, DOS)",
    eolLf: "LF (Linux, macOS)",
    eolCr: "CR (old Mac)",
    aboutEol:
        "Line ends: the characters that end each line. Windows and DOS use CR LF, Linux and today's macOS LF, old Macs CR.",
    optM: "Remove blanks and control characters at line ends (-m)",
    optCase: "Letter case",
    caseKeep: "Unchanged",
    caseUpper: "To upper case (-u)",
    caseLower: "To lower case (-l)",
    optD: "Bytes to delete at each line's start (-d)",
    optC: "Remove control characters and broken double-byte characters (-c)",
    optA: "End each output with the end-of-file mark (1A) (-a)",
    optE: "Check lines: report zero bytes and broken double-byte characters (-e)",
    optK: "Do not treat double-byte characters as one character (-k-)",
    optN: "Number the lines (-n)",
    optNWidth: "Digits of the line numbers (-n)",
    optNStep: "Line number step (-n)",
    optNStart: "Number of line 0 (-n)",
    optNSeparator: "Text after the number (-n)",
    optO: "Output",
    outputPage: "This page (a download for each file)",
    outputInPlace: "Rewrite the files, keeping the old contents in .BAK (-o)",
    outputPath: "All into one file (-oNAME)",
    optOPath: "Name of the one file (-o)",
    aboutBackups:
        "A rewritten file keeps its old contents in a backup: a file of the same name ending in .BAK. Backups are never chosen for the next run by themselves.",
    optV: "When rewriting, write each file's name to the output (-v)",
    optSum: "The sum too (-s)",
    stdinLabel: "Input when no file is named",
    stdinEmpty: "None",
    stdinText: "The text below",
    stdinFile: "A file added",
    stdinFileLabel: "File to use as the input",
    stdinTextLabel: "Text to use as the input",
    modeLegend: "Command line",
    modeForm: "Build from the settings",
    modeTyped: "Type it myself",
    commandLineLabel: "Command line (behind the program's name)",
    run: "Run",
    help: "Show the help (-?)",
    cancel: "Cancel",
    aboutTyping:
        "You may type the command line yourself: name files by the names the programs use, or by wildcards such as *.TXT.",
    resultHeading: "3. Result",
    nothingRun: "Nothing run yet.",
    progressLabel: "Share of the input files read",
    outputHeading: "Output",
    shownOutputLabel: "Output shown",
    messagesHeading: "The program's messages",
    writtenHeading: "Files written",
    downloadAll: "Download everything as one zip",
    nothing: "(nothing)",
    footer:
        "Once loaded, this page connects to nothing: only its own script and WebAssembly run, and every connection, " +
        "image, style sheet and form target from elsewhere is forbidden. Save this file and it works offline.",

    use: (name) => `Use ${name}`,
    download: (name) => `Download ${name}`,
    remove: (name) => `Remove ${name}`,
    downloadWord: "Download",
    removeWord: "Remove",
    hidden: "(not seen by the programs)",
    hiddenTitle: "DOS programs do not see files whose names begin with a dot",
    sameAsName: "(the same)",
    bytes: (n) => `${n.toLocaleString("en")} bytes`,
    size: (n) =>
        n < 1024 ? `${n} bytes` : n < 1024 * 1024 ? `${(n / 1024).toFixed(1)} KB` : `${(n / 1024 / 1024).toFixed(1)} MB`,
    notAdded: (list) => `Not added: ${list}. A DOS program cannot use these names.`,
    cannotRead: (name) => `${name} (cannot be read: a folder?)`,
    noSjisName: (name, chars) => `${name} (characters Shift-JIS does not have: ${chars})`,

    sameNameTitle: (name) => `"${name}" has been added already`,
    sameNameText: "You chose a file of the same name again. What shall the page do?",
    replace: "Replace it",
    keepBoth: (name) => `Keep both (the new one as "${name}")`,
    cancelAdd: "Do not add it",

    looksUtf8: (name) => `${name} looks written in UTF-8, not Shift-JIS: as it is, its text would come out garbled.`,
    convertUtf8: (name) => `Convert ${name} to Shift-JIS`,
    convertWord: "Convert to Shift-JIS",
    converted: (name) => `${name} was converted from UTF-8 to Shift-JIS.`,
    notConverted: (name, list) => `${name} cannot be converted: ${list}.`,
    missingChar: (c, code, line) => `${c} (${code}) is not in Shift-JIS (line ${line})`,
    moreMissing: (n) => `${n} more`,

    rangeInteger: (label, min, max) => `${label}: enter a whole number from ${min} to ${max}.`,
    rangeBelow: (label, max) => `${label}: enter a number below the tab width of -s (${max + 1}).`,
    separatorTooLong: (n) => `Text after the number (-n): at most 29 bytes (now ${n}).`,
    separatorQuotes:
        "Text after the number (-n): it cannot hold both ' and \", as the command line could then not enclose it.",
    separatorNoSjis: (chars) => `Text after the number (-n): characters Shift-JIS does not have: ${chars}`,
    pathEmpty: "Name of the one file (-o): enter a name.",
    pathBlank: "Name of the one file (-o): no blanks, ' or \", as the program reads what follows -o as one word.",
    pathNoSjis: (chars) => `Name of the one file (-o): characters Shift-JIS does not have: ${chars}`,
    pathTooManyFiles:
        "To put everything into one file, the files must fit one command line, and they do not. Choose \"This page\" or \"Rewrite\" as the output.",
    fixFirst: (n) => `Not run: ${n} setting${n === 1 ? "" : "s"} to correct first.`,
    fixFields: (n) => `${n} setting${n === 1 ? "" : "s"} to correct: then the command line is built.`,
    listSeparator: ", ",

    tailBytes: (n) => `${n} of 127 bytes`,
    tailTooLong: (n) => `${n} of 127 bytes: too long, the program will cut the line and end with exit code 1`,
    lineNoSjis: (chars) => `Cannot run: characters Shift-JIS does not have: ${chars}`,
    perFile: (n) => `The ${n} files are run one at a time, ${n} runs: each output downloads under its file's name.`,
    batches: (n, k) => `The ${n} files are run in ${k} runs, as they do not fit one command line (127 bytes).`,
    batchesSum: "The sum (-s) comes for each run.",
    typedMode: "The command line typed is run as it is: changing the settings does not change it.",
    formMode: "The command line is built from the settings above and the files.",

    running: (program) => `Running ${program}…`,
    progress: (read, total, run, runs) => (runs > 1 ? `run ${run} of ${runs}: ${read} of ${total}` : `${read} of ${total}`),
    cancelled: "Cancelled. The files are as they were before the run.",
    notRun: (chars) => `Not run: characters Shift-JIS does not have: ${chars}`,
    busy: "The previous run has not ended yet.",
    exitCode: (code) => `exit code ${code}`,
    result: (program, runs, code, ms, size) =>
        `${program} ran${runs > 1 ? ` ${runs} times` : ""}: exit code ${code} (${code === 0 ? "success" : "a problem"}), ${ms} ms, ${size} of output.`,
    internalError: (program, message) => `${program} stopped with an internal error: ${message}`,
    shownPart: (shown, all) => `Showing the first ${shown} of ${all}; download for all of it.`,
    kindNew: "new",
    kindRewritten: "rewritten",
    kindRemoved: "removed",
    kadrixOutput: "line-counts.txt",
    standardOutput: "output.txt",
    run_n: (i) => `run ${i}`,
};

export const LANGUAGES = { ja, en };
const STORE_KEY = "wadro-page-language";

let current = "ja";

// The language chosen last in this browser, Japanese unless English was.
export function storedLanguage() {
    try {
        return localStorage.getItem(STORE_KEY) === "en" ? "en" : "ja";
    } catch {
        return "ja"; // storage refused (a strict privacy setting)
    }
}

export function setLanguage(language, { remember = true } = {}) {
    current = language;
    if (!remember) return;
    try {
        localStorage.setItem(STORE_KEY, language);
    } catch {
        // the choice lasts for this visit only
    }
}

export const language = () => current;

export function t(key, ...values) {
    const entry = LANGUAGES[current][key];
    if (entry === undefined) throw new Error(`no text ${key}`);
    return typeof entry === "function" ? entry(...values) : entry;
}

// Every text of the markup in the current language.
export function applyTexts(root = document) {
    document.documentElement.lang = current;
    document.title = t("title");
    for (const element of root.querySelectorAll("[data-t]")) element.textContent = t(element.dataset.t);
    for (const element of root.querySelectorAll("[data-t-label]")) element.setAttribute("aria-label", t(element.dataset.tLabel));
    for (const element of root.querySelectorAll("[data-t-placeholder]")) element.placeholder = t(element.dataset.tPlaceholder);
}
