// The page's end of the edit road. The host's copy of the note moves only by
// acknowledged change sets, so the page keeps:
//   - the text and revision the host last acknowledged (`ackedDoc`, `ackedRevision`);
//   - at most one change set in flight, always based on `ackedRevision`;
//   - everything typed since, composed into one pending change set.
// When the host cannot take a change (needsFullText) or a post fails, edits
// stop and the whole text goes to the host as recoveryText; a loadNote never
// replaces text the host has not acknowledged or recovered: if recovery is
// refused the page keeps the text and reports "Reload blocked:".
import { Annotation, ChangeSet, EditorSelection, Text } from "@codemirror/state";

export const bridgeVersion = 7;

// Transactions made on the host's behalf; they are never sent back.
export const fromHost = Annotation.define();

const freezeWait = 2500;

export async function sha256Hex(text) {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  let hex = "";
  for (const byte of new Uint8Array(digest)) hex += byte.toString(16).padStart(2, "0");
  return hex;
}

function textOf(string) {
  return Text.of(string.split("\n"));
}

export class EditBridge {
  // `post(message)` hands one object to the host and resolves with its reply.
  constructor(post, hooks) {
    this.post = post;
    this.hooks = hooks; // { view(), setEditable(bool), loaded(message) }
    this.noteId = "";
    this.readOnly = true;
    this.ackedRevision = 0;
    this.ackedDoc = Text.empty;
    this.inFlight = null; // { txId, noteId, changes, done }
    this.pending = null;
    this.halted = false; // the host refused a change; edits wait for a reload
    this.recovered = false; // the halted text reached the host as recoveryText
    this.frozen = null; // { requestId, noteId }
    this.lastAckedTxId = undefined;
    this.editedSinceLoad = false;
    this.txCounter = 0;
    this.tag = Math.random().toString(36).slice(2, 10);
  }

  get canEdit() {
    return this.noteId !== "" && !this.readOnly && !this.halted && !this.frozen;
  }

  updateEditable() {
    this.hooks.setEditable(this.canEdit);
  }

  // Called for every local document change.
  localChange(changes) {
    this.pending = this.pending ? this.pending.compose(changes) : changes;
    this.editedSinceLoad = true;
    this.flush();
  }

  flush() {
    if (this.inFlight || !this.pending || this.halted || this.noteId === "") return;
    const changes = this.pending;
    this.pending = null;
    const flight = {
      txId: `${this.tag}-${++this.txCounter}`,
      noteId: this.noteId,
      baseRevision: this.ackedRevision,
      changes,
    };
    this.inFlight = flight;
    const message = {
      type: "changes",
      noteId: flight.noteId,
      txId: flight.txId,
      baseRevision: flight.baseRevision,
      revision: flight.baseRevision + 1,
      changeSet: changes.toJSON(),
    };
    flight.done = this.post(message).then(
      (reply) => this.settleFlight(flight, reply),
      () => this.settleFlight(flight, null),
    );
  }

  async settleFlight(flight, reply) {
    if (this.inFlight !== flight) return;
    if (reply && (reply.status === "acked" || reply.status === "duplicate") && Number.isInteger(reply.revision)) {
      this.inFlight = null;
      this.ackedDoc = flight.changes.apply(this.ackedDoc);
      this.ackedRevision = reply.revision;
      this.lastAckedTxId = flight.txId;
      this.flush();
      return;
    }
    // The host could not take the change: stop editing and hand it the text.
    this.halted = true;
    this.updateEditable();
    await this.recover();
    this.inFlight = null;
  }

  // Sends the whole text as recoveryText; true when the host kept it.
  async recover() {
    const doc = this.hooks.view().state.doc;
    let reply = null;
    try {
      reply = await this.post({
        type: "recoveryText",
        noteId: this.noteId,
        baseRevision: this.ackedRevision,
        text: doc.toString(),
      });
    } catch {
      reply = null;
    }
    if (reply && reply.status === "acked") {
      this.recovered = true;
      this.ackedDoc = doc;
      this.pending = null;
      return true;
    }
    this.recovered = false;
    return false;
  }

  // Waits until no change is in flight.
  async settle() {
    while (this.inFlight) await this.inFlight.done;
  }

  hasUnsavedText() {
    if (this.noteId === "") return false;
    if (this.halted) return !this.recovered;
    return this.pending !== null || !this.hooks.view().state.doc.eq(this.ackedDoc);
  }

  async loadNote(message) {
    this.flush();
    await this.settle();
    if (this.hasUnsavedText() && !(await this.recover())) {
      this.post({
        type: "error",
        message: "Reload blocked: the page holds unsaved text of note " + this.noteId + " that the host did not take",
      }).catch(() => {});
      throw new Error("Reload blocked");
    }
    this.answerFreeze("reloaded");
    const view = this.hooks.view();
    const text = textOf(message.text);
    const selection = clampedSelection(message.selection, text.length);
    this.noteId = message.noteId;
    this.readOnly = message.readOnly || message.noteId === "";
    this.ackedRevision = message.revision;
    this.ackedDoc = text;
    this.pending = null;
    this.halted = false;
    this.recovered = false;
    this.lastAckedTxId = undefined;
    this.editedSinceLoad = false;
    this.updateEditable();
    view.dispatch({
      changes: { from: 0, to: view.state.doc.length, insert: text },
      selection,
      annotations: fromHost.of(true),
      scrollIntoView: false,
    });
    this.hooks.loaded(message);
  }

  async applyExternalChange(message) {
    if (message.noteId !== this.noteId || this.noteId === "") return;
    this.flush();
    await this.settle();
    const external = ChangeSet.fromJSON(message.changeSet);
    if (external.length !== this.ackedDoc.length) {
      throw new Error(`external change for length ${external.length}, acknowledged text has ${this.ackedDoc.length}`);
    }
    const local = this.pending;
    this.ackedDoc = external.apply(this.ackedDoc);
    this.ackedRevision = message.revision;
    // Typing the host has not seen yet stays on top of the external change.
    const onView = local ? external.map(local) : external;
    this.pending = local ? local.map(external, true) : null;
    this.hooks.view().dispatch({ changes: onView, annotations: fromHost.of(true) });
    this.flush();
  }

  setRevision(message) {
    if (message.noteId === this.noteId) this.ackedRevision = message.revision;
  }

  async checksum(message) {
    this.flush();
    await this.settle();
    const sha256 = await sha256Hex(this.hooks.view().state.doc.toString());
    await this.post({ type: "checksum", requestId: message.requestId, noteId: this.noteId, sha256 });
  }

  async freezeForClose(message) {
    const answer = (ok, reason, sha256) => {
      const reply = { type: "frozenForClose", requestId: message.requestId, noteId: message.noteId, ok };
      reply.editedSinceLoad = this.editedSinceLoad;
      if (sha256 !== undefined) reply.sha256 = sha256;
      if (this.lastAckedTxId !== undefined) reply.lastAckedTxId = this.lastAckedTxId;
      if (reason !== undefined) reply.reason = reason;
      return this.post(reply);
    };
    if (message.noteId !== this.noteId || this.noteId === "") return answer(false, "notShown");
    if (this.hooks.view().composing) return answer(false, "composing");
    this.answerFreeze("superseded");
    const freeze = { requestId: message.requestId, noteId: message.noteId, answer };
    this.frozen = freeze;
    this.updateEditable();
    this.flush();
    const settled = await Promise.race([
      this.settle().then(() => true),
      new Promise((resolve) => setTimeout(() => resolve(false), freezeWait)),
    ]);
    if (this.frozen !== freeze) return undefined; // answered by a later message
    freeze.answered = true;
    if (!settled) return answer(false, "timeout");
    if (this.halted || this.pending) return answer(false, "halted");
    return answer(true, undefined, await sha256Hex(this.hooks.view().state.doc.toString()));
  }

  unfreeze(message) {
    if (!this.frozen || this.frozen.requestId !== message.requestId) return;
    this.answerFreeze("unfrozen");
    this.frozen = null;
    this.updateEditable();
    this.flush();
  }

  // A freeze still waiting for its answer fails with `reason`.
  answerFreeze(reason) {
    const freeze = this.frozen;
    if (!freeze) return;
    if (!freeze.answered) {
      freeze.answered = true;
      freeze.answer(false, reason).catch(() => {});
    }
    if (reason !== "unfrozen") this.frozen = null;
  }
}

function clampedSelection(selection, length) {
  if (!selection) return EditorSelection.cursor(0);
  const clamp = (n) => Math.max(0, Math.min(length, Number.isInteger(n) ? n : 0));
  return EditorSelection.single(clamp(selection.anchor), clamp(selection.head));
}
