// Drives the reading and editing engine with texts and edits built from a
// small alphabet of troublesome pieces (combining marks, case expansions,
// CR LF, headings, tags, footnotes, emoji) and checks that no result ever
// splits a UTF-8 sequence and that every reported offset is a scalar
// boundary within its text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesAutomation/Engine/FindMatches.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace {

using namespace ravo;

const char* const pieces[] = {
    "a",
    "A",
    "e",
    "\xC3\xA9",
    "e\xCC\x81",
    "\xC3\x9F",
    "SS",
    "ss",
    "\xEF\xAC\x81",
    "fi",
    "\xC4\xB0",
    "i",
    " ",
    "\t",
    "\n",
    "\r\n",
    "\r",
    "# ",
    "## ",
    "### ",
    "#tag",
    "#a/b",
    "[^1]: ",
    "    ",
    "---\n",
    "\xF0\x9F\x98\x80",
    "\xEF\xBB\xBF",
    "x",
    "word",
    "\xCC\x81",
    "\xE2\x80\x83",
    "[f](f.png)",
    "```\n",
    "$$\n",
    "> ",
};

std::string piecesText(FuzzedDataProvider& data, std::size_t maxPieces) {
  std::string text;
  const std::size_t count = data.ConsumeIntegralInRange<std::size_t>(0, maxPieces);
  for (std::size_t i = 0; i < count && data.remaining_bytes() > 0; ++i) {
    text += pieces[data.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
  }
  return text;
}

void require(bool condition) {
  if (!condition) std::abort();
}

void requireBoundary(const std::string& text, std::int64_t offset) {
  require(offset >= 0 && offset <= static_cast<std::int64_t>(text.size()));
  require(unicode::isScalarBoundary(text, static_cast<std::size_t>(offset)));
}

void checkSections(const NoteSections& note) {
  const std::string& text = note.text();
  std::int64_t covered = note.lead() ? note.lead()->end : 0;
  for (const auto& section : note.sections()) {
    requireBoundary(text, section.range.start);
    requireBoundary(text, section.range.end);
    requireBoundary(text, section.headingEnd);
    if (section.preamble) {
      requireBoundary(text, section.preamble->start);
      requireBoundary(text, section.preamble->end);
    }
    if (!section.parent) {
      require(section.range.start == covered);
      covered = section.range.end;
    }
  }
  if (!note.sections().empty()) require(covered == static_cast<std::int64_t>(text.size()));
}

std::optional<NoteSections::Target> chooseTarget(FuzzedDataProvider& data, const NoteSections& note) {
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return std::nullopt;
    case 1:
      return NoteSections::Target::lead();
    default:
      break;
  }
  if (note.sections().empty()) return std::nullopt;
  const std::size_t index = data.ConsumeIntegralInRange<std::size_t>(0, note.sections().size() - 1);
  return data.ConsumeBool() ? NoteSections::Target::section(index) : NoteSections::Target::preambleOf(index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  engine_detail::utf8RepairCount() = 0;
  const NoteSections note(piecesText(data, 40));
  checkSections(note);
  const std::string& text = note.text();

  const std::optional<NoteSections::Target> target = chooseTarget(data, note);
  const TagPosition tags = data.ConsumeBool() ? TagPosition::top : TagPosition::bottom;
  try {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {
        const auto position = data.ConsumeBool() ? InsertPosition::end : InsertPosition::beginning;
        const auto inserted = EditEngine::insert(piecesText(data, 6), position, target, note, tags);
        requireBoundary(inserted.text, inserted.offset);
        checkSections(NoteSections(inserted.text));
        break;
      }
      case 1: {
        const std::string result = EditEngine::replaceSection(piecesText(data, 8), note, target);
        checkSections(NoteSections(result));
        break;
      }
      case 2: {
        std::vector<EditSpec> edits;
        const int count = data.ConsumeIntegralInRange<int>(1, 4);
        for (int i = 0; i < count; ++i) {
          EditSpec edit;
          edit.find = piecesText(data, 3);
          const std::string replacement = piecesText(data, 3);
          switch (data.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
              edit.action = EditAction::replace(replacement);
              break;
            case 1:
              edit.action = EditAction::insertAfter(replacement);
              break;
            case 2:
              edit.action = EditAction::insertBefore(replacement);
              break;
            default:
              edit.action = EditAction::remove();
              break;
          }
          edit.all = data.ConsumeBool();
          edit.ignoreCase = data.ConsumeBool();
          edit.word = data.ConsumeBool();
          edits.push_back(std::move(edit));
        }
        const auto applied = EditEngine::apply(edits, note, target);
        for (const auto& [index, offset] : applied.offsets) requireBoundary(applied.text, offset);
        checkSections(NoteSections(applied.text));
        break;
      }
      default: {
        MatchOptions options;
        if (target) options.range = note.range(*target);
        if (data.ConsumeBool()) {
          options.range = ByteRange{data.ConsumeIntegralInRange<std::int64_t>(-2, text.size() + 2),
                                    data.ConsumeIntegralInRange<std::int64_t>(-2, text.size() + 2)};
        }
        options.caseInsensitive = data.ConsumeBool();
        options.wholeWord = data.ConsumeBool();
        std::int64_t previousEnd = 0;
        for (const ByteRange& match : findMatches(piecesText(data, 3), text, options)) {
          requireBoundary(text, match.start);
          requireBoundary(text, match.end);
          require(match.start < match.end && match.start >= previousEnd);
          previousEnd = match.end;
        }
        break;
      }
    }
  } catch (const AutomationError&) {
    // Refusals are expected outcomes; they must leave nothing half done.
  }
  require(engine_detail::utf8RepairCount() == 0);
  return 0;
}
