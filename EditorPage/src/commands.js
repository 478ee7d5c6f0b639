// The editor commands the host can run (applyCommand). Every name the host
// knows dispatches; the ones this page does not offer yet do nothing.
import { EditorSelection } from "@codemirror/state";
import { runTableCommand, tableCommandNames } from "./tables.js";
import { indentLess, indentMore, moveLineDown, moveLineUp, selectAll } from "@codemirror/commands";
import { foldAll, foldCode, unfoldAll, unfoldCode } from "@codemirror/language";
import {
  findNext,
  findPrevious,
  openSearchPanel,
  selectSelectionMatches,
  setSearchQuery,
  SearchQuery,
  getSearchQuery,
} from "@codemirror/search";

export const commandNames = [
  "bold", "italic", "underline", "strike", "highlight", "inlineCode", "codeBlock", "heading", "bulletList",
  "orderedList", "todo", "toggleTodo", "moveCheckedToBottom", "quote", "link", "setLink", "horizontalRule",
  "insertDate", "indent", "outdent", "moveLineUp", "moveLineDown", "toggleFold", "selectAll", "insertText",
  "findNext", "findPrevious", "find", "findAndReplace", "wikiLink", "footnote", "openLink", "insertFile",
  "replaceRange", "pasteCode", "createTable", "tableAddRow", "tableAddColumn", "tableDeleteRow",
  "tableDeleteColumn", "tableMoveRow", "tableMoveColumn", "tableAlignColumn", "copyTable", "callout",
  "setCalloutType", "insertMath", "foldAll", "unfoldAll", "useSelectionForFind", "jumpToSelection",
  "insertFrontMatter",
];

// Wraps each selection in `mark`, or takes the marks away when already wrapped.
function toggleWrap(mark) {
  return (view) => {
    const { state } = view;
    const tr = state.changeByRange((range) => {
      const before = state.sliceDoc(range.from - mark.length, range.from);
      const after = state.sliceDoc(range.to, range.to + mark.length);
      if (before === mark && after === mark) {
        return {
          changes: [
            { from: range.from - mark.length, to: range.from },
            { from: range.to, to: range.to + mark.length },
          ],
          range: EditorSelection.range(range.from - mark.length, range.to - mark.length),
        };
      }
      return {
        changes: [
          { from: range.from, insert: mark },
          { from: range.to, insert: mark },
        ],
        range: EditorSelection.range(range.from + mark.length, range.to + mark.length),
      };
    });
    view.dispatch(state.update(tr, { scrollIntoView: true, userEvent: "input.format" }));
    return true;
  };
}

const linePrefixes = {
  bulletList: /^(\s*)([-*+] )(?!\[[ xX]\] )/,
  orderedList: /^(\s*)(\d{1,9}[.)] )/,
  todo: /^(\s*)([-*+] \[[ xX]\] )/,
  quote: /^(\s*)(> ?)/,
};

// Puts `prefix` before every selected line, or takes the pattern's prefix away
// when each line already has it.
function toggleLinePrefix(pattern, prefix) {
  return (view) => {
    const { state } = view;
    const lines = selectedLines(state);
    const all = lines.every((line) => pattern.test(line.text));
    const changes = lines.map((line, index) => {
      const match = pattern.exec(line.text);
      if (all) return { from: line.from + match[1].length, to: line.from + match[0].length };
      const text = typeof prefix === "function" ? prefix(index) : prefix;
      return { from: line.from + (/^\s*/.exec(line.text)[0].length), insert: text };
    });
    view.dispatch({ changes, userEvent: "input.format", scrollIntoView: true });
    return true;
  };
}

function selectedLines(state) {
  const lines = [];
  let last = -1;
  for (const range of state.selection.ranges) {
    for (let pos = range.from; pos <= range.to; ) {
      const line = state.doc.lineAt(pos);
      if (line.number > last) {
        lines.push(line);
        last = line.number;
      }
      pos = line.to + 1;
    }
  }
  return lines;
}

function setHeading(view, args) {
  const level = Math.max(0, Math.min(6, Number.isInteger(args?.level) ? args.level : 1));
  const { state } = view;
  const changes = selectedLines(state).map((line) => {
    const current = /^#{1,6}(?:\s+|$)/.exec(line.text);
    const currentLevel = current ? current[0].trim().length : 0;
    const insert = level === 0 || currentLevel === level ? "" : "#".repeat(level) + " ";
    return { from: line.from, to: line.from + (current ? current[0].length : 0), insert };
  });
  view.dispatch({ changes, userEvent: "input.format" });
  return true;
}

function toggleTodo(view) {
  const changes = [];
  for (const line of selectedLines(view.state)) {
    const match = /^(\s*[-*+] \[)([ xX])\]/.exec(line.text);
    if (!match) continue;
    const at = line.from + match[1].length;
    changes.push({ from: at, to: at + 1, insert: match[2] === " " ? "x" : " " });
  }
  if (changes.length) view.dispatch({ changes, userEvent: "input.toggle" });
  return true;
}

// Moves the checked items of the todo list around the caret below the open ones.
function moveCheckedToBottom(view) {
  const { state } = view;
  const isTodo = (text) => /^\s*[-*+] \[[ xX]\] /.test(text);
  let first = state.doc.lineAt(state.selection.main.head).number;
  if (!isTodo(state.doc.line(first).text)) return true;
  let last = first;
  while (first > 1 && isTodo(state.doc.line(first - 1).text)) first--;
  while (last < state.doc.lines && isTodo(state.doc.line(last + 1).text)) last++;
  const lines = [];
  for (let n = first; n <= last; n++) lines.push(state.doc.line(n).text);
  const done = (text) => /^\s*[-*+] \[[xX]\] /.test(text);
  const sorted = [...lines.filter((t) => !done(t)), ...lines.filter(done)];
  const from = state.doc.line(first).from;
  const to = state.doc.line(last).to;
  const insert = sorted.join("\n");
  if (insert !== state.sliceDoc(from, to)) view.dispatch({ changes: { from, to, insert }, userEvent: "input" });
  return true;
}

function insertAtSelection(view, text, userEvent = "input") {
  view.dispatch(view.state.replaceSelection(text), { userEvent, scrollIntoView: true });
  return true;
}

// The text as a fenced code block in place of the selection, on lines of its
// own; the fence is longer than any run of backticks in the text.
function pasteCode(view, args) {
  const text = typeof args?.text === "string" ? args.text : "";
  let fence = "```";
  for (const run of text.match(/`{3,}/g) || []) if (run.length >= fence.length) fence = "`".repeat(run.length + 1);
  const range = view.state.selection.main;
  const before = range.from > view.state.doc.lineAt(range.from).from ? "\n" : "";
  const after = range.to < view.state.doc.lineAt(range.to).to ? "\n" : "";
  const body = text.replace(/\r\n?/g, "\n").replace(/\n$/, "");
  const insert = `${before}${fence}\n${body}\n${fence}${after}`;
  view.dispatch({
    changes: { from: range.from, to: range.to, insert },
    selection: EditorSelection.cursor(range.from + insert.length - after.length),
    userEvent: "input.paste",
    scrollIntoView: true,
  });
  return true;
}

// Replaces [from, to) when the text there is still `expect` (when given).
function replaceRange(view, args) {
  const length = view.state.doc.length;
  const from = args?.from;
  const to = args?.to;
  if (!Number.isInteger(from) || !Number.isInteger(to) || from < 0 || to < from || to > length) return false;
  if (typeof args.expect === "string" && view.state.sliceDoc(from, to) !== args.expect) return false;
  view.dispatch({ changes: { from, to, insert: typeof args.text === "string" ? args.text : "" }, userEvent: "input" });
  return true;
}

function wrapBlock(before, after) {
  return (view) => {
    const { state } = view;
    const range = state.selection.main;
    const startLine = state.doc.lineAt(range.from);
    const endLine = state.doc.lineAt(range.to);
    const inner = state.sliceDoc(startLine.from, endLine.to);
    view.dispatch({
      changes: { from: startLine.from, to: endLine.to, insert: before + inner + after },
      selection: EditorSelection.cursor(startLine.from + before.length + inner.length),
      userEvent: "input.format",
    });
    return true;
  };
}

// A numbered footnote reference at the caret and its definition at the end.
function footnote(view) {
  const { state } = view;
  let number = 1;
  for (const match of state.doc.toString().matchAll(/\[\^(\d+)\]/g)) number = Math.max(number, Number(match[1]) + 1);
  const head = state.selection.main.head;
  const end = state.doc.length;
  const ending = end === 0 || state.sliceDoc(end - 1, end) === "\n" ? "\n" : "\n\n";
  const definition = `${ending}[^${number}]: `;
  view.dispatch({
    changes: [
      { from: head, insert: `[^${number}]` },
      { from: end, insert: definition },
    ],
    selection: EditorSelection.cursor(end + `[^${number}]`.length + definition.length),
    userEvent: "input.format",
    scrollIntoView: true,
  });
  return true;
}

function today() {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function insertFrontMatter(view) {
  if (view.state.doc.line(1).text === "---") return true;
  view.dispatch({ changes: { from: 0, insert: "---\n\n---\n" }, selection: EditorSelection.cursor(4) });
  return true;
}

function setLink(view, args) {
  const title = typeof args?.title === "string" ? args.title : "";
  const url = typeof args?.url === "string" ? args.url : "";
  return replaceRange(view, { from: args?.from, to: args?.to, text: url ? `[${title}](${url})` : title });
}

function useSelectionForFind(view) {
  const range = view.state.selection.main;
  if (range.empty) return true;
  const search = view.state.sliceDoc(range.from, range.to);
  view.dispatch({ effects: setSearchQuery.of(new SearchQuery({ ...getSearchQuery(view.state), search })) });
  return true;
}

function toggleFold(view) {
  return foldCode(view) || unfoldCode(view);
}

const table = "|  |  |\n| --- | --- |\n|  |  |\n";

// Sets the type of the callout on the caret's line: "> [!tip]".
function setCalloutType(view, args) {
  const type = args?.type;
  if (!["note", "tip", "important", "warning", "caution"].includes(type)) return false;
  const line = view.state.doc.lineAt(view.state.selection.main.head);
  const match = /^(\s*>\s*\[!)(\w+)\]/.exec(line.text);
  if (!match) return false;
  const from = line.from + match[1].length;
  view.dispatch({ changes: { from, to: from + match[2].length, insert: type }, userEvent: "input.format" });
  return true;
}

const tableCommands = Object.fromEntries(
  tableCommandNames.map((name) => [name, (view, args) => runTableCommand(view, name, view.state.selection.main.head, args)]),
);

export const commands = {
  bold: toggleWrap("**"),
  italic: toggleWrap("*"),
  underline: toggleWrap("~"),
  strike: toggleWrap("~~"),
  highlight: toggleWrap("=="),
  inlineCode: toggleWrap("`"),
  codeBlock: wrapBlock("```\n", "\n```"),
  heading: setHeading,
  bulletList: toggleLinePrefix(linePrefixes.bulletList, "- "),
  orderedList: toggleLinePrefix(linePrefixes.orderedList, (index) => `${index + 1}. `),
  todo: toggleLinePrefix(linePrefixes.todo, "- [ ] "),
  toggleTodo,
  moveCheckedToBottom,
  quote: toggleLinePrefix(linePrefixes.quote, "> "),
  setLink,
  horizontalRule: (view) => insertAtSelection(view, "\n---\n"),
  insertDate: (view) => insertAtSelection(view, today()),
  indent: indentMore,
  outdent: indentLess,
  moveLineUp,
  moveLineDown,
  toggleFold,
  selectAll,
  findNext,
  findPrevious,
  find: openSearchPanel,
  findAndReplace: openSearchPanel,
  wikiLink: toggleWikiLink,
  replaceRange,
  pasteCode,
  footnote,
  createTable: (view) => insertAtSelection(view, table),
  setCalloutType,
  ...tableCommands,
  callout: toggleLinePrefix(/^(\s*)(> \[!\w+\] ?)/, "> [!note] "),
  insertMath: wrapBlock("$$\n", "\n$$"),
  foldAll,
  unfoldAll,
  useSelectionForFind: (view) => useSelectionForFind(view) || selectSelectionMatches(view),
  jumpToSelection: (view) => {
    view.dispatch({ effects: [], scrollIntoView: true });
    return true;
  },
  insertFrontMatter,
};

function toggleWikiLink(view) {
  const range = view.state.selection.main;
  const text = view.state.sliceDoc(range.from, range.to);
  const insert = `[[${text}]]`;
  view.dispatch({
    changes: { from: range.from, to: range.to, insert },
    selection: EditorSelection.cursor(range.from + 2 + text.length),
    userEvent: "input.format",
  });
  return true;
}

// Runs the named command; false when the name is unknown or the command did
// nothing. Commands that change text run only while the note is editable.
// `options.autoSortTodos` moves a todo checked by toggleTodo below the open ones.
export function runCommand(view, name, args, editable, options = {}) {
  if (!commandNames.includes(name)) return false;
  const command = commands[name];
  if (!command) return false;
  if (!editable && !readOnlyCommands.has(name)) return false;
  const done = command(view, args ?? undefined) !== false;
  if (done && name === "toggleTodo" && options.autoSortTodos) moveCheckedToBottom(view);
  return done;
}

const readOnlyCommands = new Set([
  "toggleFold", "findNext", "findPrevious", "find", "findAndReplace", "openLink", "copyTable", "foldAll",
  "unfoldAll", "useSelectionForFind", "jumpToSelection", "selectAll",
]);
