#include <gtest/gtest.h>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/ContentHash.h"
#include "RavoNotesAutomation/Service/BaseHash.h"

namespace ravo {
namespace {

TEST(BaseHashTest, AcceptsTargetOrWholeNoteHash) {
  const NoteSections note("T\n# A\nbody\n# B\nx\n", {{1, 2}, {1, 4}});
  const auto target = NoteSections::Target::section(0);
  const std::string whole = contentHash(note.text());
  const std::string section = contentHash("# A\nbody\n");
  EXPECT_NO_THROW(checkBaseHash(whole, note, std::nullopt));
  EXPECT_NO_THROW(checkBaseHash(section, note, target));
  EXPECT_NO_THROW(checkBaseHash(whole, note, target));
  std::string upper = section;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NO_THROW(checkBaseHash(" " + upper + "\n", note, target));
}

TEST(BaseHashTest, StaleHashReportsTheCurrentTargetHash) {
  const NoteSections note("T\n# A\nbody\n", {{1, 2}});
  const std::string section = contentHash("# A\nbody\n");
  try {
    checkBaseHash(contentHash("something else"), note, NoteSections::Target::section(0));
    ADD_FAILURE() << "accepted a stale hash";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error, AutomationError(ErrorCode::staleHash, "The note changed since it was read. Re-read it and retry.",
                                     JSONValue::object({{"hash", section}})));
  }
  try {
    checkBaseHash("", note, std::nullopt);
    ADD_FAILURE() << "accepted an empty hash";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.details->text(false), "{\"hash\":\"" + contentHash(note.text()) + "\"}");
  }
}

}  // namespace
}  // namespace ravo
