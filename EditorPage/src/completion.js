// Tag and wiki-link completion: the page asks the host (requestCompletions)
// and shows what comes back in completionResults.
import { syntaxTree } from "@codemirror/language";

const waiting = new Map();
let counter = 0;

// What is being typed at the caret: "tag" after "#word", "wikiLink" inside an
// unclosed "[[", else nothing.
export function typingKind(state) {
  const range = state.selection.main;
  if (!range.empty) return undefined;
  const line = state.doc.lineAt(range.head);
  const before = line.text.slice(0, range.head - line.from);
  if (/\[\[[^\]\[\n]*$/.test(before)) return "wikiLink";
  if (/(^|[\s(])#[\p{L}\p{N}_\-/]+$/u.test(before)) {
    const node = syntaxTree(state).resolveInner(range.head, -1);
    if (node.name !== "InlineCode" && node.name !== "CodeText") return "tag";
  }
  return undefined;
}

export function resolveCompletions(requestId, items) {
  const resolve = waiting.get(requestId);
  if (!resolve) return;
  waiting.delete(requestId);
  resolve(Array.isArray(items) ? items : []);
}

export function completionSource(noteId, enabled, post) {
  return async (context) => {
    if (!enabled() || noteId() === "") return null;
    const kind = typingKind(context.state);
    if (!kind) return null;
    const line = context.state.doc.lineAt(context.pos);
    const before = line.text.slice(0, context.pos - line.from);
    const start = kind === "tag" ? before.lastIndexOf("#") + 1 : before.lastIndexOf("[[") + 2;
    const query = before.slice(start);
    const requestId = `completion-${++counter}`;
    const answer = new Promise((resolve) => waiting.set(requestId, resolve));
    context.addEventListener("abort", () => resolveCompletions(requestId, []));
    post({ type: "requestCompletions", noteId: noteId(), requestId, kind: kind === "tag" ? "tag" : "note", query }).catch(
      () => resolveCompletions(requestId, []),
    );
    const items = await answer;
    if (!items.length) return null;
    return {
      from: line.from + start,
      options: items.map((item) => ({
        label: String(item.label),
        apply: kind === "wikiLink" ? `${item.insert}]]` : String(item.insert),
        detail: item.detail,
      })),
      filter: false,
    };
  };
}
