// The note editor page. The host drives it through window.__quendrel.receive
// (one message object per call) and hears from it through the script message
// handler "bridge", whose replies answer `changes` and `recoveryText`.
import { Compartment, EditorSelection, EditorState, StateEffect } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  ViewPlugin,
  WidgetType,
  drawSelection,
  highlightActiveLine,
  highlightSpecialChars,
  keymap,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import {
  HighlightStyle,
  codeFolding,
  ensureSyntaxTree,
  foldEffect,
  foldService,
  foldedRanges,
  syntaxHighlighting,
  syntaxTree,
  unfoldEffect,
} from "@codemirror/language";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { search, searchKeymap } from "@codemirror/search";
import { autocompletion } from "@codemirror/autocomplete";
import { tags } from "@lezer/highlight";
import { EditBridge, bridgeVersion, fromHost } from "./bridge.js";
import { commandNames, runCommand } from "./commands.js";
import { noteDialect, outlineHeadings, dialectTags } from "./dialect.js";
import { applyTheme, applyTypography } from "./look.js";
import { completionSource, resolveCompletions, typingKind } from "./completion.js";
import { attachmentAt, attachmentReferences as attachmentReferencesOf, calloutAt, linkAt, tableCellAt, tableText } from "./blocks.js";
import {
  dropPendingInserts,
  fragmentType,
  mapPendingInserts,
  pasteFromNote,
  takePendingInsert,
  uploadFiles,
} from "./attachments.js";

const handler = window.webkit?.messageHandlers?.bridge;

function post(message) {
  if (!handler) return Promise.reject(new Error("no bridge"));
  return Promise.resolve(handler.postMessage(message));
}

function postQuietly(message) {
  post(message).catch(() => {});
}

// ---- Look and settings --------------------------------------------------------

const settings = {
  hideMarkdown: true,
  autoSortTodos: false,
  showHeadingLevels: true,
  autocomplete: true,
  typewriterMode: false,
  appearance: "light",
  reduceMotion: false,
  linkPreviews: false,
};
let tagIcons = {};
const linkPreviews = new Map();

function applySettings(message) {
  if (message.linkPreviews === false) {
    // Cards come back from a fresh fetch when previews are switched on again.
    linkPreviews.clear();
    previewRequests.clear();
  }
  const root = document.documentElement;
  for (const key of Object.keys(settings)) {
    if (message[key] !== undefined && message[key] !== null) settings[key] = message[key];
  }
  if (message.typography) applyTypography(root, message.typography);
  if (message.theme) applyTheme(root, message.theme);
  root.style.colorScheme = settings.appearance === "dark" ? "dark" : "light";
  const classes = document.body.classList;
  classes.toggle("qd-dark", settings.appearance === "dark");
  classes.toggle("qd-hide-markdown", !!settings.hideMarkdown);
  classes.toggle("qd-heading-levels", !!settings.showHeadingLevels);
  classes.toggle("qd-typewriter", !!settings.typewriterMode);
  classes.toggle("qd-reduce-motion", !!settings.reduceMotion);
  classes.toggle("qd-link-previews", !!settings.linkPreviews);
  view.dispatch({ effects: decorationsChanged.of(null) });
}

// ---- Decorations: search terms, tag icons, link previews -----------------------

const decorationsChanged = StateEffect.define();
let searchTerms = { noteId: "", terms: [] };

function buildDecorations(view) {
  const ranges = [];
  const doc = view.state.doc;
  const terms = searchTerms.noteId === bridge.noteId ? searchTerms.terms.filter((t) => t) : [];
  // Headings are headings to assistive technology too, so a screen reader
  // can move through the note's outline.
  for (const heading of headingsOf(view.state)) {
    const level = String(heading.level);
    ranges.push(
      Decoration.line({ attributes: { "data-heading": level, role: "heading", "aria-level": level } }).range(heading.from),
    );
  }
  for (const { from, to } of view.visibleRanges) {
    const text = doc.sliceString(from, to).toLowerCase();
    for (const term of terms) {
      const needle = term.toLowerCase();
      for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length)) {
        ranges.push(searchMark.range(from + at, from + at + needle.length));
      }
    }
    syntaxTree(view.state).iterate({
      from,
      to,
      enter(node) {
        if (hideableMarks.has(node.name) && node.to > node.from) {
          const spaceAfter = node.name === "HeaderMark" && doc.sliceString(node.to, node.to + 1) === " ";
          ranges.push(hideableMark.range(node.from, spaceAfter ? node.to + 1 : node.to));
        } else if (node.name === "Tag") {
          const name = doc.sliceString(node.from + 1, node.to).replace(/#$/, "");
          const icon = tagIcons[name] ?? tagIcons[name.toLowerCase()];
          if (icon) ranges.push(Decoration.widget({ widget: new TagIconWidget(icon), side: -1 }).range(node.from));
        } else if (node.name === "URL" && settings.linkPreviews) {
          const url = doc.sliceString(node.from, node.to);
          const preview = linkPreviews.get(url);
          if (preview) ranges.push(Decoration.widget({ widget: new LinkCardWidget(preview), side: 1 }).range(node.to));
          else requestPreview(url);
        }
      },
    });
  }
  return Decoration.set(ranges, true);
}

const searchMark = Decoration.mark({ class: "qd-search-match" });
// Inline marks that hidden Markdown hides away from the caret's line; list
// markers, quote bars and table pipes keep showing the structure.
const hideableMarks = new Set([
  "EmphasisMark",
  "CodeMark",
  "LinkMark",
  "StrikethroughMark",
  "HighlightMark",
  "UnderlineMark",
  "WikiLinkMark",
  "HeaderMark",
]);
const hideableMark = Decoration.mark({ class: "qd-hideable" });

class TagIconWidget extends WidgetType {
  constructor(icon) {
    super();
    this.icon = icon;
  }
  eq(other) {
    return other.icon === this.icon;
  }
  toDOM() {
    const image = document.createElement("img");
    image.className = "qd-tag-icon";
    image.alt = "";
    if (/^[a-z0-9]+(\.[a-z0-9]+)*$/.test(this.icon)) image.src = `quendrel-asset://tagcon/v2/${this.icon}.png`;
    return image;
  }
}

class LinkCardWidget extends WidgetType {
  constructor(preview) {
    super();
    this.preview = preview;
  }
  eq(other) {
    return other.preview === this.preview;
  }
  toDOM() {
    const card = document.createElement("span");
    card.className = "qd-link-card";
    const title = document.createElement("span");
    title.className = "qd-link-card-title";
    title.textContent = this.preview.title ?? this.preview.url;
    card.appendChild(title);
    if (this.preview.summary) {
      const summary = document.createElement("span");
      summary.className = "qd-link-card-summary";
      summary.textContent = this.preview.summary;
      card.appendChild(summary);
    }
    return card;
  }
}

const previewRequests = new Map();
let previewCounter = 0;

function requestPreview(url) {
  if (!/^https?:\/\//i.test(url) || previewRequests.has(url) || bridge.noteId === "") return;
  const requestId = `preview-${++previewCounter}`;
  previewRequests.set(url, requestId);
  postQuietly({ type: "requestLinkPreview", noteId: bridge.noteId, requestId, url, mode: "cache" });
}

const decorations = ViewPlugin.fromClass(
  class {
    constructor(view) {
      this.decorations = buildDecorations(view);
    }
    update(update) {
      if (
        update.docChanged ||
        update.viewportChanged ||
        update.transactions.some((tr) => tr.effects.some((e) => e.is(decorationsChanged))) ||
        syntaxTree(update.startState) !== syntaxTree(update.state)
      ) {
        this.decorations = buildDecorations(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

// ---- Outline: headings, folds, the heading at the caret -------------------------

const headingCache = new WeakMap();
// Parses to the end when that is quick, so heading indexes count every heading.
function headingsOf(state) {
  const tree = ensureSyntaxTree(state, state.doc.length, 50) ?? syntaxTree(state);
  let headings = headingCache.get(tree);
  if (!headings) {
    headings = outlineHeadings(tree, state.doc);
    headingCache.set(tree, headings);
  }
  return headings;
}

// A heading folds from its line's end to the line before the next heading of
// the same or a higher level.
const headingFolds = foldService.of((state, lineStart) => {
  const headings = headingsOf(state);
  const index = headings.findIndex((h) => h.from === lineStart);
  if (index < 0) return null;
  const heading = headings[index];
  const next = headings.slice(index + 1).find((h) => h.level <= heading.level);
  const end = next ? next.from - 1 : state.doc.length;
  const from = state.doc.lineAt(lineStart).to;
  return end > from ? { from, to: end } : null;
});

// FNV-1a over the UTF-16 units of a line: the fold entry's check that the line
// still holds the heading that was folded.
function lineHash(text) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

function foldEntries(state) {
  const entries = [];
  foldedRanges(state).between(0, state.doc.length, (from) => {
    const line = state.doc.lineAt(from);
    entries.push({ line: line.number, hash: lineHash(line.text) });
  });
  return entries.slice(0, 10000);
}

function restoreFolds(view, entries) {
  if (!Array.isArray(entries) || entries.length === 0) return;
  const state = view.state;
  ensureSyntaxTree(state, state.doc.length, 200);
  const effects = [];
  for (const entry of entries) {
    if (!Number.isInteger(entry?.line) || entry.line < 1 || entry.line > state.doc.lines) continue;
    const line = state.doc.line(entry.line);
    if (lineHash(line.text) !== entry.hash) continue;
    for (const service of state.facet(foldService)) {
      const range = service(state, line.from, line.to);
      if (range) {
        effects.push(foldEffect.of(range));
        break;
      }
    }
  }
  if (effects.length) view.dispatch({ effects, annotations: fromHost.of(true) });
}

// ---- What the page reports --------------------------------------------------------

const reported = { selection: "", heading: "", format: "", completion: "" };

function currentHeadingIndex(state) {
  const line = state.doc.lineAt(state.selection.main.head).number;
  let index;
  headingsOf(state).forEach((heading, i) => {
    if (heading.line <= line) index = i;
  });
  return index;
}

function formatStateOf(state) {
  const head = state.selection.main.head;
  const active = new Set();
  let headingLevel;
  let inCode = false;
  const names = {
    StrongEmphasis: "bold",
    Emphasis: "italic",
    Strikethrough: "strike",
    Highlight: "highlight",
    Underline: "underline",
    InlineCode: "inlineCode",
    FencedCode: "codeBlock",
    CodeBlock: "codeBlock",
    BulletList: "bulletList",
    OrderedList: "orderedList",
    Blockquote: "quote",
    Link: "link",
    WikiLink: "wikiLink",
    Table: "createTable",
    MathBlock: "insertMath",
  };
  for (let node = syntaxTree(state).resolveInner(head, -1); node; node = node.parent) {
    if (names[node.name]) active.add(names[node.name]);
    const level = /^ATXHeading(\d)$/.exec(node.name);
    if (level) {
      headingLevel = Number(level[1]);
      active.add("heading");
    }
    if (node.name === "FencedCode" || node.name === "CodeBlock" || node.name === "InlineCode") inCode = true;
  }
  const lineText = state.doc.lineAt(head).text;
  const inTodo = /^\s*[-*+] \[[ xX]\]( |$)/.test(lineText);
  if (inTodo) active.add("todo");
  if (/^\s*> \[!\w+\]/.test(lineText)) active.add("callout");
  const canIndent = /^\s*([-*+]|\d{1,9}[.)]) /.test(lineText);
  const message = { active: [...active], inTodo, inCode, canIndent };
  if (headingLevel !== undefined) message.headingLevel = headingLevel;
  return message;
}

function report(view) {
  const noteId = bridge.noteId;
  if (noteId === "") return;
  const state = view.state;
  const { anchor, head } = state.selection.main;
  const selection = `${noteId}:${anchor}:${head}`;
  if (selection !== reported.selection) {
    reported.selection = selection;
    postQuietly({ type: "selectionChanged", noteId, anchor, head });
  }
  const index = currentHeadingIndex(state);
  const heading = `${noteId}:${index}`;
  if (heading !== reported.heading) {
    reported.heading = heading;
    const message = { type: "currentHeading", noteId };
    if (index !== undefined) message.index = index;
    postQuietly(message);
  }
  const format = formatStateOf(state);
  const formatKey = noteId + JSON.stringify(format);
  if (formatKey !== reported.format) {
    reported.format = formatKey;
    postQuietly({ type: "formatState", noteId, ...format });
  }
  const kind = settings.autocomplete ? typingKind(state) : undefined;
  const completion = `${noteId}:${kind}`;
  if (completion !== reported.completion) {
    reported.completion = completion;
    const message = { type: "completionState", noteId };
    if (kind) message.kind = kind;
    postQuietly(message);
  }
}

let reportScheduled = false;
function scheduleReport(view) {
  if (reportScheduled) return;
  reportScheduled = true;
  queueMicrotask(() => {
    reportScheduled = false;
    report(view);
    if (settings.typewriterMode && view.hasFocus) {
      view.dispatch({ effects: EditorView.scrollIntoView(view.state.selection.main.head, { y: "center" }) });
    }
  });
}

const reporter = EditorView.updateListener.of((update) => {
  for (const tr of update.transactions) {
    if (tr.docChanged) {
      mapPendingInserts(tr.changes);
      for (const [menuId, pos] of menuPositions) menuPositions.set(menuId, tr.changes.mapPos(pos, -1));
    }
    if (tr.docChanged && !tr.annotation(fromHost)) bridge.localChange(tr.changes);
    if (!tr.annotation(fromHost) && tr.effects.some((e) => e.is(foldEffect) || e.is(unfoldEffect))) {
      postQuietly({ type: "foldState", noteId: bridge.noteId, folds: foldEntries(update.state) });
    }
  }
  if (update.docChanged || update.selectionSet || syntaxTree(update.startState) !== syntaxTree(update.state)) {
    scheduleReport(update.view);
  }
});

let scrollTimer = null;
function scrolled() {
  clearTimeout(scrollTimer);
  scrollTimer = setTimeout(() => {
    if (bridge.noteId !== "") {
      postQuietly({ type: "scrollChanged", noteId: bridge.noteId, scrollTop: Math.max(0, view.scrollDOM.scrollTop) });
    }
  }, 100);
}

// ---- Links, headings and the clipboard ------------------------------------------

function openTargetAt(state, pos) {
  for (let node = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    const text = state.sliceDoc(node.from, node.to);
    if (node.name === "WikiLink") {
      const inner = text.slice(2, -2).split("|")[0];
      const hash = inner.indexOf("#");
      const request = { kind: "wiki", target: hash >= 0 ? inner.slice(0, hash) : inner };
      if (hash >= 0) request.heading = inner.slice(hash + 1);
      return request;
    }
    if (node.name === "Tag") return { kind: "tag", target: text.slice(1).replace(/#$/, "") };
    if (node.name === "URL") return { kind: /^quendrel:/i.test(text) ? "bearURL" : "url", target: text };
    if (node.name === "Link" || node.name === "Image") {
      const url = node.node.getChild("URL");
      if (!url) return null;
      const target = state.sliceDoc(url.from, url.to);
      if (/^[a-z][a-z0-9+.-]*:/i.test(target)) return { kind: /^quendrel:/i.test(target) ? "bearURL" : "url", target };
      return { kind: "attachment", target: decodeURIComponentSafe(target) };
    }
  }
  return null;
}

function decodeURIComponentSafe(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function openLinkAtCaret(view, newWindow) {
  const link = openTargetAt(view.state, view.state.selection.main.head);
  if (!link || bridge.noteId === "") return false;
  postQuietly({ type: "openLink", noteId: bridge.noteId, ...link, newWindow });
  return true;
}

let menuCounter = 0;
// Where each menu the host was asked for was opened; its commands act there.
const menuPositions = new Map();

function quickLookAtCaret(view) {
  const attachment = attachmentAt(view.state, view.state.selection.main.head);
  if (!attachment || bridge.noteId === "") return false;
  postQuietly({ type: "quickLook", noteId: bridge.noteId, filename: attachment.filename });
  return true;
}
function caretRect(view, pos) {
  const coords = view.coordsAtPos(pos) ?? { left: 0, top: 0, right: 0, bottom: 0 };
  return { x: coords.left, y: coords.top, width: Math.max(0, coords.right - coords.left), height: coords.bottom - coords.top };
}

const pointerHandlers = EditorView.domEventHandlers({
  mousedown(event, view) {
    if (!(event.metaKey || event.ctrlKey) || event.button !== 0) return false;
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (pos === null) return false;
    const link = openTargetAt(view.state, pos);
    if (!link || bridge.noteId === "") return false;
    postQuietly({ type: "openLink", noteId: bridge.noteId, ...link, newWindow: event.shiftKey });
    event.preventDefault();
    return true;
  },
  dblclick(event, view) {
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    const attachment = pos === null ? null : attachmentAt(view.state, pos);
    if (!attachment || bridge.noteId === "") return false;
    postQuietly({ type: "attachmentTap", noteId: bridge.noteId, ...attachment });
    event.preventDefault();
    return true;
  },
  contextmenu(event, view) {
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (pos === null || bridge.noteId === "") return false;
    const message = blockMenuAt(view, pos);
    if (!message) return false;
    postQuietly(message);
    event.preventDefault();
    return true;
  },
  copy(event, view) {
    return copySelection(event, view, false);
  },
  cut(event, view) {
    return copySelection(event, view, true);
  },
  paste(event, view) {
    return paste(event, view);
  },
  drop(event, view) {
    const files = event.dataTransfer ? [...event.dataTransfer.files] : [];
    if (!files.length || !bridge.canEdit) return false;
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY }) ?? view.state.selection.main.head;
    uploadFiles(files, pos, bridge.noteId, postQuietly).catch((error) => reportError(error));
    event.preventDefault();
    return true;
  },
  scroll() {
    scrolled();
    return false;
  },
});

// The menu request for the block at `pos`: a heading, a table cell, a callout,
// an attachment or a link (which opens the link editor).
function blockMenuAt(view, pos) {
  const state = view.state;
  const noteId = bridge.noteId;
  const line = state.doc.lineAt(pos);
  const menuId = `menu-${++menuCounter}`;
  menuPositions.set(menuId, pos);
  const heading = headingsOf(state).find((h) => h.line === line.number);
  if (heading) {
    let folded = false;
    foldedRanges(state).between(line.to, line.to, (from) => {
      if (from === line.to) folded = true;
    });
    return { type: "headingMenu", noteId, menuId, line: heading.line, level: heading.level, folded, rect: caretRect(view, line.from) };
  }
  const cell = tableCellAt(state, pos);
  if (cell) {
    const message = { type: "tableMenu", noteId, menuId, row: cell.row, column: cell.column, rows: cell.rows, columns: cell.columns };
    if (cell.alignment) message.alignment = cell.alignment;
    message.rect = caretRect(view, pos);
    return message;
  }
  const callout = calloutAt(state, pos);
  if (callout) return { type: "calloutMenu", noteId, menuId, calloutType: callout.calloutType, rect: caretRect(view, callout.line.from) };
  const attachment = attachmentAt(state, pos);
  if (attachment) return { type: "attachmentMenu", noteId, ...attachment };
  const link = linkAt(state, pos);
  if (link && bridge.canEdit) return editLinkRequest(view, link, true);
  return null;
}

let linkRequests = 0;
function editLinkRequest(view, link, editing) {
  return {
    type: "editLinkRequest",
    noteId: bridge.noteId,
    requestId: `link-${++linkRequests}`,
    from: link.from,
    to: link.to,
    title: link.title,
    url: link.url,
    editing,
    caretRect: caretRect(view, link.from),
  };
}

// The link command: edit the link at the caret, or make one from the selection.
function requestLinkEditor(view) {
  if (!bridge.canEdit || bridge.noteId === "") return;
  const range = view.state.selection.main;
  const link = linkAt(view.state, range.head);
  if (link) {
    postQuietly(editLinkRequest(view, link, true));
  } else {
    const title = view.state.sliceDoc(range.from, range.to);
    postQuietly(editLinkRequest(view, { from: range.from, to: range.to, title, url: "" }, false));
  }
}

// Copies the selection with the note it came from, so that pasting it into
// another note brings its attachments along. A cut also tells the host to
// keep the cut text's attachment files.
function copySelection(event, view, cut) {
  const range = view.state.selection.main;
  if (range.empty || !event.clipboardData) return false;
  const text = view.state.sliceDoc(range.from, range.to);
  event.clipboardData.setData("text/plain", text);
  event.clipboardData.setData(fragmentType, JSON.stringify({ sourceNoteId: bridge.noteId, text }));
  if (cut && bridge.canEdit) {
    const names = [...new Set(attachmentReferencesIn(text))];
    if (names.length) postQuietly({ type: "cutAttachments", noteId: bridge.noteId, filenames: names });
    view.dispatch({ changes: { from: range.from, to: range.to }, userEvent: "delete.cut" });
  }
  event.preventDefault();
  return true;
}

function attachmentReferencesIn(text) {
  return attachmentReferencesOf(text).map((item) => item.filename);
}

function paste(event, view) {
  const data = event.clipboardData;
  if (!data || !bridge.canEdit) return false;
  const pos = view.state.selection.main.from;
  const files = [...data.files];
  if (files.length) {
    uploadFiles(files, pos, bridge.noteId, postQuietly).catch((error) => reportError(error));
    event.preventDefault();
    return true;
  }
  let fragment = null;
  try {
    fragment = JSON.parse(data.getData(fragmentType) || "null");
  } catch {
    fragment = null;
  }
  if (fragment && typeof fragment.text === "string" && pasteFromNote(fragment, pos, bridge.noteId, postQuietly)) {
    const range = view.state.selection.main;
    if (!range.empty) view.dispatch({ changes: { from: range.from, to: range.to }, userEvent: "delete" });
    event.preventDefault();
    return true;
  }
  return false;
}

function reportError(error) {
  const message = { type: "error", message: String((error && error.message) || error) };
  if (error && error.stack) message.stack = String(error.stack);
  postQuietly(message);
}

// ---- The view ----------------------------------------------------------------------

const editable = new Compartment();
const highlightStyle = HighlightStyle.define([
  { tag: tags.heading1, class: "qd-h1" },
  { tag: tags.heading2, class: "qd-h2" },
  { tag: tags.heading3, class: "qd-h3" },
  { tag: [tags.heading4, tags.heading5, tags.heading6], class: "qd-h4" },
  { tag: tags.strong, class: "qd-strong" },
  { tag: tags.emphasis, class: "qd-em" },
  { tag: tags.strikethrough, class: "qd-strike" },
  { tag: tags.monospace, class: "qd-code" },
  { tag: tags.link, class: "qd-link" },
  { tag: tags.url, class: "qd-url" },
  { tag: tags.quote, class: "qd-quote" },
  { tag: tags.processingInstruction, class: "qd-mark" },
  { tag: tags.contentSeparator, class: "qd-rule" },
  { tag: dialectTags.tag, class: "qd-tag" },
  { tag: dialectTags.wikiLink, class: "qd-wiki-link" },
  { tag: dialectTags.highlight, class: "qd-highlight" },
  { tag: dialectTags.underline, class: "qd-underline" },
  { tag: dialectTags.meta, class: "qd-meta" },
]);

function editableExtensions(on) {
  return [EditorView.editable.of(on), EditorState.readOnly.of(!on)];
}

const bridge = new EditBridge(post, {
  view: () => view,
  setEditable: (on) => view.dispatch({ effects: editable.reconfigure(editableExtensions(on)) }),
  loaded: (message) => {
    dropPendingInserts();
    menuPositions.clear();
    restoreFolds(view, message.foldState);
    if (Number.isFinite(message.scrollTop)) view.scrollDOM.scrollTop = message.scrollTop;
    reported.selection = reported.heading = reported.format = reported.completion = "";
    scheduleReport(view);
    view.dispatch({ effects: decorationsChanged.of(null) });
  },
});

const view = new EditorView({
  parent: document.getElementById("editor"),
  state: EditorState.create({
    doc: "",
    extensions: [
      EditorState.lineSeparator.of("\n"),
      editable.of(editableExtensions(false)),
      history(),
      drawSelection(),
      highlightActiveLine(),
      highlightSpecialChars(),
      EditorView.lineWrapping,
      markdown({ base: markdownLanguage, extensions: noteDialect, addKeymap: true }),
      syntaxHighlighting(highlightStyle),
      codeFolding(),
      headingFolds,
      search({ top: true }),
      autocompletion({ override: [completionSource(() => bridge.noteId, () => settings.autocomplete, post)] }),
      keymap.of([
        { key: "Mod-y", run: quickLookAtCaret },
        ...searchKeymap,
        ...historyKeymap,
        indentWithTab,
        ...defaultKeymap,
      ]),
      decorations,
      reporter,
      pointerHandlers,
    ],
  }),
});

// Commands that need the host's side of the page.
const hostCommands = {
  openLink: () => openLinkAtCaret(view, false),
  link: () => requestLinkEditor(view),
  copyTable: () => {
    const table = tableText(view.state, view.state.selection.main.head);
    if (table) postQuietly({ type: "copyText", text: table.text, html: table.html });
  },
  // Text the host made for a pending insertion goes where the files were put.
  insertText: (args) => {
    if (!bridge.canEdit) return;
    const text = typeof args.text === "string" ? args.text : "";
    if (typeof args.insertId === "string") {
      const pos = takePendingInsert(args.insertId);
      if (pos === undefined || pos > view.state.doc.length) return;
      if (text) view.dispatch({ changes: { from: pos, insert: text }, userEvent: "input.paste" });
      return;
    }
    view.dispatch(view.state.replaceSelection(text), { userEvent: "input", scrollIntoView: true });
  },
};

// ---- Host messages ------------------------------------------------------------------

// Messages about the document run one after another, in the order the host
// sent them, each after the one before has finished (a load may wait for a
// change in flight or for recovery).
let documentQueue = Promise.resolve();
function inOrder(work) {
  const run = documentQueue.then(work);
  documentQueue = run.catch(() => {});
  return run;
}

const receivers = {
  loadNote: (m) => inOrder(() => bridge.loadNote(m)),
  applyExternalChange: (m) => inOrder(() => bridge.applyExternalChange(m)),
  setRevision: (m) => inOrder(() => bridge.setRevision(m)),
  requestChecksum: (m) => inOrder(() => bridge.checksum(m)),
  searchHighlight: (m) => {
    searchTerms = { noteId: m.noteId, terms: Array.isArray(m.terms) ? m.terms.map(String) : [] };
    view.dispatch({ effects: decorationsChanged.of(null) });
  },
  applyCommand: (m) => {
    if (!commandNames.includes(m.name)) throw new Error(`unknown editor command ${m.name}`);
    // A command from a block's menu acts on that block.
    const at = m.args && menuPositions.get(m.args.menuId);
    if (at !== undefined && at <= view.state.doc.length) view.dispatch({ selection: EditorSelection.cursor(at) });
    return hostCommands[m.name] ? hostCommands[m.name](m.args ?? {}) : runCommand(view, m.name, m.args, bridge.canEdit, { autoSortTodos: settings.autoSortTodos });
  },
  scrollToHeading: (m) => {
    if (m.noteId !== bridge.noteId) return;
    const heading = headingsOf(view.state)[m.index];
    if (!heading) return;
    view.dispatch({
      selection: EditorSelection.cursor(heading.from),
      effects: EditorView.scrollIntoView(heading.from, { y: "start" }),
    });
  },
  completionResults: (m) => resolveCompletions(m.requestId, m.items),
  tagIcons: (m) => {
    tagIcons = m.icons && typeof m.icons === "object" ? m.icons : {};
    view.dispatch({ effects: decorationsChanged.of(null) });
  },
  linkPreview: (m) => {
    linkPreviews.set(m.url, { url: m.url, title: m.title, summary: m.summary, image: m.image });
    view.dispatch({ effects: decorationsChanged.of(null) });
  },
  setSettings: (m) => applySettings(m),
  selectRange: (m) => {
    if (m.noteId !== bridge.noteId) return;
    const length = view.state.doc.length;
    const clamp = (n) => Math.max(0, Math.min(length, n));
    view.dispatch({ selection: EditorSelection.single(clamp(m.anchor), clamp(m.head)), scrollIntoView: true });
  },
  freezeForClose: (m) => bridge.freezeForClose(m),
  unfreeze: (m) => bridge.unfreeze(m),
  focus: () => view.focus(),
};

async function receive(message) {
  const receiver = message && receivers[message.type];
  if (!receiver) throw new Error(`unknown host message ${message && message.type}`);
  await receiver(message);
  return true;
}

window.__quendrel = Object.freeze({ receive });

window.addEventListener("error", (event) => {
  const message = { type: "error", message: String(event.message || "script error") };
  if (event.error && event.error.stack) message.stack = String(event.error.stack);
  postQuietly(message);
});
window.addEventListener("unhandledrejection", (event) => {
  const reason = event.reason;
  const message = { type: "error", message: String((reason && reason.message) || reason || "unhandled rejection") };
  if (reason && reason.stack) message.stack = String(reason.stack);
  postQuietly(message);
});

applySettings({});
postQuietly({ type: "ready", version: bridgeVersion });
