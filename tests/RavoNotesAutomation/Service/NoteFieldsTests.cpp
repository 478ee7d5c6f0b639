#include <gtest/gtest.h>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesCore/Support/Strings.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

const FieldLists listing{{"id", "title", "tags", "length"},
                         {"id", "title", "locked", "tags", "length", "created", "modified", "pins", "location", "todos",
                          "done", "attachments"},
                         {"content"}};

TEST(NoteFieldsTest, FieldLists) {
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "id;title;tags;length"},
      {" title , id,,title", "title;id"},
      {",,", "id;title;tags;length"},
      {"all,content", "id;title;locked;tags;length;created;modified;pins;location;todos;done;attachments;content"},
      {"id,all", "id;title;locked;tags;length;created;modified;pins;location;todos;done;attachments"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.value_or("<none>"));
    EXPECT_EQ(joined(parseFieldList(text, listing), ";"), expected);
  }
  try {
    (void)parseFieldList(std::string("Title"), listing);
    ADD_FAILURE();
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.message,
              "Unknown field: Title (valid: id, title, locked, tags, length, created, modified, pins, location, "
              "todos, done, attachments)");
    EXPECT_EQ(error.code, ErrorCode::usage);
  }
}

TEST(NoteFieldsTest, Locations) {
  EXPECT_EQ(parseLocationFilter(std::nullopt), LocationFilter::notes);
  EXPECT_EQ(parseLocationFilter(std::string("all")), LocationFilter::all);
  EXPECT_EQ(parseLocationFilter(std::string("archive")), LocationFilter::archive);
  EXPECT_EQ(testing::expectError<AutomationError>([&] { (void)parseLocationFilter(std::string("Trash")); }),
            AutomationError(ErrorCode::usage, "Invalid location: Trash"));
}

TEST(NoteFieldsTest, Timestamps) {
  using namespace std::chrono;
  const auto epoch = system_clock::time_point{};
  EXPECT_EQ(isoTimestamp(epoch - milliseconds(500)), "1969-12-31T23:59:59Z");
  EXPECT_EQ(isoTimestamp(epoch + seconds(1714566896)), "2024-05-01T12:34:56Z");
  EXPECT_EQ(isoTimestamp(sys_days{year{1700} / March / 1} + hours(3)), "1700-03-01T03:00:00Z");
}

}  // namespace
}  // namespace ravo
