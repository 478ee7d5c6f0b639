// Files dropped or pasted into the note, and text pasted from another note
// with attachment links. The host stores the files and answers with an
// insertText command carrying the insert id; the text lands where the files
// were dropped, wherever edits since have moved that place.
import { attachmentReferences } from "./blocks.js";

export const maxAttachmentBytes = 52428800;
export const maxUploadBytes = 104857600;
// The clipboard type under which the page keeps the note a copy came from.
export const fragmentType = "application/x-ravo-note-fragment";

const pending = new Map(); // insert id -> position in the current text
let counter = 0;

export function newInsertId(pos) {
  const insertId = `insert-${Date.now().toString(36)}-${++counter}`;
  pending.set(insertId, pos);
  return insertId;
}

// Moves every pending position through one change.
export function mapPendingInserts(changes) {
  for (const [insertId, pos] of pending) pending.set(insertId, changes.mapPos(pos, 1));
}

export function takePendingInsert(insertId) {
  const pos = pending.get(insertId);
  pending.delete(insertId);
  return pos;
}

export function dropPendingInserts() {
  pending.clear();
}

function base64Of(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

// Sends the files the page accepts as one insertAttachments and names the
// ones it refuses for their size in attachmentsRefused.
export async function uploadFiles(files, pos, noteId, post) {
  const accepted = [];
  const refused = [];
  let total = 0;
  for (const file of files) {
    if (file.size > maxAttachmentBytes || total + file.size > maxUploadBytes) {
      refused.push(file.name || "file");
    } else {
      total += file.size;
      accepted.push(file);
    }
  }
  if (refused.length) post({ type: "attachmentsRefused", noteId, filenames: refused, reason: "tooLarge" });
  if (!accepted.length) return;
  const items = [];
  for (const file of accepted) items.push({ filename: file.name || "file", dataBase64: await base64Of(file) });
  post({ type: "insertAttachments", noteId, insertId: newInsertId(pos), items });
}

// Text copied from note `sourceNoteId`: its attachment links name that note's
// files, so the host copies them first. False when the paste is ordinary.
export function pasteFromNote(fragment, pos, noteId, post) {
  if (!fragment || !fragment.sourceNoteId || fragment.sourceNoteId === noteId) return false;
  const items = attachmentReferences(fragment.text);
  if (!items.length) return false;
  post({
    type: "pasteAttachments",
    noteId,
    insertId: newInsertId(pos),
    sourceNoteId: fragment.sourceNoteId,
    text: fragment.text,
    items,
  });
  return true;
}
