#include "RavoNotesCore/Store/WatchCommands.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/DatabaseValue.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {
namespace {

using Date = std::chrono::system_clock::time_point;
using Json = nlohmann::json;

constexpr double referenceDateOffset = 978307200.0;  // 1970 to 2001, in seconds

double referenceSeconds(Date date) {
  return std::chrono::duration<double>(date.time_since_epoch()).count() - referenceDateOffset;
}

Date dateOfReferenceSeconds(double seconds) {
  return Date{} +
         std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds + referenceDateOffset));
}

std::optional<Json> settingValue(Database& db, std::string_view key) {
  const auto text = db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {std::string(key)});
  if (!text) return std::nullopt;
  return Json::parse(*text, nullptr, false);  // a discarded value for text that does not parse
}

void upsertSetting(Database& db, std::string_view key, const Json& value) {
  db.execute("INSERT INTO setting(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
             {std::string(key), value.dump()});
}

std::string_view kindText(const WatchNoteCommand::Action& action) {
  if (std::holds_alternative<WatchNoteCommand::Create>(action)) return "create";
  if (std::holds_alternative<WatchNoteCommand::Append>(action)) return "append";
  return "task";
}

bool isTrimmed(char32_t c) {
  return c == U'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
         (unicode::isWhitespace(c) && !unicode::isNewline(c));
}

// An application lock setting that is on, or does not read as a Boolean.
bool isAppLockOn(Database& db) {
  for (const char* key : {"mobile.appLock", "appLockEnabled"}) {
    const auto value = settingValue(db, key);
    if (!value) continue;
    if (!value->is_boolean() || value->get<bool>()) return true;
  }
  return false;
}

Json outcomeJSON(const WatchNoteResult& result, bool created) {
  if (result.kind == WatchNoteResult::Kind::refused) return {{"refused", {{"_0", rawValue(result.refusal)}}}};
  Json applied = {{"revision", result.revision}};
  if (created) applied["createdNoteID"] = result.noteID;
  return {{"applied", applied}};
}

// The answer to a command decided before, from its receipt.
WatchNoteResult answerFromReceipt(const WatchNoteCommand& command, const WatchUUID& currentEpoch,
                                  const std::string& requestText, const std::string& resultText, Database& db) {
  const Json request = Json::parse(requestText);
  if (request.at("kind").get<std::string>() != kindText(command.action) ||
      request.at("createdAt").get<double>() != referenceSeconds(command.createdAt)) {
    return WatchNoteResult::refused(WatchNoteRefusal::invalidCommand);
  }
  const bool creates = std::holds_alternative<WatchNoteCommand::Create>(command.action);
  if (!creates && !(command.epoch == currentEpoch)) return WatchNoteResult::refused(WatchNoteRefusal::epochMismatch);
  const Json outcome = Json::parse(resultText);
  if (outcome.size() != 1) throw std::runtime_error("A watch command receipt does not decode.");
  if (outcome.contains("refused")) {
    const auto refusal = watchNoteRefusal(outcome.at("refused").at("_0").get<std::string>());
    if (!refusal) throw std::runtime_error("A watch command receipt does not decode.");
    return WatchNoteResult::refused(*refusal);
  }
  const Json& applied = outcome.at("applied");
  const std::int64_t revision = applied.at("revision").get<std::int64_t>();
  std::string noteID;
  if (creates) {
    if (!applied.contains("createdNoteID") || !WatchUUID::parse(applied.at("createdNoteID").get<std::string>())) {
      throw WatchNoteError(WatchNoteError::Kind::corruptReceipt);
    }
    noteID = applied.at("createdNoteID").get<std::string>();
  } else {
    if (applied.contains("createdNoteID")) throw WatchNoteError(WatchNoteError::Kind::corruptReceipt);
    noteID = std::visit(
        [](const auto& action) -> std::string {
          if constexpr (requires { action.noteID; }) {
            return action.noteID;
          } else {
            return {};
          }
        },
        command.action);
  }
  const auto note = NoteStore::fetchNote(db, noteID);
  if (!note || note->deletedAt) return WatchNoteResult::refused(WatchNoteRefusal::missingTarget);
  switch (note->location) {
    case NoteLocation::archive:
      return WatchNoteResult::applied(noteID, revision, WatchNoteResult::Kind::appliedArchived);
    case NoteLocation::trash:
      return WatchNoteResult::applied(noteID, revision, WatchNoteResult::Kind::appliedTrashed);
    case NoteLocation::notes:
      break;
  }
  return WatchNoteResult::applied(noteID, revision);
}

// The target checks of appends and task commands; the note when they pass.
std::variant<Note, WatchNoteRefusal> target(const std::string& noteID, std::int64_t revision, Database& db) {
  constexpr std::int64_t largestRevision = INT64_MAX - 2;
  if (noteID.empty() || noteID.size() > 256 || noteID.find('\0') != std::string::npos || revision < 0 ||
      revision > largestRevision) {
    return WatchNoteRefusal::invalidCommand;
  }
  const auto note = NoteStore::fetchNote(db, noteID);
  if (!note || note->deletedAt || note->location != NoteLocation::notes) return WatchNoteRefusal::missingTarget;
  if (note->isLocked) return WatchNoteRefusal::privacy;
  if (note->isReadOnly) return WatchNoteRefusal::readOnly;
  if (note->revision != revision) return WatchNoteRefusal::staleTarget;
  return *note;
}

WatchNoteResult written(const Note& note, const std::string& text, std::int64_t revision, Date now, Database& db) {
  const Note updated = NoteStore::updateTextInTransaction(db, note.id, text, revision, now, false);
  return WatchNoteResult::applied(updated.id, updated.revision);
}

// The byte offset of a UTF-16 offset, or none inside a surrogate pair or
// past the end.
std::optional<std::size_t> utf8Offset(const std::u16string& units, std::string_view text, std::size_t utf16) {
  if (utf16 > units.size()) return std::nullopt;
  if (utf16 > 0 && utf16 < units.size() && units[utf16] >= 0xDC00 && units[utf16] <= 0xDFFF) return std::nullopt;
  return unicode::utf8OffsetFromUtf16(text, utf16);
}

// The column (in scalars) of the task box of a list line, or none.
std::optional<std::size_t> taskBoxColumn(std::u32string_view line) {
  const NoteParser::LineShape shape = NoteParser::lineShape(line);
  if (shape.todo == NoteParser::TodoMark::none || shape.headingLevel > 0) return std::nullopt;
  std::size_t close = static_cast<std::size_t>(shape.contentStart);
  while (close > 0 && (line[close - 1] == U' ' || line[close - 1] == U'\t')) --close;
  if (close < 3 || line[close - 1] != U']' || line[close - 3] != U'[') return std::nullopt;
  return close - 3;
}

WatchNoteResult setTask(const WatchNoteCommand::SetTask& task, Date now, Database& db) {
  const auto checked = target(task.noteID, task.revision, db);
  if (const auto* refusal = std::get_if<WatchNoteRefusal>(&checked)) return WatchNoteResult::refused(*refusal);
  const Note& note = std::get<Note>(checked);
  const WatchNoteResult stale = WatchNoteResult::refused(WatchNoteRefusal::staleTarget);
  if (task.sourceSHA256 != WatchNoteCommand::fingerprint(note.text)) return stale;
  if (task.utf16Offset < 0 ||
      (task.expectedMarker != "[ ]" && task.expectedMarker != "[x]" && task.expectedMarker != "[X]")) {
    return stale;
  }
  const std::u16string units = unicode::toUtf16(note.text);
  const auto offset = static_cast<std::size_t>(task.utf16Offset);
  if (offset + 3 > units.size()) return stale;
  const auto start = utf8Offset(units, note.text, offset);
  const auto end = utf8Offset(units, note.text, offset + 3);
  if (!start || !end) return stale;
  const std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(note.text);
  const auto isBoundary = [&](std::size_t at) {
    return std::binary_search(boundaries.begin(), boundaries.end(), at) || at == 0;
  };
  if (!isBoundary(*start) || !isBoundary(*end)) return stale;
  if (note.text.substr(*start, *end - *start) != task.expectedMarker) return stale;

  // The box must be the task box of its line's todo item, as the parser sees it.
  const auto lineNumber =
      1 + std::count(note.text.begin(), note.text.begin() + static_cast<std::ptrdiff_t>(*start), '\n');
  const std::size_t previousBreak = *start == 0 ? std::string::npos : note.text.rfind('\n', *start - 1);
  const std::size_t lineStart = previousBreak == std::string::npos ? 0 : previousBreak + 1;
  const std::size_t lineEnd = std::min(note.text.find('\n', *start), note.text.size());
  const std::u32string line = unicode::scalars(std::string_view(note.text).substr(lineStart, lineEnd - lineStart));
  const std::size_t column = unicode::scalarCount(std::string_view(note.text).substr(lineStart, *start - lineStart));
  const auto todos = NoteParser::Builder::parse(note.text).todoLines;
  const bool isTodoLine = std::any_of(todos.begin(), todos.end(), [&](const NoteParser::TodoLine& todo) {
    return todo.line == static_cast<int>(lineNumber);
  });
  if (!isTodoLine || taskBoxColumn(line) != column) return stale;

  const bool isChecked = task.expectedMarker != "[ ]";
  if (task.checked == isChecked) return WatchNoteResult::applied(note.id, task.revision);
  std::string text = note.text;
  text.replace(*start, 3, isChecked ? "[ ]" : "[x]");
  return written(note, text, task.revision, now, db);
}

WatchNoteResult runAction(const WatchNoteCommand::Action& action, Date now, Database& db) {
  if (const auto* create = std::get_if<WatchNoteCommand::Create>(&action)) {
    if (!WatchCommands::isAcceptableText(create->text))
      return WatchNoteResult::refused(WatchNoteRefusal::invalidCommand);
    const Note note = NoteStore::insertNote(db, std::nullopt, create->text, now, CaptureSource::voice);
    return WatchNoteResult::applied(note.id, note.revision);
  }
  if (const auto* append = std::get_if<WatchNoteCommand::Append>(&action)) {
    const auto checked = target(append->noteID, append->revision, db);
    if (const auto* refusal = std::get_if<WatchNoteRefusal>(&checked)) return WatchNoteResult::refused(*refusal);
    const Note& note = std::get<Note>(checked);
    if (!WatchCommands::isAcceptableText(append->text) ||
        static_cast<std::int64_t>(note.text.size() + 1 + append->text.size()) > WatchCommands::maximumNoteBytes) {
      return WatchNoteResult::refused(WatchNoteRefusal::invalidCommand);
    }
    return written(note, note.text + "\n" + append->text, append->revision, now, db);
  }
  return setTask(std::get<WatchNoteCommand::SetTask>(action), now, db);
}

}  // namespace

WatchUUID WatchUUID::random() {
  return WatchUUID(crypto::randomUUID());
}

std::optional<WatchUUID> WatchUUID::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::string upper;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return std::nullopt;
      upper += c;
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else {
      return std::nullopt;
    }
  }
  return WatchUUID(std::move(upper));
}

std::string WatchNoteCommand::fingerprint(std::string_view text) {
  return crypto::sha256Hex(text);
}

namespace {
constexpr std::array<std::string_view, 8> refusalNames = {
    "epochMismatch", "identifierReused", "privacy",        "missingTarget",
    "staleTarget",   "readOnly",         "invalidCommand", "expired",
};
}  // namespace

std::string_view rawValue(WatchNoteRefusal refusal) {
  return refusalNames.at(static_cast<std::size_t>(refusal));
}

std::optional<WatchNoteRefusal> watchNoteRefusal(std::string_view raw) {
  for (std::size_t i = 0; i < refusalNames.size(); ++i) {
    if (refusalNames[i] == raw) return static_cast<WatchNoteRefusal>(i);
  }
  return std::nullopt;
}

std::string WatchNoteError::description() const {
  switch (kind) {
    case Kind::corruptEpoch:
      return "The library's watch epoch is damaged.";
    case Kind::corruptLibraryID:
      return "The library's watch id is damaged.";
    case Kind::corruptReceipt:
      return "A watch command receipt does not fit its command.";
    case Kind::receiptCapacity:
      return "Too many watch commands were received recently; try again later.";
    case Kind::clock:
      return "The watch command clock cannot be read.";
    case Kind::futureCommand:
      return "The watch command was made in the future.";
  }
  return "Watch command error.";
}

namespace WatchCommands {

bool isAcceptableText(std::string_view text) {
  if (static_cast<std::int64_t>(text.size()) > maximumTextBytes) return false;
  if (text.find('\0') != std::string_view::npos) return false;
  for (const char32_t c : unicode::scalars(text)) {
    if (!isTrimmed(c)) return true;
  }
  return false;
}

std::string libraryID(const NoteStore& store) {
  return store.db().pool()->write([](Database& db) {
    if (const auto text = db.fetchValue<std::string>("SELECT value FROM setting WHERE key='watch.libraryID'")) {
      const Json value = Json::parse(*text, nullptr, false);
      const auto valid = [](const std::string& id) {
        return id.size() == 64 && std::all_of(id.begin(), id.end(),
                                              [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
      };
      if (!value.is_string() || !valid(value.get<std::string>())) {
        throw WatchNoteError(WatchNoteError::Kind::corruptLibraryID);
      }
      return value.get<std::string>();
    }
    const std::vector<std::uint8_t> bytes = crypto::randomBytes(32);
    const std::string id = crypto::hexLower(bytes.data(), bytes.size());
    db.execute("INSERT INTO setting(key,value) VALUES('watch.libraryID',?)", {Json(id).dump()});
    return id;
  });
}

WatchUUID writeNewEpoch(Database& db) {
  WatchUUID epoch = WatchUUID::random();
  upsertSetting(db, "watch.epoch", Json(epoch.text()));
  return epoch;
}

WatchUUID readOrCreateEpoch(Database& db) {
  const auto value = settingValue(db, "watch.epoch");
  if (!value) return writeNewEpoch(db);
  const auto epoch = value->is_string() ? WatchUUID::parse(value->get<std::string>()) : std::nullopt;
  if (!epoch) throw WatchNoteError(WatchNoteError::Kind::corruptEpoch);
  return *epoch;
}

WatchUUID epoch(const NoteStore& store) {
  return store.db().pool()->write([](Database& db) { return readOrCreateEpoch(db); });
}

WatchUUID rotateEpoch(const NoteStore& store) {
  return store.db().pool()->write([](Database& db) { return writeNewEpoch(db); });
}

WatchNoteResult apply(const NoteStore& store, const WatchNoteCommand& command, Date now) {
  return store.write([&](Database& db) -> WatchNoteResult {
    const WatchUUID current = readOrCreateEpoch(db);
    const Json request = {{"createdAt", referenceSeconds(command.createdAt)},
                          {"epoch", command.epoch.text()},
                          {"kind", kindText(command.action)}};
    if (const auto receipt =
            db.fetchOne("SELECT requestMetadata,result FROM watch_command_receipt WHERE epoch=? AND commandID=?",
                        {command.epoch.text(), command.id.text()})) {
      const Blob result = receipt->get<Blob>(1);
      return answerFromReceipt(command, current, receipt->get<std::string>(0),
                               std::string(result.begin(), result.end()), db);
    }
    if (!(command.epoch == current)) return WatchNoteResult::refused(WatchNoteRefusal::epochMismatch);

    // The command clock never goes back: the later of the stored clock and now.
    Date effective = now;
    const auto storedClock = settingValue(db, "watch.commandClock");
    if (storedClock) {
      if (!storedClock->is_number() || !std::isfinite(storedClock->get<double>())) {
        throw WatchNoteError(WatchNoteError::Kind::clock);
      }
      effective = std::max(now, dateOfReferenceSeconds(storedClock->get<double>()));
    }
    if (command.createdAt - now > futureTolerance) throw WatchNoteError(WatchNoteError::Kind::futureCommand);
    upsertSetting(db, "watch.commandClock", effective == now ? Json(referenceSeconds(now)) : *storedClock);
    if (effective - command.createdAt > maximumAge) return WatchNoteResult::refused(WatchNoteRefusal::expired);

    db.execute("DELETE FROM watch_command_receipt WHERE recordedAt < ?",
               {formatDatabaseDate(effective - receiptLifetime)});
    const auto count = [&] { return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM watch_command_receipt"); };
    if (count() >= receiptCapacity) {
      db.execute("DELETE FROM watch_command_receipt WHERE recordedAt < ?",
                 {formatDatabaseDate(effective - maximumAge)});
      if (count() >= receiptCapacity) throw WatchNoteError(WatchNoteError::Kind::receiptCapacity);
    }

    const WatchNoteResult result =
        isAppLockOn(db) ? WatchNoteResult::refused(WatchNoteRefusal::privacy) : runAction(command.action, now, db);
    const bool creates = std::holds_alternative<WatchNoteCommand::Create>(command.action);
    const std::string outcome = outcomeJSON(result, creates).dump();
    db.execute("INSERT INTO watch_command_receipt(epoch,commandID,requestMetadata,result,recordedAt) VALUES(?,?,?,?,?)",
               {command.epoch.text(), command.id.text(), request.dump(), Blob(outcome.begin(), outcome.end()),
                formatDatabaseDate(std::max(command.createdAt, now))});
    return result;
  });
}

}  // namespace WatchCommands

}  // namespace ravo
