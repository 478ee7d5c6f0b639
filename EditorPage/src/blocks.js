// What lies at a position of the note: a table cell, a callout, a link or an
// attachment link, in the shapes the host's menus and panels take.
import { syntaxTree } from "@codemirror/language";

const calloutTypes = ["note", "tip", "important", "warning", "caution"];
const isExternal = (target) => /^[a-z][a-z0-9+.-]*:/i.test(target);

function ancestor(state, pos, names) {
  for (let node = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (names.includes(node.name)) return node;
  }
  for (let node = syntaxTree(state).resolveInner(pos, -1); node; node = node.parent) {
    if (names.includes(node.name)) return node;
  }
  return null;
}

// Cells of one table line, split at pipes that are not escaped.
function cellStarts(text) {
  const pipes = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "\\") i++;
    else if (text[i] === "|") pipes.push(i);
  }
  return pipes;
}

function cellCount(text) {
  const trimmed = text.trim();
  let cells = cellStarts(trimmed).length + 1;
  if (trimmed.startsWith("|")) cells--;
  if (trimmed.endsWith("|") && trimmed.length > 1) cells--;
  return Math.max(cells, 1);
}

// The cell at `pos`: row 0 is the header; the delimiter line is no row.
export function tableCellAt(state, pos) {
  const table = ancestor(state, pos, ["Table"]);
  if (!table) return null;
  const first = state.doc.lineAt(table.from).number;
  const last = state.doc.lineAt(table.to).number;
  const line = state.doc.lineAt(pos);
  const delimiter = state.doc.line(Math.min(first + 1, last)).text;
  const rows = last - first;
  let row = line.number - first;
  if (line.number === first + 1) return null;
  if (line.number > first + 1) row--;
  const columns = cellCount(state.doc.line(first).text);
  const before = line.text.slice(0, pos - line.from);
  let column = cellStarts(before).length - (line.text.trim().startsWith("|") ? 1 : 0);
  column = Math.max(0, Math.min(columns - 1, column));
  const spec = delimiter.trim().replace(/^\||\|$/g, "").split("|")[column]?.trim() ?? "";
  let alignment;
  if (spec.startsWith(":") && spec.endsWith(":") && spec.length > 1) alignment = "center";
  else if (spec.endsWith(":")) alignment = "right";
  else if (spec.startsWith(":")) alignment = "left";
  return { row, column, rows, columns, alignment, from: table.from, to: table.to };
}

export function calloutAt(state, pos) {
  const line = state.doc.lineAt(pos);
  const match = /^\s*>\s*\[!(\w+)\]/.exec(line.text);
  if (!match) return null;
  const calloutType = match[1].toLowerCase();
  return calloutTypes.includes(calloutType) ? { calloutType, line } : null;
}

// A Markdown link at `pos`: its range, title and destination.
export function linkAt(state, pos) {
  const link = ancestor(state, pos, ["Link", "Image"]);
  if (!link) return null;
  const marks = [];
  for (let child = link.firstChild; child; child = child.nextSibling) {
    if (child.name === "LinkMark") marks.push(child);
  }
  const url = link.getChild("URL");
  const title = marks.length >= 2 ? state.sliceDoc(marks[0].to, marks[1].from) : "";
  return {
    node: link.name,
    from: link.from,
    to: link.to,
    title,
    url: url ? state.sliceDoc(url.from, url.to) : "",
  };
}

// An attachment link at `pos` (a link whose destination is a file of the note).
export function attachmentAt(state, pos) {
  const link = linkAt(state, pos);
  if (!link || !link.url || isExternal(link.url)) return null;
  let filename = link.url;
  try {
    filename = decodeURIComponent(link.url);
  } catch {
    // A name with a stray "%" is taken as written.
  }
  return filename ? { filename, from: link.from, to: link.to, source: link.node === "Image" ? "image" : "link" } : null;
}

// Attachment references inside a stretch of text, with ranges relative to it.
export function attachmentReferences(text) {
  const items = [];
  for (const match of text.matchAll(/!?\[[^\]\n]*\]\(([^)\s]+)\)/g)) {
    if (isExternal(match[1])) continue;
    let filename = match[1];
    try {
      filename = decodeURIComponent(filename);
    } catch {
      // Taken as written.
    }
    if (filename) items.push({ from: match.index, to: match.index + match[0].length, filename });
  }
  return items;
}

function escapeHTML(text) {
  return text.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);
}

// The table around `pos` as Markdown and as HTML.
export function tableText(state, pos) {
  const cell = tableCellAt(state, pos) ?? (ancestor(state, pos, ["Table"]) && { from: 0, to: 0 });
  const table = ancestor(state, pos, ["Table"]);
  if (!cell || !table) return null;
  const text = state.sliceDoc(table.from, table.to);
  const lines = text.split("\n").filter((_, index) => index !== 1);
  const cells = (line) =>
    line
      .trim()
      .replace(/^\||\|$/g, "")
      .split(/(?<!\\)\|/)
      .map((c) => escapeHTML(c.trim()));
  const [header, ...body] = lines.map(cells);
  const html =
    "<table><thead><tr>" +
    header.map((c) => `<th>${c}</th>`).join("") +
    "</tr></thead><tbody>" +
    body.map((row) => "<tr>" + row.map((c) => `<td>${c}</td>`).join("") + "</tr>").join("") +
    "</tbody></table>";
  return { text, html };
}
