// The export page: turns one render request into HTML with the same grammar
// the editor edits with. `window.quendrelExport.render(request)` answers
// {html, headings}; headings are the note's outline (the headings the editor
// lists), anchored "h-1", "h-2", ... in order.
//
// Note text never becomes markup: raw HTML in a note is shown as text, and
// only links with a web or mail scheme, or sources the request names, get an
// address.
import { headingLevels, noteParser, outlineHeadings } from "./dialect.js";
import { applyTheme, applyTypography } from "./look.js";

const escapes = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
const escape = (text) => text.replace(/[&<>"']/g, (c) => escapes[c]);
const attribute = (name, value) => ` ${name}="${escape(String(value))}"`;

const hasScheme = (target) => /^[a-z][a-z0-9+.-]*:/i.test(target);
const isWebOrMail = (target) => /^(?:https?|mailto):/i.test(target);

// Marks that never show in the output.
const hiddenMarks = new Set([
  "EmphasisMark",
  "CodeMark",
  "CodeInfo",
  "LinkMark",
  "LinkTitle",
  "LinkLabel",
  "HeaderMark",
  "QuoteMark",
  "ListMark",
  "StrikethroughMark",
  "HighlightMark",
  "UnderlineMark",
  "SubscriptMark",
  "SuperscriptMark",
  "WikiLinkMark",
  "TagMark",
  "TaskMarker",
  "Comment",
  "ProcessingInstruction",
]);

const wrappers = {
  Emphasis: "em",
  StrongEmphasis: "strong",
  Strikethrough: "del",
  Highlight: "mark",
  Underline: "u",
  Subscript: "sub",
  Superscript: "sup",
};

// "[[target]]", "[[target/heading]]", "[[target|label]]": the text a reader sees.
export function wikiLinkDisplay(inner) {
  const collapse = (text) => text.replace(/\s+/gu, " ").trim();
  let target = inner;
  let alias = null;
  const bar = inner.indexOf("|");
  if (bar >= 0) {
    alias = collapse(inner.slice(bar + 1));
    target = inner.slice(0, bar > 0 && inner[bar - 1] === "\\" ? bar - 1 : bar);
  }
  let name = "";
  let heading = null;
  for (let i = 0; i < target.length; i++) {
    if (target[i] === "\\" && target[i + 1] === "/") {
      if (heading === null) name += "/";
      else heading += "/";
      i++;
    } else if (target[i] === "/" && heading === null) {
      heading = "";
    } else if (heading === null) {
      name += target[i];
    } else {
      heading += target[i];
    }
  }
  name = collapse(name);
  heading = heading === null ? "" : collapse(heading);
  if (alias) return alias;
  if (!heading) return name;
  return name ? `${name}/${heading}` : heading;
}

class Renderer {
  constructor(request) {
    this.text = request.text;
    this.sources = request.attachmentSources || {};
    this.sizes = request.attachmentSizes || {};
    this.wikiLinks = request.wikiLinks || [];
    this.wikiIndex = 0;
    this.headings = [];
    this.tree = noteParser.parse(this.text);
    const doc = {
      sliceString: (from, to) => this.text.slice(from, to),
      lineAt: (pos) => ({ number: 0, from: pos }),
    };
    this.outline = new Set(outlineHeadings(this.tree, doc).map((heading) => heading.from));
  }

  slice(from, to) {
    return this.text.slice(from, to);
  }

  // The attachment a link's destination names, as written or percent-decoded.
  source(target) {
    if (Object.hasOwn(this.sources, target)) return { name: target, source: this.sources[target] };
    try {
      const decoded = decodeURIComponent(target);
      if (Object.hasOwn(this.sources, decoded)) return { name: decoded, source: this.sources[decoded] };
    } catch {
      // Not percent-encoded: the name as written is all there is.
    }
    return null;
  }

  size(name) {
    return Number.isInteger(this.sizes[name]) ? attribute("data-size", this.sizes[name]) : "";
  }

  // Inline content of `node` between `from` and `to`; with `plain`, the text
  // a reader sees (tags left out), for heading names.
  inline(node, from = node.from, to = node.to, plain = false) {
    let out = "";
    let pos = from;
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.to <= from || child.from >= to) continue;
      if (child.from > pos) out += this.run(this.slice(pos, child.from), plain);
      out += this.inlineNode(child, plain);
      pos = Math.max(pos, child.to);
    }
    if (pos < to) out += this.run(this.slice(pos, to), plain);
    return out;
  }

  run(text, plain) {
    return plain ? text : escape(text);
  }

  // The label of a link or image: what lies between "[" and "]".
  label(node) {
    const marks = [];
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.name === "LinkMark") marks.push(child);
    }
    const open = marks[0] ? marks[0].to : node.from;
    const close = marks[1] ? marks[1].from : node.to;
    return { open, close };
  }

  destination(node) {
    const url = node.getChild("URL");
    if (!url) return null;
    let target = this.slice(url.from, url.to);
    if (target.startsWith("<") && target.endsWith(">")) target = target.slice(1, -1);
    return target;
  }

  inlineNode(node, plain) {
    const name = node.name;
    if (hiddenMarks.has(name)) return "";
    if (wrappers[name]) {
      const inner = this.inline(node, node.from, node.to, plain);
      return plain ? inner : `<${wrappers[name]}>${inner}</${wrappers[name]}>`;
    }
    switch (name) {
      case "InlineCode": {
        const marks = node.getChildren("CodeMark");
        const from = marks[0] ? marks[0].to : node.from;
        const to = marks.length > 1 ? marks[marks.length - 1].from : node.to;
        const code = this.slice(from, to);
        return plain ? code : `<code>${escape(code)}</code>`;
      }
      case "Escape":
        return this.run(this.slice(node.from + 1, node.to), plain);
      case "Entity":
        // The grammar admits only "&name;" and numeric forms, safe as they are.
        return this.slice(node.from, node.to);
      case "HardBreak":
        return plain ? " " : "<br>\n";
      case "HTMLTag":
        return this.run(this.slice(node.from, node.to), plain);
      case "Autolink":
      case "URL": {
        let target = this.slice(node.from, node.to);
        if (target.startsWith("<") && target.endsWith(">")) target = target.slice(1, -1);
        if (plain) return target;
        const href = isWebOrMail(target) ? target : /^www\./i.test(target) ? `https://${target}` : null;
        return href ? `<a${attribute("href", href)}>${escape(target)}</a>` : escape(target);
      }
      case "Link":
        return this.link(node, plain);
      case "Image":
        return this.image(node, plain);
      case "WikiLink": {
        const display = wikiLinkDisplay(this.slice(node.from + 2, node.to - 2));
        const entry = this.wikiLinks[this.wikiIndex++];
        if (plain) return display;
        if (entry && typeof entry.href === "string") {
          return `<a class="qd-wiki-link"${attribute("href", entry.href)}>${escape(display)}</a>`;
        }
        return `<span class="qd-wiki-link qd-unresolved">${escape(display)}</span>`;
      }
      case "Tag":
        return plain ? "" : `<span class="qd-tag">${escape(this.slice(node.from, node.to))}</span>`;
      default:
        return this.inline(node, node.from, node.to, plain);
    }
  }

  link(node, plain) {
    const { open, close } = this.label(node);
    const label = this.inline(node, open, close, plain);
    if (plain) return label;
    const target = this.destination(node);
    if (target === null || target === "") return label;
    if (hasScheme(target)) {
      return isWebOrMail(target) ? `<a${attribute("href", target)}>${label}</a>` : label;
    }
    if (target.startsWith("#")) return label;
    const found = this.source(target);
    if (!found) return `<a class="qd-file qd-missing">${label}</a>`;
    return `<a class="qd-file"${attribute("href", found.source)}${this.size(found.name)}>${label}</a>`;
  }

  image(node, plain) {
    const { open, close } = this.label(node);
    const alt = this.inline(node, open, close, true);
    if (plain) return alt;
    const target = this.destination(node);
    if (target === null || target === "") return escape(alt);
    if (hasScheme(target)) {
      return /^https?:/i.test(target) ? `<img${attribute("src", target)}${attribute("alt", alt)}>` : escape(alt);
    }
    const found = this.source(target);
    if (!found) return `<a class="qd-file qd-image qd-missing">${escape(alt || target)}</a>`;
    return `<img class="qd-image"${attribute("src", found.source)}${attribute("alt", alt)}${this.size(found.name)}>`;
  }

  blocks(node) {
    let out = "";
    for (let child = node.firstChild; child; child = child.nextSibling) out += this.block(child);
    return out;
  }

  block(node) {
    const name = node.name;
    const level = headingLevels[name];
    if (level) return this.heading(node, level);
    switch (name) {
      case "Paragraph":
        return `<p>${this.inline(node)}</p>\n`;
      case "Task":
        return this.task(node);
      case "Blockquote":
        return this.quote(node);
      case "BulletList":
        return `<ul>\n${this.blocks(node)}</ul>\n`;
      case "OrderedList": {
        const mark = node.firstChild && node.firstChild.getChild("ListMark");
        const start = mark ? parseInt(this.slice(mark.from, mark.to), 10) : 1;
        return `<ol${start !== 1 && Number.isFinite(start) ? attribute("start", start) : ""}>\n${this.blocks(node)}</ol>\n`;
      }
      case "ListItem":
        return this.listItem(node);
      case "FencedCode":
      case "CodeBlock":
        return this.code(node);
      case "HorizontalRule":
        return "<hr>\n";
      case "Table":
        return this.table(node);
      case "MathBlock": {
        const marks = node.getChildren("MathMark");
        const from = marks[0] ? marks[0].to : node.from;
        const to = marks.length > 1 ? marks[1].from : node.to;
        return `<div class="qd-math">${escape(this.slice(from, to).replace(/^\n|\n$/g, ""))}</div>\n`;
      }
      case "HTMLBlock":
      case "ProcessingInstructionBlock":
        return `<p class="qd-html">${escape(this.slice(node.from, node.to))}</p>\n`;
      case "FrontMatter":
      case "CommentBlock":
      case "LinkReference":
      case "ListMark":
      case "QuoteMark":
        return "";
      default:
        return node.firstChild ? this.blocks(node) : `<p>${escape(this.slice(node.from, node.to))}</p>\n`;
    }
  }

  // Only outline headings are headings; the dialect reads "#" lines inside
  // quotes and lists, and marks with no text, as plain text.
  heading(node, level) {
    if (!this.outline.has(node.from)) return `<p>${escape(this.slice(node.from, node.to))}</p>\n`;
    let from = node.from;
    let to = node.to;
    for (let mark = node.firstChild; mark; mark = mark.nextSibling) {
      if (mark.name !== "HeaderMark") continue;
      if (mark.from === node.from) from = mark.to;
      else to = Math.min(to, mark.from);
    }
    const anchor = `h-${this.headings.length + 1}`;
    const wikiIndex = this.wikiIndex;
    const text = this.inline(node, from, to, true).replace(/\s+/gu, " ").trim();
    this.wikiIndex = wikiIndex;
    this.headings.push({ level, text, anchor });
    return `<h${level}${attribute("id", anchor)}>${this.inline(node, from, to).trim()}</h${level}>\n`;
  }

  task(node) {
    const marker = node.getChild("TaskMarker");
    const done = marker ? /x/i.test(this.slice(marker.from, marker.to)) : false;
    const box = `<input type="checkbox" disabled${done ? " checked" : ""}>`;
    return `${box} ${this.inline(node, marker ? marker.to : node.from).trim()}`;
  }

  listItem(node) {
    const children = [];
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.name !== "ListMark") children.push(child);
    }
    const isTask = children[0] && children[0].name === "Task";
    const classes = isTask ? ' class="qd-task"' : "";
    // A single paragraph is written bare, as in a tight list.
    if (children.length === 1 && children[0].name === "Paragraph") {
      return `<li${classes}>${this.inline(children[0])}</li>\n`;
    }
    return `<li${classes}>${children.map((child) => this.block(child)).join("")}</li>\n`;
  }

  // "> [!type]" on a quote's first line makes a callout of that type.
  quote(node) {
    const first = node.getChild("Paragraph");
    const line = first ? this.slice(first.from, first.to) : "";
    const callout = /^\[!([a-z]+)\][^\S\n]*\n?/i.exec(line);
    if (!callout) return `<blockquote>\n${this.blocks(node)}</blockquote>\n`;
    const type = callout[1].toLowerCase();
    let out = `<blockquote${attribute("class", `qd-callout qd-callout-${type}`)}>\n`;
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.from === first.from && child.name === "Paragraph") {
        const rest = this.inline(child, first.from + callout[0].length).trim();
        if (rest) out += `<p>${rest}</p>\n`;
      } else {
        out += this.block(child);
      }
    }
    return out + "</blockquote>\n";
  }

  code(node) {
    const info = node.getChild("CodeInfo");
    const language = info ? this.slice(info.from, info.to).trim().split(/\s+/)[0] : "";
    const texts = node.getChildren("CodeText");
    let code = texts.length ? this.slice(texts[0].from, texts[texts.length - 1].to) : "";
    if (node.name === "CodeBlock") code = code.replace(/^(?: {1,4}|\t)/gm, "");
    const classes = language ? attribute("class", `language-${language}`) : "";
    return `<pre><code${classes}>${escape(code)}</code></pre>\n`;
  }

  table(node) {
    const delimiter = node.getChildren("TableDelimiter").find((d) => /-/.test(this.slice(d.from, d.to)));
    const alignments = delimiter
      ? this.slice(delimiter.from, delimiter.to)
          .trim()
          .replace(/^\||\|$/g, "")
          .split("|")
          .map((spec) => {
            spec = spec.trim();
            if (spec.startsWith(":") && spec.endsWith(":") && spec.length > 1) return "center";
            if (spec.endsWith(":")) return "right";
            if (spec.startsWith(":")) return "left";
            return null;
          })
      : [];
    const row = (rowNode, cell) => {
      let out = "<tr>";
      let column = 0;
      for (let child = rowNode.firstChild; child; child = child.nextSibling) {
        if (child.name !== "TableCell") continue;
        const align = alignments[column++];
        out += `<${cell}${align ? attribute("style", `text-align: ${align}`) : ""}>${this.inline(child)}</${cell}>`;
      }
      return out + "</tr>\n";
    };
    let out = "<table>\n";
    const header = node.getChild("TableHeader");
    if (header) out += `<thead>\n${row(header, "th")}</thead>\n`;
    const rows = node.getChildren("TableRow");
    if (rows.length) out += `<tbody>\n${rows.map((r) => row(r, "td")).join("")}</tbody>\n`;
    return out + "</table>\n";
  }
}

// The note as HTML and its outline. Document mode wraps the content in the
// page's print layout element; rich text gives the bare content.
export function renderNote(request) {
  if (!request || typeof request.text !== "string") throw new TypeError("render request without text");
  const renderer = new Renderer(request);
  const body = renderer.blocks(renderer.tree.topNode);
  const html = request.mode === "document" ? `<main class="qd-export">\n${body}</main>` : body;
  return { html, headings: renderer.headings };
}

// Lays the rendered note out on this page, in the request's look, so that
// printing and picturing the page show it.
function show(request, html) {
  if (typeof document === "undefined") return;
  const root = document.documentElement;
  applyTypography(root, request.typography || {});
  applyTheme(root, request.theme || {});
  root.style.colorScheme = request.appearance === "dark" ? "dark" : "light";
  document.body.classList.toggle("qd-dark", request.appearance === "dark");
  const holder = document.getElementById("export");
  holder.innerHTML = html;
}

function render(request) {
  const result = renderNote(request);
  show(request, result.html);
  return result;
}

// Not built yet: the EPUB page and the document model come with document export.
function unavailable(name) {
  return () => Promise.reject(new Error(`${name} is not available`));
}

window.quendrelExport = {
  render: async (request) => render(request),
  xhtml: unavailable("xhtml"),
  docModel: unavailable("docModel"),
};
