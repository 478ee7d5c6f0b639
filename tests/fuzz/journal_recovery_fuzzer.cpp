// Damaged journal, base and marker files handed to the launch scan, the
// quarantine eligibility and the marker and record readers: nothing crashes
// or throws where it must not, and a pair that replays is never offered to
// the quarantine (its text is never set aside as unreadable).
//
// Input: one byte of layout, then the journal, base and marker bytes
// separated by 0xFF 0xFE.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Recovery/JournalQuarantine.h"
#include "RavoNotesCore/Recovery/JournalQuarantineEligibility.h"
#include "RavoNotesCore/Recovery/JournalRecoveryScan.h"
#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"
#include "RavoNotesCore/Recovery/MissingJournalRecovery.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Text/TextKeys.h"

using namespace ravo;

namespace {

const std::string note = "0a1b2c3d-0000-4000-8000-000000000001";

std::vector<std::string> parts(std::string_view input) {
  std::vector<std::string> result;
  constexpr std::string_view separator = "\xFF\xFE";
  while (result.size() < 2) {
    const std::size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    result.emplace_back(input.substr(0, at));
    input.remove_prefix(at + separator.size());
  }
  result.emplace_back(input);
  result.resize(3);
  return result;
}

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("ravo-journal-fuzz-" + std::to_string(::getpid())) / "Journal";
    std::filesystem::create_directories(made);
    return made;
  }();
  return path;
}

// An empty library around the folder: no recorded state, so no marker can
// lead to a removal.
const NoteStore* store() {
  static const AppDatabase database(folder().parent_path() / "library.sqlite");
  static const NoteStore made(database, std::nullopt, AppPaths(folder().parent_path()));
  return &made;
}

// A pair that replays always becomes one variant note holding its text;
// anything else is refused with an error.
void checkVariantRecovery(const std::string& base, const std::string& journal, bool replays, FileSystem& fs) {
  try {
    const JournalVariantRecovery::Result result = JournalVariantRecovery::recover(note, *store(), nullptr, fs);
    const std::optional<std::string> text = JournalRecoveryFiles::replayPlainJournal(base, journal);
    if (text &&
        (result.notes.size() != 1 || !result.notes[0].text.ends_with(TextNormalization::normalizeLineEndings(*text)))) {
      std::abort();
    }
  } catch (const std::exception&) {
    if (replays) std::abort();
  }
  store()->write([](Database& db) {
    db.execute("DELETE FROM note");
    db.execute("DELETE FROM setting");
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::uint8_t layout = data[0];
  const std::vector<std::string> files = parts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string& journal = files[0];
  const std::string& base = files[1];
  const std::string& marker = files[2];
  FileSystem& fs = realFileSystem();
  const std::filesystem::path& dir = folder();
  fs.removeAll(dir);
  std::filesystem::create_directories(dir);

  const std::string suffix = (layout & 1) ? ".unreplayed.1" : "";
  const std::string markerName = (layout & 2)   ? RecoveryMarkers::retirementName(note, suffix)
                                 : (layout & 4) ? RecoveryMarkers::abortedName(note)
                                                : RecoveryMarkers::confirmName(note);
  fs.writeFileAtomically(dir / (note + ".jsonl" + suffix), journal);
  fs.writeFileAtomically(dir / (note + ".base" + suffix), base);
  if (layout & 8) fs.writeFileAtomically(dir / markerName, marker);

  // Marker and record readers.
  const bool damaged = RecoveryMarkers::isDamaged(marker, markerName);
  if (!damaged && markerName.starts_with(RecoveryMarkers::retirementPrefix)) {
    try {
      if (MissingJournalRecovery::decodeMarker(marker).noteId != note) std::abort();
    } catch (...) {
      std::abort();  // a sound marker always decodes
    }
  }
  // A sound variant marker always decodes, and a decoded one survives a
  // round trip.
  try {
    const JournalVariantRecovery::Marker decoded = JournalVariantRecovery::decodeMarker(marker);
    if (!(JournalVariantRecovery::decodeMarker(JournalVariantRecovery::encodeMarker(decoded)) == decoded)) std::abort();
    if (!damaged && markerName.starts_with(RecoveryMarkers::confirmPrefix) && decoded.noteId != note) std::abort();
  } catch (const Error&) {
    if (!damaged && markerName.starts_with(RecoveryMarkers::confirmPrefix)) std::abort();
  }
  try {
    const JournalVariantRecovery::Aborted decoded = JournalVariantRecovery::decodeAborted(marker);
    if (!(JournalVariantRecovery::decodeAborted(JournalVariantRecovery::encodeAborted(decoded)) == decoded))
      std::abort();
  } catch (const Error&) {
    if (!damaged && markerName.starts_with(RecoveryMarkers::abortedPrefix)) std::abort();
  }
  try {
    const JournalQuarantine::Receipt receipt = JournalQuarantine::decodeReceipt(marker);
    if (!(JournalQuarantine::decodeReceipt(JournalQuarantine::encodeReceipt(receipt)) == receipt)) std::abort();
  } catch (const Error&) {
  }

  // A pair that replays must never be judged unreadable.
  const bool replays = JournalRecoveryFiles::replayPlainJournal(base, journal).has_value();
  try {
    const auto assessment = JournalQuarantineEligibility::assess(note, dir, nullptr, fs);
    if (replays && assessment.kind != JournalQuarantineEligibility::Assessment::Kind::recoverablePlain) std::abort();
  } catch (const Error&) {
    if (replays) std::abort();
  }

  // The variant recovery reads the same files: a refusal is an error, never
  // a crash, and a pair that replays always becomes a note with its text.
  try {
    (void)JournalVariantRecovery::finishPending(*store(), nullptr, {}, fs);
  } catch (const std::exception&) {
  }
  // Writing notes is slow: only for one input in two, and every pair that
  // replays.
  if ((layout & 16) || replays) checkVariantRecovery(base, journal, replays, fs);

  const JournalRecoveryScan::Snapshot snapshot = JournalRecoveryScan::inventory(dir, {}, {}, fs);
  for (auto protection : {JournalRecoveryScan::Protection::unprotected, JournalRecoveryScan::Protection::locked}) {
    const auto classification = JournalRecoveryScan::classify(snapshot, dir, protection, nullptr, {}, fs);
    for (const auto& evaluation : classification.groups) {
      if (!evaluation.blockers.empty() && evaluation.disposition.kind != JournalRecoveryScan::Disposition::Kind::none) {
        std::abort();
      }
      if (replays && evaluation.disposition.kind == JournalRecoveryScan::Disposition::Kind::quarantine) std::abort();
    }
  }
  return 0;
}
