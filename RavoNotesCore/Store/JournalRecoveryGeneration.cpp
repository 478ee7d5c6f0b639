#include "RavoNotesCore/Store/JournalRecoveryGeneration.h"

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo::JournalRecoveryGeneration {
namespace {

// The fixed texts of the derivation; every build and device uses these two.
constexpr std::string_view idDomain = "ravo.recovery-note-id.1";
constexpr std::string_view idLabel = "ravo.recovery-note-id-hkdf.v1";
static_assert(idDomain.size() == 23 && idLabel.size() == 29);

std::optional<State> readState(const JournalRecoveryContext& context, Database& db) {
  const auto value = db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {context.key});
  if (!value) return std::nullopt;
  return decodeState(*value);
}

std::string uuidText(const std::uint8_t* bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0xF]);
  }
  return out;
}

}  // namespace

State decodeState(std::string_view text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded())
    throw DecodingError(DecodingError::Kind::dataCorrupted, "The given data was not valid JSON.");
  if (!json.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected a recovery record");
  State state;
  for (const char* key : {"generation", "journalHash", "baseHash", "recoveryID"}) {
    if (!json.contains(key)) throw DecodingError(DecodingError::Kind::keyNotFound, key);
  }
  if (!json["generation"].is_number_integer()) {
    throw DecodingError(DecodingError::Kind::typeMismatch, "expected an integer for generation");
  }
  for (const char* key : {"journalHash", "baseHash", "recoveryID"}) {
    if (!json[key].is_string()) {
      throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected a string for ") + key);
    }
  }
  if (json["generation"].is_number_unsigned() &&
      json["generation"].get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    throw FileOperationError(FileOperationError::Kind::readCorruptFile);
  }
  state.generation = json["generation"].get<std::int64_t>();
  state.journalHash = json["journalHash"].get<std::string>();
  state.baseHash = json["baseHash"].get<std::string>();
  state.recoveryID = json["recoveryID"].get<std::string>();
  return state;
}

std::int64_t nextGeneration(const JournalRecoveryContext& context, Database& db) {
  const std::optional<State> state = readState(context, db);
  if (!state) return context.avoidingID ? 1 : 0;
  if (state->generation < 0 || state->generation == INT64_MAX) {
    throw FileOperationError(FileOperationError::Kind::readCorruptFile);
  }
  const bool exists =
      db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM note WHERE id=? AND deletedAt IS NULL)", {state->recoveryID})
          .value_or(false);
  if (!exists) return state->generation + 1;
  if (context.avoidingID == state->recoveryID) return state->generation + 1;
  if (context.journalHash == state->journalHash && context.baseHash == state->baseHash) return state->generation;
  return state->generation + 1;
}

std::string recoveryID(std::string_view seed, std::int64_t revision, std::string_view content,
                       const SymmetricKey* key) {
  std::string message(idDomain);
  message.push_back('\0');
  message += seed;
  message.push_back('\0');
  message += std::to_string(revision);
  message.push_back('\0');
  message += content;
  const auto digest = JournalRecoveryFiles::journalFileDigest(message, seed, idLabel, key);
  return uuidText(digest.data());
}

std::string generationSeed(std::string_view noteId, std::int64_t generation) {
  std::string seed(noteId);
  if (generation > 0) {
    seed.push_back('\0');
    seed += "orphan-generation:";
    seed += std::to_string(generation);
  }
  return seed;
}

void store(const JournalRecoveryContext& context, std::int64_t generation, std::string_view recoveryID, Database& db) {
  nlohmann::ordered_json json;
  json["generation"] = generation;
  json["journalHash"] = context.journalHash;
  json["baseHash"] = context.baseHash;
  json["recoveryID"] = std::string(recoveryID);
  db.execute("INSERT INTO setting(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
             {context.key, json.dump()});
}

bool matches(const JournalRecoveryContext& context, std::int64_t generation, std::string_view recoveryID,
             Database& db) {
  const std::optional<State> state = readState(context, db);
  return state && state->generation == generation && state->recoveryID == recoveryID &&
         state->journalHash == context.journalHash && state->baseHash == context.baseHash;
}

}  // namespace ravo::JournalRecoveryGeneration
