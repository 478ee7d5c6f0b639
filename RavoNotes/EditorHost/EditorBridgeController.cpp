#include "RavoNotes/EditorHost/EditorBridgeController.h"

#include <exception>

#include "RavoNotes/EditorHost/AssetSchemeHandler.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/DecodingError.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::app {

namespace {

const log::Logger& logger() {
  static const log::Logger instance("editor");
  return instance;
}

std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// Commands a read-only note still takes: they move, fold, find and copy.
bool passesReadOnly(EditorCommandName command) {
  using C = EditorCommandName;
  switch (command) {
    case C::toggleFold:
    case C::findNext:
    case C::findPrevious:
    case C::find:
    case C::findAndReplace:
    case C::openLink:
    case C::copyTable:
    case C::foldAll:
    case C::unfoldAll:
    case C::useSelectionForFind:
    case C::jumpToSelection:
      return true;
    default:
      return false;
  }
}

std::string errorText(const std::exception& error) {
  if (const auto* typed = dynamic_cast<const ravo::Error*>(&error)) return typed->description();
  return error.what();
}

}  // namespace

std::shared_ptr<EditorBridgeController> EditorBridgeController::create(std::shared_ptr<EditorEnvironment> environment,
                                                                       std::shared_ptr<EditorPage> page,
                                                                       Options options) {
  std::shared_ptr<EditorBridgeController> controller(
      new EditorBridgeController(std::move(environment), std::move(page), std::move(options)));
  controller->blockMenus_ = std::make_shared<BlockMenus>(controller);
  std::weak_ptr<EditorEnvironment> services = controller->environment_;
  controller->blockMenus_->isTrashed = [services](const std::string& noteId) {
    auto environment = services.lock();
    if (!environment) return false;
    try {
      std::optional<Note> note = environment->note(noteId);
      return note && note->location == NoteLocation::trash;
    } catch (const std::exception&) {
      return false;
    }
  };
  controller->page_->load();
  if (controller->options_.checksumInterval) controller->scheduleChecksumTick();
  return controller;
}

EditorBridgeController::EditorBridgeController(std::shared_ptr<EditorEnvironment> environment,
                                               std::shared_ptr<EditorPage> page, Options options)
    : environment_(std::move(environment)), page_(std::move(page)), options_(std::move(options)) {}

EditorBridgeController::~EditorBridgeController() {
  for (auto& [id, watchdog] : clearWatchdogs_) watchdog->cancel();
  clearWatchdogs_.clear();
  for (auto& attempt : commitAttempts_) {
    if (attempt->watchdog) attempt->watchdog->cancel();
  }
  commitAttempts_.clear();
  // Whoever waits for clears (a lock of the notes) must not wait forever for
  // an editor that is gone: its page goes with it.
  pendingClears_ = 0;
  std::vector<std::function<void()>> waiters = std::move(clearWaiters_);
  clearWaiters_.clear();
  for (auto& resume : waiters) resume();
  answerChecksumsWithNothing();
  resolveFreezeBarrier(std::nullopt);
  if (checksumTimer_) checksumTimer_->cancel();
  if (session_ && listenerToken_) session_->removeListener(*listenerToken_);
}

// ---- Send path ----

void EditorBridgeController::send(const HostToEditorMessage& message,
                                  std::function<void(const std::optional<std::string>&)> failed) {
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  page_->send(message, [weak, failed = std::move(failed)](const std::optional<std::string>& error) {
    if (!error || !failed) return;
    failed(error);
  });
}

void EditorBridgeController::countedSend(const std::string& noteId, Counter counter, const HostToEditorMessage& message,
                                         std::function<void(const std::optional<std::string>&)> failed) {
  PendingDeliveries& entry = pending_[noteId];
  (counter == Counter::loads ? entry.loads : entry.externalChanges) += 1;
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  const std::int64_t generation = deliveryGeneration_;
  page_->send(message,
              [weak, generation, noteId, counter, failed = std::move(failed)](const std::optional<std::string>& error) {
                auto self = weak.lock();
                if (!self) return;
                const bool current = self->deliveryGeneration_ == generation;
                if (current) {
                  if (auto found = self->pending_.find(noteId); found != self->pending_.end()) {
                    int& count = counter == Counter::loads ? found->second.loads : found->second.externalChanges;
                    count = std::max(0, count - 1);
                    if (found->second.loads == 0 && found->second.externalChanges == 0) self->pending_.erase(found);
                  }
                }
                if (error) {
                  if (failed) failed(error);
                } else if (current && counter == Counter::loads) {
                  self->recoverySourceSession_.reset();
                }
              });
}

void EditorBridgeController::forgetDeliveries() {
  pending_.clear();
  ++deliveryGeneration_;
}

// ---- Showing notes ----

void EditorBridgeController::showNote(const std::string& noteId, std::optional<std::int64_t> caret) {
  if (caret) lastSelection_[noteId] = SelectionRange{*caret, *caret};
  if (isShown(noteId)) return;
  if (environment_->needsUnlock(noteId)) {
    showLockedPlaceholder(noteId);
    return;
  }
  std::shared_ptr<NoteSession> next = environment_->session(noteId);
  status_.setLockedNoteId(std::nullopt);
  if (session_) {
    if (!recoverySourceSession_ && !environment_->isKeyedSession(*session_)) recoverySourceSession_ = session_;
    stopListening();
    flush(*session_);
  }
  session_ = std::move(next);
  status_.setFormatState(std::nullopt);
  status_.setCurrentHeading(std::nullopt);
  auto remembered = lastSelection_.find(noteId);
  status_.setSelection(remembered == lastSelection_.end() ? std::nullopt : std::optional(remembered->second));
  reloadsWithoutAck_ = 0;
  pendingHeadingScroll_.reset();
  pendingSelectRange_.reset();

  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  std::weak_ptr<NoteSession> weakSession = session_;
  listenerToken_ = session_->addTextListener([weak, weakSession](const std::string&, const ChangeSet& change) {
    auto self = weak.lock();
    auto session = weakSession.lock();
    if (!self || !session || self->session_ != session) return;
    self->deliverExternalChange(change);
  });
  environment_->recordOpen(noteId);
  loadIntoPage();
}

void EditorBridgeController::stopListening() {
  if (session_ && listenerToken_) session_->removeListener(*listenerToken_);
  listenerToken_.reset();
}

void EditorBridgeController::flush(NoteSession& session) {
  try {
    session.flush();
  } catch (const std::exception& error) {
    const bool locked = environment_->isKeyedSession(session);
    logger().error("flush failed: " + session.noteId() + ": " +
                   (locked ? std::string("the note's text could not be saved") : errorText(error)));
  }
}

void EditorBridgeController::showLockedPlaceholder(const std::string& noteId) {
  if (session_) {
    std::shared_ptr<NoteSession> shown = session_;
    stopListening();
    flush(*shown);
    clearDocument(shown, false);
  }
  status_.setLockedNoteId(noteId);
  pendingHeadingScroll_.reset();
  pendingSelectRange_.reset();
}

bool EditorBridgeController::isReadOnly(const Note& note) {
  return note.isReadOnly || (note.isLocked && !environment_->notesUnlocked()) || note.location != NoteLocation::notes;
}

void EditorBridgeController::loadIntoPage() {
  ++discardDocumentGeneration_;
  if (!isEditorReady_ || !session_) return;
  resolveFreezeBarrier(std::nullopt);
  const std::string noteId = session_->noteId();
  bool readOnly = false;
  try {
    if (std::optional<Note> note = environment_->note(noteId)) readOnly = isReadOnly(*note);
  } catch (const std::exception& error) {
    logger().error("could not read note " + noteId + ": " + errorText(error));
  }
  status_.setEditable(!readOnly);
  status_.setShowsNote(true);
  status_.raiseTextRevision();
  if (readOnly) {
    readOnlyLoaded_.insert(noteId);
  } else {
    readOnlyLoaded_.erase(noteId);
  }
  std::optional<std::vector<FoldEntry>> folds;
  try {
    std::vector<FoldEntry> stored = environment_->foldState(noteId);
    if (!stored.empty()) folds = std::move(stored);
  } catch (const std::exception& error) {
    logger().error("could not read folds of " + noteId + ": " + errorText(error));
  }
  auto remembered = lastSelection_.find(noteId);
  HostMessage::LoadNote load{noteId,
                             session_->text(),
                             session_->revision(),
                             readOnly,
                             remembered == lastSelection_.end() ? std::nullopt : std::optional(remembered->second),
                             std::nullopt,
                             std::move(folds)};
  countedSend(noteId, Counter::loads, HostToEditorMessage{std::move(load)},
              [](const std::optional<std::string>& error) { logger().error("loadNote failed: " + *error); });
  sendPendingFind();
}

void EditorBridgeController::deliverExternalChange(const ChangeSet& change) {
  if (!isEditorReady_ || !session_) return;
  changedSinceChecksum_ = true;
  status_.raiseTextRevision();
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  countedSend(session_->noteId(), Counter::externalChanges,
              HostToEditorMessage{HostMessage::ApplyExternalChange{session_->noteId(), session_->revision(), change}},
              [weak](const std::optional<std::string>& error) {
                logger().error("applyExternalChange failed: " + *error);
                if (auto self = weak.lock()) self->reloadNote("applyExternalChange failed");
              });
}

void EditorBridgeController::setPendingFind(std::string noteId, std::string query, std::vector<std::string> terms) {
  pendingFind_ = PendingFind{std::move(noteId), std::move(query), std::move(terms)};
  sendPendingFind();
}

void EditorBridgeController::sendPendingFind() {
  if (!isEditorReady_ || !pendingFind_) return;
  PendingFind find = std::move(*pendingFind_);
  pendingFind_.reset();
  if (!isShown(find.noteId)) return;
  send(HostToEditorMessage{HostMessage::SearchHighlight{find.noteId, find.query, find.terms}},
       [](const std::optional<std::string>& error) { logger().error("searchHighlight failed: " + *error); });
}

void EditorBridgeController::openAfterUnlock() {
  std::optional<std::string> noteId = status_.lockedNoteId();
  if (!noteId) return;
  status_.setLockedNoteId(std::nullopt);
  try {
    showNote(*noteId);
  } catch (const std::exception& error) {
    logger().error("could not open note " + *noteId + " after the unlock: " + errorText(error));
    return;
  }
  focus();
}

// ---- The page's settings ----

EditorSettings EditorBridgeController::defaultPageSettings() {
  EditorSettings settings;
  settings.hideMarkdown = true;
  settings.autoSortTodos = false;
  settings.showHeadingLevels = true;
  settings.autocomplete = true;
  settings.typewriterMode = false;
  settings.typography = EditorTypography{};
  settings.theme = TokenMap{};
  settings.appearance = EditorAppearance::light;
  settings.reduceMotion = false;
  settings.linkPreviews = false;
  return settings;
}

void EditorBridgeController::setEditorSettings(EditorSettings settings) {
  editorSettings_ = std::move(settings);
  pushSettings();
}

void EditorBridgeController::pushSettings() {
  if (!isEditorReady_) return;
  const EditorSettings& want = editorSettings_;
  const EditorSettings& have = pageSettings_;
  EditorSettings delta;
  auto flag = [](std::optional<bool>& out, const std::optional<bool>& desired, const std::optional<bool>& page) {
    if (desired != page) out = desired;
  };
  flag(delta.hideMarkdown, want.hideMarkdown, have.hideMarkdown);
  flag(delta.autoSortTodos, want.autoSortTodos, have.autoSortTodos);
  flag(delta.showHeadingLevels, want.showHeadingLevels, have.showHeadingLevels);
  flag(delta.autocomplete, want.autocomplete, have.autocomplete);
  flag(delta.typewriterMode, want.typewriterMode, have.typewriterMode);
  flag(delta.linkPreviews, want.linkPreviews, have.linkPreviews);
  if (want.typography != have.typography) {
    EditorTypography typography = want.typography.value_or(EditorTypography{});
    for (const auto& [field, length] : typography.invalidFonts()) {
      logger().error("font dropped: " + field + " is not a valid family name (" + std::to_string(length) +
                     " UTF-16 units)");
    }
    delta.typography = typography.sanitized();
  }
  if (!want.theme && have.theme) {
    delta.theme = TokenMap{};
  } else if (want.theme && want.theme != have.theme) {
    delta.theme = want.theme;
  }
  const EditorAppearance wantAppearance = want.appearance.value_or(EditorAppearance::light);
  if (wantAppearance != have.appearance.value_or(EditorAppearance::light)) delta.appearance = wantAppearance;
  const bool wantReduce = want.reduceMotion.value_or(false);
  if (!have.reduceMotion) {
    if (wantReduce) delta.reduceMotion = true;
  } else if (*have.reduceMotion != wantReduce) {
    delta.reduceMotion = wantReduce;
  }
  if (delta == EditorSettings{}) return;
  pageSettings_ = editorSettings_;
  send(HostToEditorMessage{HostMessage::SetSettings{delta}},
       [](const std::optional<std::string>& error) { logger().error("setSettings failed: " + *error); });
}

// ---- Going to a heading ----

std::vector<EditorBridgeController::HeadingEntry> EditorBridgeController::headingEntries() const {
  std::vector<HeadingEntry> entries;
  if (!session_) return entries;
  for (const HeadingRef& heading : NoteParser::headings(session_->text())) {
    entries.push_back(
        HeadingEntry{heading.level, heading.text, "H" + std::to_string(heading.level) + " " + heading.text});
  }
  return entries;
}

Menu EditorBridgeController::headingsMenu(const std::string& filter) const {
  const std::string wanted = unicode::lowercased(unicode::trimmed(filter));
  Menu menu;
  const std::vector<HeadingEntry> entries = headingEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!wanted.empty() && unicode::lowercased(entries[i].label).find(wanted) == std::string::npos) continue;
    MenuItem entry;
    entry.title = entries[i].label;
    entry.args["index"] = CommandArgument{static_cast<std::int64_t>(i)};
    menu.items.push_back(std::move(entry));
  }
  return menu;
}

// ---- Page commands ----

void EditorBridgeController::focus() {
  if (!isEditorReady_) {
    focusWhenReady_ = true;
    return;
  }
  send(HostToEditorMessage{HostMessage::Focus{}},
       [](const std::optional<std::string>& error) { logger().error("focus failed: " + *error); });
}

void EditorBridgeController::scrollToHeading(std::int64_t index) {
  if (!session_) return;
  if (!isEditorReady_) {
    pendingHeadingScroll_ = std::make_pair(session_->noteId(), index);
    return;
  }
  send(HostToEditorMessage{HostMessage::ScrollToHeading{session_->noteId(), index}},
       [](const std::optional<std::string>& error) { logger().error("scrollToHeading failed: " + *error); });
}

void EditorBridgeController::selectRange(std::int64_t anchor, std::int64_t head) {
  if (!session_) return;
  if (!isEditorReady_) {
    pendingSelectRange_ = std::make_tuple(session_->noteId(), anchor, head);
    return;
  }
  send(HostToEditorMessage{HostMessage::SelectRange{session_->noteId(), anchor, head}},
       [](const std::optional<std::string>& error) { logger().error("selectRange failed: " + *error); });
}

void EditorBridgeController::perform(EditorCommandName command,
                                     std::optional<std::map<std::string, CommandArgument>> args) {
  if (!isEditorReady_ || !session_) return;
  if (!status_.isEditable() && !passesReadOnly(command)) return;
  const std::string name(rawValue(command));
  send(HostToEditorMessage{HostMessage::ApplyCommand{command, std::move(args)}},
       [name](const std::optional<std::string>& error) {
         logger().error("applyCommand " + name + " failed: " + *error);
       });
}

void EditorBridgeController::requestChecksum(ChecksumAnswer answer) {
  if (!isEditorReady_) {
    answer(std::nullopt, std::nullopt);
    return;
  }
  const std::string requestId = "checksum-" + std::to_string(++nextChecksumId_);
  checksumRequests_[requestId] = std::move(answer);
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  send(HostToEditorMessage{HostMessage::RequestChecksum{requestId}},
       [weak, requestId](const std::optional<std::string>& error) {
         logger().error("requestChecksum failed: " + *error);
         auto self = weak.lock();
         if (!self) return;
         auto found = self->checksumRequests_.find(requestId);
         if (found == self->checksumRequests_.end()) return;
         ChecksumAnswer handler = std::move(found->second);
         self->checksumRequests_.erase(found);
         handler(std::nullopt, std::nullopt);
       });
}

void EditorBridgeController::scheduleChecksumTick() {
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  checksumTimer_ = options_.scheduler->schedule(*options_.checksumInterval, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->checksumTick();
    self->scheduleChecksumTick();
  });
}

void EditorBridgeController::checksumTick() {
  if (!changedSinceChecksum_ || !isEditorReady_ || !session_) return;
  changedSinceChecksum_ = false;
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  std::weak_ptr<NoteSession> asked = session_;
  const std::string noteId = session_->noteId();
  const std::int64_t revision = session_->revision();
  requestChecksum([weak, asked, noteId, revision](const std::optional<std::string>& reportedId,
                                                  const std::optional<std::string>& sha256) {
    auto self = weak.lock();
    auto session = asked.lock();
    if (!self || !session || !sha256 || self->session_ != session || reportedId != noteId) return;
    if (session->revision() != revision || self->pending_.count(noteId)) return;
    if (crypto::sha256Hex(session->text()) == *sha256) return;
    logger().error("checksum mismatch for note " + noteId + " at revision " + std::to_string(revision) + "; reloading");
    self->reloadNote("checksum mismatch");
  });
}

void EditorBridgeController::confirmInSync(std::function<void(bool)> answer) {
  if (!session_ || !isEditorReady_) return answer(true);
  if (pending_.count(session_->noteId()) || status_.recoveryError()) return answer(false);
  // Answered once: by the page's checksum or by the watchdog.
  auto done = std::make_shared<bool>(false);
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
  auto watchdog = options_.scheduler->schedule(options_.syncTimeout, [done, shared] {
    if (*done) return;
    *done = true;
    (*shared)(false);
  });
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  std::weak_ptr<NoteSession> asked = session_;
  const std::string noteId = session_->noteId();
  requestChecksum([weak, asked, noteId, done, shared, watchdog](const std::optional<std::string>& reportedId,
                                                                const std::optional<std::string>& sha256) {
    if (*done) return;
    *done = true;
    watchdog->cancel();
    auto self = weak.lock();
    auto session = asked.lock();
    (*shared)(self && session && self->session_ == session && reportedId == noteId && sha256 &&
              crypto::sha256Hex(session->text()) == *sha256);
  });
}

void EditorBridgeController::freezeForClose(const std::string& noteId,
                                            std::function<void(std::optional<FrozenForClose>)> answer) {
  if (!isEditorReady_ || !isShown(noteId)) return answer(std::nullopt);
  resolveFreezeBarrier(std::nullopt);
  freezeBarrier_ = std::make_unique<FreezeBarrier>();
  FreezeBarrier* barrier = freezeBarrier_.get();
  const std::string requestId = crypto::randomUUID();
  barrier->requestId = requestId;
  barrier->noteId = noteId;
  barrier->answer = std::move(answer);
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  barrier->timer = options_.scheduler->schedule(options_.freezeTimeout, [weak, requestId] {
    if (auto self = weak.lock()) self->resolveFreezeBarrier(std::nullopt, requestId);
  });
  send(HostToEditorMessage{HostMessage::FreezeForClose{requestId, noteId}},
       [weak, requestId](const std::optional<std::string>& error) {
         logger().error("freezeForClose failed: " + *error);
         if (auto self = weak.lock()) self->resolveFreezeBarrier(std::nullopt, requestId);
       });
}

void EditorBridgeController::handleFrozenForClose(const FrozenForClose& reply) {
  if (!freezeBarrier_ || reply.requestId != freezeBarrier_->requestId) return;
  if (reply.noteId != freezeBarrier_->noteId) {
    logger().error("frozenForClose for note " + reply.noteId + " answers a question about " + freezeBarrier_->noteId);
    resolveFreezeBarrier(std::nullopt);
    return;
  }
  resolveFreezeBarrier(reply.ok && reply.sha256 ? std::optional(reply) : std::nullopt);
}

void EditorBridgeController::resolveFreezeBarrier(std::optional<FrozenForClose> answer,
                                                  const std::optional<std::string>& requestId) {
  if (!freezeBarrier_ || (requestId && *requestId != freezeBarrier_->requestId)) return;
  std::unique_ptr<FreezeBarrier> barrier = std::move(freezeBarrier_);
  if (barrier->timer) barrier->timer->cancel();
  if (barrier->answer) barrier->answer(std::move(answer));
}

void EditorBridgeController::answerChecksumsWithNothing() {
  std::map<std::string, ChecksumAnswer> waiting = std::move(checksumRequests_);
  checksumRequests_.clear();
  for (auto& [id, handler] : waiting) handler(std::nullopt, std::nullopt);
}

// ---- Messages from the page ----

std::pair<std::optional<nlohmann::json>, std::optional<std::string>> EditorBridgeController::handleBridgeMessage(
    const nlohmann::json& body) {
  std::optional<EditorToHostMessage> message;
  try {
    message = EditorToHostMessage::fromJSON(body);
  } catch (const std::exception&) {
    logger().error("invalid bridge message: " + log::privateValue(body.dump()));
    return {std::nullopt, "invalid bridge message"};
  }
  std::optional<ChangesReply> reply = dispatch(*message);
  if (!reply) return {std::nullopt, std::nullopt};
  return {nlohmann::json::parse(reply->toJSON().dump()), std::nullopt};
}

std::optional<ChangesReply> EditorBridgeController::dispatch(const EditorToHostMessage& message) {
  using namespace EditorMessage;
  const auto& payload = message.payload;
  if (const auto* ready = std::get_if<Ready>(&payload)) {
    this->ready(*ready);
  } else if (const auto* change = std::get_if<Changes>(&payload)) {
    return changes(*change);
  } else if (const auto* text = std::get_if<RecoveryText>(&payload)) {
    return recovery(*text);
  } else if (const auto* selection = std::get_if<SelectionChanged>(&payload)) {
    lastSelection_[selection->noteId] = SelectionRange{selection->anchor, selection->head};
    if (isShown(selection->noteId)) status_.setSelection(SelectionRange{selection->anchor, selection->head});
  } else if (const auto* checksum = std::get_if<Checksum>(&payload)) {
    if (auto found = checksumRequests_.find(checksum->requestId); found != checksumRequests_.end()) {
      ChecksumAnswer handler = std::move(found->second);
      checksumRequests_.erase(found);
      handler(checksum->noteId, checksum->sha256);
    }
  } else if (const auto* failure = std::get_if<EditorMessage::Error>(&payload)) {
    pageError(*failure);
  } else if (const auto* heading = std::get_if<CurrentHeading>(&payload)) {
    if (isShown(heading->noteId)) status_.setCurrentHeading(heading->index);
  } else if (const auto* folds = std::get_if<FoldStateChanged>(&payload)) {
    if (isShown(folds->noteId)) {
      try {
        environment_->setFoldState(folds->noteId, folds->folds);
      } catch (const std::exception& failure) {
        logger().error("could not store folds of " + folds->noteId + ": " + errorText(failure));
      }
    }
  } else if (const auto* format = std::get_if<FormatStateChanged>(&payload)) {
    if (isShown(format->noteId)) status_.setFormatState(format->state);
  } else if (const auto* open = std::get_if<OpenLinkRequest>(&payload)) {
    if (isShown(open->noteId) && onOpenLink) onOpenLink(*open);
  } else if (const auto* edit = std::get_if<EditLinkRequest>(&payload)) {
    if (isShown(edit->noteId) && status_.isEditable() && onEditLink) onEditLink(*edit);
  } else if (const auto* copy = std::get_if<CopyText>(&payload)) {
    if (copyText) copyText(copy->text, copy->html);
  } else if (std::holds_alternative<ScrollChanged>(payload) || std::holds_alternative<CompletionState>(payload)) {
    // Nothing to keep.
  } else if (const auto* headingMenu = std::get_if<HeadingMenuRequest>(&payload)) {
    blockMenus_->showHeadingMenu(*headingMenu);
  } else if (const auto* tableMenu = std::get_if<TableMenuRequest>(&payload)) {
    blockMenus_->showTableMenu(*tableMenu);
  } else if (const auto* calloutMenu = std::get_if<CalloutMenuRequest>(&payload)) {
    blockMenus_->showCalloutMenu(*calloutMenu);
  } else if (const auto* frozen = std::get_if<FrozenForClose>(&payload)) {
    handleFrozenForClose(*frozen);
  } else if (forward) {
    forward(message);
  }
  return std::nullopt;
}

void EditorBridgeController::ready(const EditorMessage::Ready& message) {
  if (message.version != bridgeVersion) {
    logger().error("editor bridge version " + std::to_string(message.version) + " != host " +
                   std::to_string(bridgeVersion));
  }
  isEditorReady_ = true;
  resolveFreezeBarrier(std::nullopt);
  forgetDeliveries();
  reloadsWithoutAck_ = 0;
  pageSettings_ = defaultPageSettings();
  pushSettings();
  loadIntoPage();
  if (auto scroll = std::exchange(pendingHeadingScroll_, std::nullopt); scroll && isShown(scroll->first)) {
    scrollToHeading(scroll->second);
  }
  if (auto range = std::exchange(pendingSelectRange_, std::nullopt); range && isShown(std::get<0>(*range))) {
    selectRange(std::get<1>(*range), std::get<2>(*range));
  }
  if (focusWhenReady_) {
    focusWhenReady_ = false;
    focus();
  }
}

ChangesReply EditorBridgeController::changes(const EditorMessage::Changes& message) {
  const bool shown = isShown(message.noteId);
  std::shared_ptr<NoteSession> target = shown ? session_ : environment_->existingSession(message.noteId);
  if (!target) {
    logger().error("changes for unknown note " + message.noteId);
    return ChangesReply::needsFullText(0);
  }
  if (environment_->editsFrozen()) {
    refusedWhileFrozen_ = true;
    return ChangesReply::needsFullText(target->revision());
  }
  if (readOnlyLoaded_.count(message.noteId)) {
    logger().error("changes " + message.txId + " for read-only note " + message.noteId + " refused");
    if (shown) reloadNote("changes for a read-only note");
    return ChangesReply::needsFullText(target->revision());
  }
  if (auto found = pending_.find(message.noteId); found != pending_.end()) {
    if (shown && found->second.loads == 0) reloadNote("changes " + message.txId + " raced an external change");
    return ChangesReply::needsFullText(target->revision());
  }
  ApplyResult result =
      target->apply(message.txId, message.baseRevision, message.changeSet, shown ? listenerToken_ : std::nullopt);
  switch (result.kind) {
    case ApplyResult::Kind::acked:
      if (shown) {
        reloadsWithoutAck_ = 0;
        deaths_.clear();
        changedSinceChecksum_ = true;
        status_.raiseTextRevision();
      }
      return ChangesReply::acked(result.revision);
    case ApplyResult::Kind::duplicate:
      return ChangesReply::duplicate(result.revision);
    case ApplyResult::Kind::needsFullText:
      if (shown && result.revision >= message.baseRevision) {
        reloadNote("needsFullText for tx " + message.txId + " (host " + std::to_string(result.revision) + ", base " +
                   std::to_string(message.baseRevision) + ")");
      }
      return ChangesReply::needsFullText(result.revision);
  }
  return ChangesReply::needsFullText(target->revision());
}

ChangesReply EditorBridgeController::recovery(const EditorMessage::RecoveryText& message) {
  if (environment_->editsFrozen()) {
    refusedWhileFrozen_ = true;
    return ChangesReply::needsFullText(0);
  }
  std::shared_ptr<NoteSession> target;
  if (isShown(message.noteId)) {
    target = session_;
  } else if (recoverySourceSession_ && recoverySourceSession_->noteId() == message.noteId) {
    target = recoverySourceSession_;
  } else {
    target = environment_->existingSession(message.noteId);
  }
  if (!target) {
    status_.setRecoveryError(std::string(recoveryLostText));
    return ChangesReply::needsFullText(0);
  }
  try {
    BrowserRecoveryResult result = target->preserveBrowserRecoveryResult(message.text, message.baseRevision);
    if (result.created && environment_->existingSession(message.noteId) != target) {
      environment_->conflictCopyCreated(result.note.id);
    }
  } catch (const std::exception& error) {
    status_.setEditable(false);
    status_.setRecoveryError(std::string(editingPausedText));
    const bool locked = environment_->isKeyedSession(*target);
    logger().error("browser recovery could not be preserved; reload blocked: " + message.noteId + ": " +
                   (locked ? std::string("the locked note's text could not be saved") : errorText(error)));
    return ChangesReply::needsFullText(target->revision());
  }
  status_.setRecoveryError(std::nullopt);
  return ChangesReply::acked(message.baseRevision);
}

void EditorBridgeController::pageError(const EditorMessage::Error& message) {
  if (message.message.rfind("Reload blocked:", 0) == 0) {
    status_.setRecoveryError(std::string(editingPausedText));
    return;
  }
  logger().error("editor error: " + log::privateValue(message.message) + "\n" +
                 log::privateValue(message.stack.value_or("")));
  reloadNote("editor error");
}

// ---- Detach, clear, reopen and reload ----

HostToEditorMessage EditorBridgeController::placeholder() const {
  return HostToEditorMessage{HostMessage::LoadNote{"", "", 0, true, std::nullopt, std::nullopt, std::nullopt}};
}

void EditorBridgeController::detachSession() {
  status_.setLockedNoteId(std::nullopt);
  focusWhenReady_ = false;
  if (!session_) return;
  std::shared_ptr<NoteSession> shown = session_;
  stopListening();
  flush(*shown);
  clearDocument(shown, false);
}

void EditorBridgeController::clearDocument(const std::shared_ptr<NoteSession>& session, bool locked) {
  ++discardDocumentGeneration_;
  if (locked) {
    recoverySourceSession_.reset();
  } else if (!recoverySourceSession_ && session && !environment_->isKeyedSession(*session)) {
    recoverySourceSession_ = session;
  }
  resolveFreezeBarrier(std::nullopt);
  if (session_ == session) stopListening();
  session_.reset();
  status_.setEditable(false);
  status_.setShowsNote(false);
  status_.setFormatState(std::nullopt);
  status_.setCurrentHeading(std::nullopt);
  status_.setSelection(std::nullopt);
  if (session) pending_.erase(session->noteId());
  if (locked) {
    clearLockedDocument();
  } else if (isEditorReady_) {
    send(placeholder(),
         [](const std::optional<std::string>& error) { logger().error("placeholder loadNote failed: " + *error); });
  }
}

void EditorBridgeController::clearLockedDocument() {
  ++discardDocumentGeneration_;
  if (!isEditorReady_) return;
  const std::int64_t clearId = ++nextClearId_;
  ++pendingClears_;
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  clearWatchdogs_[clearId] = options_.scheduler->schedule(options_.clearTimeout, [weak, clearId] {
    if (auto self = weak.lock()) self->settleClear(clearId, false);
  });
  page_->send(placeholder(), [weak, clearId](const std::optional<std::string>& error) {
    if (auto self = weak.lock()) self->settleClear(clearId, !error);
  });
}

void EditorBridgeController::settleClear(std::int64_t clearId, bool confirmed) {
  auto found = clearWatchdogs_.find(clearId);
  if (found == clearWatchdogs_.end()) return;
  std::shared_ptr<ScheduledAction> watchdog = std::move(found->second);
  clearWatchdogs_.erase(found);
  watchdog->cancel();
  if (confirmed) {
    finishClear();
    return;
  }
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  failClosedReset([weak] {
    if (auto self = weak.lock()) self->finishClear();
  });
}

void EditorBridgeController::finishClear() {
  if (pendingClears_ <= 0) return;
  if (--pendingClears_ > 0) return;
  std::vector<std::function<void()>> waiters = std::move(clearWaiters_);
  clearWaiters_.clear();
  for (auto& resume : waiters) resume();
}

void EditorBridgeController::waitUntilCleared(std::function<void()> resume) {
  if (pendingClears_ < 1) {
    resume();
    return;
  }
  clearWaiters_.push_back(std::move(resume));
}

void EditorBridgeController::failClosedReset(std::function<void()> completion) {
  logger().fault("the editor page did not confirm clearing a locked note; replacing the page");
  ++failClosedResets_;
  isEditorReady_ = false;
  resolveFreezeBarrier(std::nullopt);
  forgetDeliveries();
  answerChecksumsWithNothing();
  page_->stopLoading();

  // One reload, settled once: by its commit or by its own watchdog.
  auto attempt = std::make_shared<CommitAttempt>();
  std::weak_ptr<EditorBridgeController> weak = weak_from_this();
  std::weak_ptr<CommitAttempt> weakAttempt = attempt;
  auto settle = [weak, weakAttempt, completion = std::move(completion)](bool committed) {
    auto attempt = weakAttempt.lock();
    if (!attempt || attempt->settled) return;
    attempt->settled = true;
    if (attempt->watchdog) attempt->watchdog->cancel();
    auto self = weak.lock();
    if (self) std::erase(self->commitAttempts_, attempt);
    if (self && !committed) self->replaceWebView();
    completion();
  };
  commitAttempts_.push_back(attempt);
  attempt->watchdog = options_.scheduler->schedule(options_.commitTimeout, [settle] { settle(false); });
  ++discardDocumentGeneration_;
  page_->reload([settle](bool committed) { settle(committed); });
}

void EditorBridgeController::replaceWebView() {
  ++discardDocumentGeneration_;
  recoverySourceSession_.reset();
  logger().fault("the editor page did not commit a fresh document; replacing the web view");
  ++webViewReplacements_;
  if (options_.replaceWebView) options_.replaceWebView();
  isEditorReady_ = false;
  page_->load();
}

void EditorBridgeController::reopenNote(const std::string& noteId) {
  std::optional<Note> note;
  try {
    note = environment_->note(noteId);
  } catch (const std::exception&) {
    note.reset();
  }
  if (!note) {
    lastSelection_.erase(noteId);
    return;
  }
  if (note->isLocked && !environment_->notesUnlocked()) {
    status_.setLockedNoteId(noteId);
    return;
  }
  try {
    showNote(noteId);
  } catch (const std::exception& error) {
    logger().error("could not reopen note " + noteId + ": " + errorText(error));
  }
}

void EditorBridgeController::reloadNote(const std::string& reason) {
  if (!isEditorReady_ || !session_) return;
  const std::string noteId = session_->noteId();
  if (auto found = pending_.find(noteId); found != pending_.end() && found->second.loads > 0) return;
  if (reloadsWithoutAck_ >= maxReloadsWithoutAck) {
    logger().fault("not reloading note " + noteId + " again (" + reason + "): " + std::to_string(reloadsWithoutAck_) +
                   " reloads without an ack");
    return;
  }
  ++reloadsWithoutAck_;
  logger().notice("reloading note " + noteId + ": " + reason);
  loadIntoPage();
}

void EditorBridgeController::retryAfterRecoveryError() {
  if (!status_.recoveryError()) return;
  status_.setRecoveryError(std::nullopt);
  reloadsWithoutAck_ = 0;
  if (stoppedAfterDeaths_) {
    // The page was left unloaded after it kept dying: load it again; the
    // note follows when it reports ready.
    stoppedAfterDeaths_ = false;
    deaths_.clear();
    page_->load();
    return;
  }
  if (session_) {
    loadIntoPage();
  } else if (isEditorReady_) {
    ++discardDocumentGeneration_;
    page_->send(placeholder(), [](const std::optional<std::string>&) {});
  }
}

// ---- Navigation and the web process ----

bool EditorBridgeController::allowsNavigation(const std::string& url, bool linkActivated) {
  const std::size_t colon = url.find(':');
  if (url.empty() || colon == std::string::npos) return false;
  const std::string scheme = lowered(url.substr(0, colon));
  if (scheme == AssetSchemeHandler::scheme) {
    std::string rest = url.substr(colon + 1);
    if (rest.rfind("//", 0) == 0) {
      const std::string host = lowered(rest.substr(2, rest.find_first_of("/?#", 2) - 2));
      if (host == "editor") return true;
    }
    return false;
  }
  if (linkActivated && (scheme == "http" || scheme == "https") && options_.openExternally) {
    options_.openExternally(url);
  }
  return false;
}

void EditorBridgeController::handleContentProcessTermination() {
  ++discardDocumentGeneration_;
  logger().error("editor web content process terminated; reloading");
  isEditorReady_ = false;
  status_.setEditable(false);
  status_.setShowsNote(false);
  resolveFreezeBarrier(std::nullopt);
  forgetDeliveries();
  answerChecksumsWithNothing();

  // A page that dies on every load would reload forever: after a few deaths
  // within a minute with no change acknowledged in between, stop and let the
  // user retry.
  const DebounceScheduler::Duration now = options_.scheduler->now();
  deaths_.push_back(now);
  while (!deaths_.empty() && now - deaths_.front() > deathWindow) deaths_.pop_front();
  if (static_cast<int>(deaths_.size()) >= deathsBeforeGivingUp) {
    logger().fault("the editor web content process keeps terminating; not reloading");
    stoppedAfterDeaths_ = true;
    status_.setRecoveryError(std::string(pageKeepsDyingText));
    return;
  }
  page_->load();
}

}  // namespace ravo::app
