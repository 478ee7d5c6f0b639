// The note dialect as @lezer/markdown extensions: front matter, "$$" math
// blocks, nested #tags, [[wiki links]], ==highlight==, GitHub tables, task
// lists and strikethrough. Setext headings are not part of the dialect: only
// "#" lines are headings. Shared by editing, folding and the export page.
import { Tag as HighlightTag, styleTags, tags } from "@lezer/highlight";
import { Emoji, GFM, Strikethrough, Subscript, Superscript, Table, TaskList, parser as commonmark } from "@lezer/markdown";

// Highlight tags of the dialect's own nodes.
export const dialectTags = {
  tag: HighlightTag.define(),
  wikiLink: HighlightTag.define(tags.link),
  highlight: HighlightTag.define(),
  underline: HighlightTag.define(),
  meta: HighlightTag.define(tags.meta),
};

const DialectStyles = {
  props: [
    styleTags({
      Tag: dialectTags.tag,
      WikiLink: dialectTags.wikiLink,
      Highlight: dialectTags.highlight,
      Underline: dialectTags.underline,
      "FrontMatter MathBlock": dialectTags.meta,
      "TagMark WikiLinkMark HighlightMark UnderlineMark FrontMatterMark MathMark": tags.processingInstruction,
    }),
  ],
};

const frontMatterFence = /^---\s*$/;
const mathFence = /^\s*\$\$\s*$/;

// "---" on the first line opens front matter that runs to the next "---" line.
const FrontMatter = {
  defineNodes: [{ name: "FrontMatter", block: true }, { name: "FrontMatterMark" }],
  parseBlock: [
    {
      name: "FrontMatter",
      before: "HorizontalRule",
      parse(cx, line) {
        if (cx.lineStart !== 0 || !frontMatterFence.test(line.text)) return false;
        const start = cx.lineStart;
        const marks = [cx.elt("FrontMatterMark", start, start + 3)];
        let end = start + line.text.length;
        while (cx.nextLine()) {
          end = cx.lineStart + line.text.length;
          if (frontMatterFence.test(line.text)) {
            marks.push(cx.elt("FrontMatterMark", cx.lineStart, cx.lineStart + 3));
            cx.nextLine();
            break;
          }
        }
        cx.addElement(cx.elt("FrontMatter", start, end, marks));
        return true;
      },
    },
  ],
};

// A "$$" line opens a math block only when another "$$" line follows; an
// unclosed one is text. (The parser's input is read ahead for that; without
// it the block runs to the end.)
function closedLater(cx, line) {
  const input = cx.input;
  if (!input || typeof input.read !== "function") return true;
  const rest = input.read(Math.min(input.length, cx.lineStart + line.text.length), input.length);
  return /\n[^\S\n]*\$\$[^\S\n]*(?:\n|$)/.test(rest);
}

// "$$" alone on a line opens a math block closed by the next such line.
const MathBlock = {
  defineNodes: [{ name: "MathBlock", block: true }, { name: "MathMark" }],
  parseBlock: [
    {
      name: "MathBlock",
      before: "FencedCode",
      parse(cx, line) {
        if (!mathFence.test(line.text) || !closedLater(cx, line)) return false;
        const start = cx.lineStart + line.pos;
        const marks = [cx.elt("MathMark", start, start + 2)];
        let end = cx.lineStart + line.text.length;
        while (cx.nextLine()) {
          end = cx.lineStart + line.text.length;
          if (mathFence.test(line.text)) {
            const at = cx.lineStart + line.pos;
            marks.push(cx.elt("MathMark", at, at + 2));
            cx.nextLine();
            break;
          }
        }
        cx.addElement(cx.elt("MathBlock", start, end, marks));
        return true;
      },
    },
  ],
};

const tagChar = /[\p{L}\p{N}\p{M}_-]/u;
const isTagChar = (code) => code >= 0 && tagChar.test(String.fromCodePoint(code));

// "#name", "#nested/name" or "#a name with blanks#"; never after a word
// character, and "#" followed by a blank is no tag.
const Tag = {
  defineNodes: [{ name: "Tag" }, { name: "TagMark" }],
  parseInline: [
    {
      name: "Tag",
      before: "Emphasis",
      parse(cx, next, pos) {
        if (next !== 35 /* # */) return -1;
        const before = pos > cx.offset ? cx.char(pos - 1) : -1;
        if (before !== -1 && (isTagChar(before) || before === 35)) return -1;
        let end = pos + 1;
        while (end < cx.end) {
          const c = cx.char(end);
          if (isTagChar(c) || (c === 47 /* / */ && end + 1 < cx.end && isTagChar(cx.char(end + 1)))) {
            end++;
          } else {
            break;
          }
        }
        if (end === pos + 1) return -1;
        // A closing "#" after blanks makes a multi-word tag: "#two words#".
        let close = end;
        while (close < cx.end && cx.char(close) !== 35 && cx.char(close) !== 10) close++;
        if (close < cx.end && cx.char(close) === 35 && close > end && cx.char(close - 1) !== 32) {
          const inner = cx.slice(pos + 1, close);
          if (/^[^\s#][^#]*$/u.test(inner) && /\s/.test(inner)) end = close + 1;
        }
        return cx.addElement(cx.elt("Tag", pos, end, [cx.elt("TagMark", pos, pos + 1)]));
      },
    },
  ],
};

// "[[target]]", "[[target|label]]" or "[[target#heading]]".
const WikiLink = {
  defineNodes: [{ name: "WikiLink" }, { name: "WikiLinkMark" }],
  parseInline: [
    {
      name: "WikiLink",
      before: "Link",
      parse(cx, next, pos) {
        if (next !== 91 /* [ */ || cx.char(pos + 1) !== 91) return -1;
        for (let end = pos + 2; end + 1 < cx.end; end++) {
          const c = cx.char(end);
          if (c === 10 || c === 91) return -1;
          if (c === 93 /* ] */) {
            if (cx.char(end + 1) !== 93 || end === pos + 2) return -1;
            return cx.addElement(
              cx.elt("WikiLink", pos, end + 2, [
                cx.elt("WikiLinkMark", pos, pos + 2),
                cx.elt("WikiLinkMark", end, end + 2),
              ]),
            );
          }
        }
        return -1;
      },
    },
  ],
};

// "==marked text==".
const Highlight = {
  defineNodes: [{ name: "Highlight" }, { name: "HighlightMark" }],
  parseInline: [
    {
      name: "Highlight",
      before: "Emphasis",
      parse(cx, next, pos) {
        if (next !== 61 || cx.char(pos + 1) !== 61 || cx.char(pos + 2) === 61 || cx.char(pos + 2) === 32) return -1;
        for (let end = pos + 2; end + 1 < cx.end; end++) {
          const c = cx.char(end);
          if (c === 10) return -1;
          if (c === 61 && cx.char(end + 1) === 61 && cx.char(end - 1) !== 32 && end > pos + 2) {
            return cx.addElement(
              cx.elt("Highlight", pos, end + 2, [
                cx.elt("HighlightMark", pos, pos + 2),
                cx.elt("HighlightMark", end, end + 2),
              ]),
            );
          }
        }
        return -1;
      },
    },
  ],
};

// "~underlined~" (one tilde; two make strikethrough).
const Underline = {
  defineNodes: [{ name: "Underline" }, { name: "UnderlineMark" }],
  parseInline: [
    {
      name: "Underline",
      before: "Strikethrough",
      parse(cx, next, pos) {
        if (next !== 126 || cx.char(pos + 1) === 126 || cx.char(pos - 1) === 126 || cx.char(pos + 1) === 32) return -1;
        for (let end = pos + 1; end < cx.end; end++) {
          const c = cx.char(end);
          if (c === 10) return -1;
          if (c === 126) {
            if (cx.char(end + 1) === 126 || end === pos + 1 || cx.char(end - 1) === 32) return -1;
            return cx.addElement(
              cx.elt("Underline", pos, end + 1, [cx.elt("UnderlineMark", pos, pos + 1), cx.elt("UnderlineMark", end, end + 1)]),
            );
          }
        }
        return -1;
      },
    },
  ],
};

const NoSetextHeadings = { remove: ["SetextHeading"] };

export const noteDialect = [
  FrontMatter,
  MathBlock,
  Table,
  TaskList,
  Strikethrough,
  WikiLink,
  Highlight,
  Underline,
  Tag,
  NoSetextHeadings,
  DialectStyles,
];

// The editor's grammar outside CodeMirror: the editor parses with GitHub
// Markdown, sub- and superscript and emoji plus the dialect; so does this.
export const noteParser = commonmark.configure([GFM, Subscript, Superscript, Emoji, noteDialect]);

export const headingLevels = { ATXHeading1: 1, ATXHeading2: 2, ATXHeading3: 3, ATXHeading4: 4, ATXHeading5: 5, ATXHeading6: 6 };

// The headings of a parsed text, in order: top-level "#" headings with some
// text after their marks (headings inside quotes and lists are plain text).
// `doc` answers lineAt(pos) and sliceString(from, to) like a CodeMirror text.
export function outlineHeadings(tree, doc) {
  const headings = [];
  const top = tree.topNode;
  for (let child = top.firstChild; child; child = child.nextSibling) {
    const level = headingLevels[child.name];
    if (!level) continue;
    let contentFrom = child.from;
    let contentTo = child.to;
    for (let mark = child.firstChild; mark; mark = mark.nextSibling) {
      if (mark.name !== "HeaderMark") continue;
      if (mark.from === child.from) contentFrom = mark.to;
      else contentTo = Math.min(contentTo, mark.from);
    }
    const text = doc.sliceString(contentFrom, contentTo).trim();
    if (!text) continue;
    const line = doc.lineAt(child.from);
    headings.push({ level, line: line.number, from: line.from, to: child.to, text });
  }
  return headings;
}
