// Notes from templates through the service, against a real library on disk.
#include <gtest/gtest.h>

#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesAutomation/Service/NoteCreation.h"
#include "RavoNotesCore/Database/Database.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

NoteScope onlyTags(std::vector<std::string> names) {
  NoteScope scope;
  scope.onlyNames = names;
  scope.onlyKeys = names;
  return scope;
}

class TemplateCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const AppPaths paths(folder.path() / "library");
    std::filesystem::create_directories(paths.root());
    (void)AppDatabase(paths.database());
    library = AutomationLibrary::open(paths.root().string(), {}, AppPaths(folder.path() / "production"));
    meeting = add("# Meeting\n#template\nNotes on {{title}}\n");
    workPlan = add("# Work Plan\n#template/plans #work\nSteps\n");
    secret = add("# Secret\n#template\nhidden\n");
    library->database.pool()->write(
        [&](Database& db) { db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {secret}); });
  }
  std::string add(const std::string& text) {
    return library->store->create(text, std::chrono::system_clock::now(), std::nullopt, nullptr).id;
  }
  AutomationService service(NoteScope scope = NoteScope::unrestricted()) {
    AutomationContext context = AutomationContext::isolated(std::chrono::system_clock::now());
    return AutomationService(library->database, library->store, std::move(context), std::move(scope), nullptr);
  }
  std::int64_t noteCount() {
    return library->database.pool()->read(
        [](Database& db) { return *db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note"); });
  }

  testing::TemporaryDirectory folder;
  std::optional<AutomationLibrary> library;
  std::string meeting, workPlan, secret;
};

TEST_F(TemplateCreationTest, FindsTemplatesByIdAndTitle) {
  struct Row {
    std::string name;
    NoteScope scope;
    std::string expected;  // "meeting", "workPlan", or an error code and message
  };
  const std::vector<Row> rows = {
      {"<meeting>", NoteScope::unrestricted(), "meeting"},
      {"Meeting", NoteScope::unrestricted(), "meeting"},
      {"  meeting  ", NoteScope::unrestricted(), "meeting"},
      {"WORK   PLAN", NoteScope::unrestricted(), "workPlan"},
      {"work plan", onlyTags({"work"}), "workPlan"},
      {"<workPlan>", onlyTags({"work"}), "workPlan"},
      // outside the scope: by id and by a title that only matches by letter case
      {"<meeting>", onlyTags({"work"}), "out_of_scope Note is outside this server's scope: <meeting>"},
      {"meeting", onlyTags({"work"}), "out_of_scope Note is outside this server's scope: <meeting>"},
      {"<secret>", NoteScope::unrestricted(), "note_locked Note is locked: <secret>"},
      {"secret", NoteScope::unrestricted(), "note_locked Note is locked: <secret>"},
      {" SECRET", NoteScope::unrestricted(), "note_locked Note is locked: <secret>"},
      {"<secret>", onlyTags({"work"}), "out_of_scope Note is outside this server's scope: <secret>"},
      {"secret", onlyTags({"work"}), "note_not_found No template with title: secret"},
      {"Nothing", NoteScope::unrestricted(), "note_not_found No template with title: Nothing"},
      {"x' OR 1=1 --", NoteScope::unrestricted(), "note_not_found No template with title: x' OR 1=1 --"},
  };
  const auto substitute = [&](std::string text) {
    for (const auto& [marker, id] :
         {std::pair<std::string, std::string>{"<meeting>", meeting}, {"<workPlan>", workPlan}, {"<secret>", secret}}) {
      for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker))
        text.replace(at, marker.size(), id);
    }
    return text;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " / " + row.expected);
    auto svc = service(row.scope);
    const std::string name = substitute(row.name);
    std::string outcome;
    if (const auto error = testing::caughtError<AutomationError>([&] { outcome = templateNote(svc, name).id; })) {
      outcome = std::string(rawValue(error->code)) + " " + error->message;
    }
    const std::string expected = row.expected == "meeting"    ? meeting
                                 : row.expected == "workPlan" ? workPlan
                                                              : substitute(row.expected);
    EXPECT_EQ(outcome, expected);
  }
}

TEST_F(TemplateCreationTest, CreatesFromATemplate) {
  auto svc = service();
  const NoteRecord record = createNote(svc, {.title = "Kickoff", .tags = {"team"}, .templateName = "meeting"});
  ASSERT_TRUE(record.content);
  EXPECT_NE(record.content->find("Notes on Kickoff"), std::string::npos);
  EXPECT_EQ(record.content->find("#template"), std::string::npos);
  EXPECT_NE(record.content->find("#team"), std::string::npos);
  EXPECT_EQ(record.tags, std::vector<std::string>{"team"});

  std::optional<std::string> seen;
  const NoteRecord plain =
      createNote(svc, {.templateName = workPlan, .afterCreate = [&](const std::string& id) { seen = id; }});
  EXPECT_EQ(seen, plain.id);
  EXPECT_EQ(plain.tags, std::vector<std::string>{"work"});
}

TEST_F(TemplateCreationTest, RefusalsCreateNothing) {
  const std::int64_t before = noteCount();
  struct Row {
    NewNote request;
    NoteScope scope;
    ErrorCode code;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{.content = " ", .templateName = "Meeting"},
       NoteScope::unrestricted(),
       ErrorCode::usage,
       "Provide content or a template, not both"},
      {{.templateName = "Nothing"},
       NoteScope::unrestricted(),
       ErrorCode::noteNotFound,
       "No template with title: Nothing"},
      {{.templateName = "Secret"}, NoteScope::unrestricted(), ErrorCode::noteLocked, "Note is locked: " + secret},
      {{.templateName = "Meeting"},
       onlyTags({"work"}),
       ErrorCode::outOfScope,
       "Note is outside this server's scope: " + meeting},
      {{.tags = {"#"}, .templateName = "Meeting"}, NoteScope::unrestricted(), ErrorCode::usage, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    auto svc = service(row.scope);
    const auto error = testing::caughtError<AutomationError>([&] { (void)createNote(svc, row.request); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, row.code);
    if (!row.message.empty()) {
      EXPECT_EQ(error->message, row.message);
    }
  }
  EXPECT_EQ(noteCount(), before);
}

TEST_F(TemplateCreationTest, ScopedServersTagNotesFromTemplates) {
  // The template lies in both scopes through #work; the new note gets the
  // single scope tag only when its expansion lacks one.
  library->store->create("# Home Plan\n#template #home\nchores\n", std::chrono::system_clock::now(), std::nullopt,
                         nullptr);
  auto work = service(onlyTags({"work"}));
  EXPECT_EQ(createNote(work, {.templateName = "work plan"}).tags, std::vector<std::string>{"work"});
  auto both = service(onlyTags({"work", "home"}));
  EXPECT_EQ(createNote(both, {.templateName = "Work Plan"}).tags, std::vector<std::string>{"work"});
  auto home = service(onlyTags({"home"}));
  const NoteRecord homeNote = createNote(home, {.tags = {"errand"}, .templateName = "Home Plan"});
  EXPECT_EQ(homeNote.tags, (std::vector<std::string>{"errand", "home"}));
}

}  // namespace
}  // namespace ravo
