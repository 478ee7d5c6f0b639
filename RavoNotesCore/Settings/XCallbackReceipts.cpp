#include "RavoNotesCore/Settings/XCallbackReceipts.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

// Seconds from 1970-01-01 to 2001-01-01 (UTC), the epoch of stored times.
constexpr double referenceDateOffset = 978307200.0;

double secondsSinceReferenceDate(XCallbackReceipts::Date date) {
  auto sinceEpoch = std::chrono::duration<double>(date.time_since_epoch()).count();
  return sinceEpoch - referenceDateOffset;
}

std::optional<XCallbackReceipts::Date> dateFromReferenceSeconds(double seconds) {
  double sinceEpoch = seconds + referenceDateOffset;
  // Beyond about ±292 years a nanosecond clock cannot hold the time.
  if (!std::isfinite(sinceEpoch) || std::fabs(sinceEpoch) > 9.0e9) return std::nullopt;
  auto duration =
      std::chrono::duration_cast<XCallbackReceipts::Date::duration>(std::chrono::duration<double>(sinceEpoch));
  return XCallbackReceipts::Date(duration);
}

void appendPart(std::string& text, std::string_view part) {
  text += std::to_string(part.size());
  text += ':';
  text += part;
}

const log::Logger& logger() {
  static const log::Logger instance("xcallback");
  return instance;
}

using Entries = std::vector<XCallbackReceipts::Entry>;

// One read-modify-write of the stored list inside the caller's write.
template <typename Change>
void mutate(Database& db, XCallbackReceipts::Date now, Change&& change) {
  std::optional<std::string> text =
      db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {std::string(XCallbackReceipts::settingKey)});
  Entries read = text ? XCallbackReceipts::decodeList(*text) : Entries{};
  Entries entries = XCallbackReceipts::liveEntries(read, now);
  change(db, entries);
  XCallbackReceipts::trimToCapacity(entries);
  if (entries == read) return;
  db.execute("INSERT INTO setting(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
             {std::string(XCallbackReceipts::settingKey), XCallbackReceipts::encodeList(entries)});
}

void removeFingerprint(Entries& entries, const std::string& fingerprint) {
  std::erase_if(entries, [&](const XCallbackReceipts::Entry& entry) { return entry.fingerprint == fingerprint; });
}

bool isCallbackOrToken(const std::string& name) {
  return name == "x-success" || name == "x-error" || name == "x-cancel" || name == "token";
}

}  // namespace

std::string XCallbackReceipts::fingerprint(std::string_view action,
                                           const std::map<std::string, std::string>& parameters,
                                           const std::optional<std::string>& clipboard) {
  // Names compare as canonically equivalent text by scalar value (UTF-8 byte
  // order of the composed form); the raw bytes only break ties, to stay
  // deterministic.
  std::vector<std::pair<std::string, const std::pair<const std::string, std::string>*>> sorted;
  for (const auto& parameter : parameters) {
    if (isCallbackOrToken(parameter.first)) continue;
    sorted.emplace_back(unicode::nfc(parameter.first), &parameter);
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::string text;
  appendPart(text, action);
  for (const auto& [composed, parameter] : sorted) {
    appendPart(text, parameter->first);
    appendPart(text, parameter->second);
  }
  if (clipboard) {
    appendPart(text,
               "\x01"
               "clipboard");
    appendPart(text, *clipboard);
  }
  return crypto::sha256Hex(text);
}

std::optional<std::string> XCallbackReceipts::noteID(const std::string& fingerprint, Date now) const {
  std::optional<std::string> answer;
  try {
    database_.pool()->write([&](Database& db) {
      mutate(db, now, [&](Database& db, Entries& entries) {
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
          if (entry->fingerprint != fingerprint) continue;
          try {
            // Only notes that are neither trashed nor deleted count.
            bool alive = db.fetchOne(
                               "SELECT 1 FROM note n WHERE n.id = ? AND n.deletedAt IS NULL AND "
                               "n.location != 'trash'",
                               {entry->noteID})
                             .has_value();
            if (alive) answer = entry->noteID;
          } catch (const std::exception&) {
            // A failed lookup answers none; the list is still kept tidy.
          }
          return;
        }
      });
    });
  } catch (const std::exception& error) {
    logger().error(std::string("x-callback receipts not saved: ") + log::privateValue(error.what()));
    return std::nullopt;
  }
  return answer;
}

void XCallbackReceipts::record(const std::string& fingerprint, const std::string& noteID, Date now) const {
  try {
    database_.pool()->write([&](Database& db) {
      mutate(db, now, [&](Database&, Entries& entries) {
        removeFingerprint(entries, fingerprint);
        entries.push_back(Entry{fingerprint, noteID, now});
      });
    });
  } catch (const std::exception& error) {
    logger().error(std::string("x-callback receipts not saved: ") + log::privateValue(error.what()));
  }
}

void XCallbackReceipts::settle(const std::string& fingerprint, Date now) const {
  try {
    database_.pool()->write([&](Database& db) {
      mutate(db, now, [&](Database&, Entries& entries) { removeFingerprint(entries, fingerprint); });
    });
  } catch (const std::exception& error) {
    logger().error(std::string("x-callback receipts not saved: ") + log::privateValue(error.what()));
  }
}

void XCallbackReceipts::prune(const AppDatabase& database, Date now) {
  try {
    database.pool()->write([&](Database& db) { mutate(db, now, [](Database&, Entries&) {}); });
  } catch (const std::exception& error) {
    logger().error(std::string("x-callback receipts not pruned: ") + log::privateValue(error.what()));
  }
}

void XCallbackReceipts::registerPruningOnOpen() {
  static std::once_flag once;
  std::call_once(once, [] {
    AppDatabase::registerTidyingStep("x-callback receipts pruning",
                                     [](AppDatabase& database) { prune(database, database.clock().now()); });
  });
}

namespace {
// Registers the pruning whenever this file is part of the program.
[[maybe_unused]] const bool pruningRegistered = (XCallbackReceipts::registerPruningOnOpen(), true);
}  // namespace

std::vector<XCallbackReceipts::Entry> XCallbackReceipts::decodeList(std::string_view text) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return {};
  std::vector<Entry> entries;
  for (const nlohmann::json& item : json) {
    if (!item.is_object()) return {};
    auto fingerprint = item.find("fingerprint");
    auto noteID = item.find("noteID");
    auto recordedAt = item.find("recordedAt");
    if (fingerprint == item.end() || !fingerprint->is_string() || noteID == item.end() || !noteID->is_string() ||
        recordedAt == item.end() || !recordedAt->is_number()) {
      return {};
    }
    std::optional<Date> date = dateFromReferenceSeconds(recordedAt->get<double>());
    if (!date) return {};
    entries.push_back(Entry{fingerprint->get<std::string>(), noteID->get<std::string>(), *date});
  }
  return entries;
}

std::string XCallbackReceipts::encodeList(const std::vector<Entry>& entries) {
  nlohmann::json json = nlohmann::json::array();
  for (const Entry& entry : entries) {
    nlohmann::json object = nlohmann::json::object();
    object["fingerprint"] = entry.fingerprint;
    object["noteID"] = entry.noteID;
    object["recordedAt"] = secondsSinceReferenceDate(entry.recordedAt);
    json.push_back(std::move(object));
  }
  // Invalid UTF-8 in an id becomes U+FFFD rather than failing the write.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<XCallbackReceipts::Entry> XCallbackReceipts::liveEntries(const std::vector<Entry>& entries, Date now) {
  std::vector<Entry> live;
  for (const Entry& entry : entries) {
    if (entry.recordedAt <= now && now - entry.recordedAt < lifetime) live.push_back(entry);
  }
  return live;
}

void XCallbackReceipts::trimToCapacity(std::vector<Entry>& entries) {
  if (entries.size() > capacity) entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(capacity));
}

}  // namespace ravo
