// The direct x-callback dispatcher on a temporary library: a golden table of
// URL -> outcome, the token rule, and the library changes it makes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "RavoNotesAutomation/XCallback/MobileXCallbackDispatcher.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/TestNetwork.h"
#include "XCallbackLibrary.h"

namespace ravo {
namespace {

using Kind = MobileXCallbackFailure::Kind;

std::string scopeText(const SidebarScope& scope) {
  switch (scope.kind()) {
    case SidebarScope::Kind::tag:
      return "tag:" + scope.tagPath();
    case SidebarScope::Kind::notes:
      return "notes";
    case SidebarScope::Kind::untagged:
      return "untagged";
    case SidebarScope::Kind::todo:
      return "todo";
    case SidebarScope::Kind::today:
      return "today";
    case SidebarScope::Kind::locked:
      return "locked";
    case SidebarScope::Kind::archive:
      return "archive";
    case SidebarScope::Kind::trash:
      return "trash";
    default:
      return "other";
  }
}

// A result as one line: what to show, then the value names, with the tag and
// note lists written out.
std::string summary(const MobileXCallbackResult& result) {
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  if (result.noteID) add("note=" + *result.noteID);
  if (result.scope) add("scope=" + scopeText(*result.scope));
  if (result.query) add("query=" + *result.query);
  if (result.workspace) add("workspace=" + *result.workspace);
  if (result.changesWorkspace) add("changesWorkspace");
  if (result.header) add("header=" + *result.header);
  if (result.find) add("find=" + *result.find);
  if (result.edit) add("edit");
  if (result.renamedTagTo) add("renamed=" + *result.renamedTagFrom + ">" + *result.renamedTagTo);
  if (result.deletedTag) add("deleted=" + *result.deletedTag);
  for (const auto& [key, value] : result.values) add(key == "notes" || key == "tags" ? key + "=" + value : key);
  return text.empty() ? "(empty)" : text;
}

std::string failureText(const MobileXCallbackFailure& failure) {
  switch (failure.kind) {
    case Kind::missingParameter:
      return "missingParameter " + failure.parameter;
    case Kind::invalidRequest:
      return "invalidRequest";
    case Kind::unauthorized:
      return "unauthorized";
    case Kind::locked:
      return "locked";
    case Kind::missingNote:
      return "missingNote";
    case Kind::emptyNote:
      return "emptyNote";
    case Kind::missingHeader:
      return "missingHeader";
  }
  return "?";
}

class MobileXCallbackDispatcherTest : public ::testing::Test {
 protected:
  MobileXCallbackDispatcherTest() {
    lib.addNote("N1", "Plans\nfirst draft #work/ideas\n");
    lib.addNote("N2", "Secret\nkept #vault\n");
    lib.addNote("N3", "Old plans\n#work\n");
    lib.addNote("N4", "Plans\nthe older one\n");
    lib.execute("UPDATE note SET isLocked = 1 WHERE id = 'N2'");
    lib.execute("UPDATE note SET location = 'trash', modifiedAt = '2024-06-01 00:00:00.000' WHERE id = 'N4'");
  }

  MobileXCallbackDispatcher dispatcher() {
    auto store = std::make_shared<const NoteStore>(NoteStore(lib.library->database, std::nullopt, lib.library->paths));
    AutomationContext context = lib.context();
    context.fetcher = fetcher;
    return MobileXCallbackDispatcher(lib.library->database, store, context, [this] { return open; });
  }

  std::string run(const std::string& url) {
    try {
      auto runner = dispatcher();
      return summary(runner.dispatch(MobileXCallbackRequest::parse(url), token, selected, std::nullopt));
    } catch (const MobileXCallbackFailure& failure) {
      return failureText(failure);
    } catch (const Error& error) {
      return "error: " + error.description();
    }
  }

  testing::XCallbackLibrary lib;
  std::shared_ptr<URLFetcher> fetcher;
  std::optional<std::string> token = "T0K";
  std::optional<std::string> selected;
  bool open = true;
};

TEST_F(MobileXCallbackDispatcherTest, GoldenAnswers) {
  const std::pair<std::string, std::string> rows[] = {
      // Parsing refusals come before any action.
      {"ravonotes://x-callback-url/open-note?id=N1&id=N3", "invalidRequest"},
      {"ravonotes://x-callback-url/open-note?id=N1&edit=true", "invalidRequest"},
      {"ravonotes://x-callback-url:80/open-note?id=N1", "invalidRequest"},
      {"ravonotes://x-callback-url/open-note?id=N1#top", "invalidRequest"},
      {"ravonotes://elsewhere/open-note?id=N1", "invalidRequest"},
      {"otherapp://x-callback-url/open-note?id=N1", "invalidRequest"},
      {"ravonotes://x-callback-url/open-note?id=N1&x-success=javascript:alert(1)", "invalidRequest"},
      {"ravonotes://x-callback-url/open-note?id=N1&x-success=FILE:///etc/passwd", "invalidRequest"},
      {"ravonotes://x-callback-url/open-note?id=N1&x-error=ravonotes://x-callback-url/trash", "invalidRequest"},
      {"ravonotes://x-callback-url/open-note?id=N1&x-success=https://u:p@example.com/", "invalidRequest"},
      {"ravonotes://x-callback-url/Open-Note?id=N1", "invalidRequest"},
      // Opening: values only with the token; the newest of equal titles; trashed ones skipped on request.
      {"ravonotes://x-callback-url/open-note?id=N1&header=Next&search=draft&edit=yes",
       "note=N1 header=Next find=draft edit"},
      {"ravonotes://x-callback-url/open-note?id=N1&token=T0K",
       R"(note=N1 creationDate identifier is_trashed modificationDate note tags=["work/ideas"] title)"},
      {"ravonotes://x-callback-url/open-note?title=plans&open_note=no", "(empty)"},
      {"ravonotes://x-callback-url/open-note?title=plans&open_note=yes", "note=N4"},
      {"ravonotes://x-callback-url/open-note?title=plans&exclude_trashed=yes", "note=N1"},
      {"ravonotes://x-callback-url/open-note?id=N4&exclude_trashed=yes", "missingNote"},
      {"ravonotes://x-callback-url/open-note?id=N2", "locked"},
      {"ravonotes://x-callback-url/open-note?title=nothing%20like%20it", "missingNote"},
      {"ravonotes://x-callback-url/open-note", "missingParameter title"},
      {"ravonotes://x-callback-url/open-note?id=NOPE", "error: Note not found: NOPE"},
      // The token rule: the selected note, the tag list and every write need it.
      {"ravonotes://x-callback-url/open-note?selected=yes", "unauthorized"},
      {"ravonotes://x-callback-url/open-note?selected=yes&token=T0K", "missingNote"},
      {"ravonotes://x-callback-url/open-note?id=N1&pin=yes", "unauthorized"},
      {"ravonotes://x-callback-url/tags", "unauthorized"},
      {"ravonotes://x-callback-url/trash?id=N1", "unauthorized"},
      {"ravonotes://x-callback-url/archive?search=plans", "unauthorized"},
      {"ravonotes://x-callback-url/delete-tag?name=work", "unauthorized"},
      {"ravonotes://x-callback-url/rename-tag?name=work&new_name=job", "unauthorized"},
      {"ravonotes://x-callback-url/create?text=hello", "unauthorized"},
      {"ravonotes://x-callback-url/add-text?id=N1&text=more", "unauthorized"},
      {"ravonotes://x-callback-url/open-note?id=N1&token=T0k", "unauthorized"},
      {"ravonotes://x-callback-url/open-note?id=N1&token=T0K0", "unauthorized"},
      {"ravonotes://x-callback-url/open-note?id=N1&token=", "unauthorized"},
      {"ravonotes://x-callback-url/no-such-action?token=wrong", "unauthorized"},
      {"ravonotes://x-callback-url/no-such-action", "invalidRequest"},
      // Lists: scope and query always, notes with the token only, never locked ones.
      {"ravonotes://x-callback-url/open-tag?name=work,ideas", "scope=notes query=#work# or #ideas#"},
      {"ravonotes://x-callback-url/open-tag?name=work&search=draft", "scope=tag:work query=draft"},
      {"ravonotes://x-callback-url/open-tag?name=,", "invalidRequest"},
      {"ravonotes://x-callback-url/open-tag", "missingParameter name"},
      {"ravonotes://x-callback-url/search?tag=&term=x", "scope=tag: query=x"},
      {"ravonotes://x-callback-url/search?term=plans", "scope=notes query=plans"},
      {"ravonotes://x-callback-url/locked?search=x&token=T0K", "scope=locked query=x"},
      {"ravonotes://x-callback-url/search?term=kept&token=T0K", "scope=notes query=kept notes=[]"},
      {"ravonotes://x-callback-url/open-tag?name=work&token=T0K",
       R"(scope=tag:work query= notes=[{"creationDate":"2024-05-01T09:30:00Z","identifier":"N1",)"
       R"("modificationDate":"2024-05-01T09:30:00Z","pin":false,"tags":["work/ideas"],"title":"Plans"},)"
       R"({"creationDate":"2024-05-01T09:30:00Z","identifier":"N3","modificationDate":"2024-05-01T09:30:00Z",)"
       R"("pin":false,"tags":["work"],"title":"Old plans"}])"},
      {"ravonotes://x-callback-url/tags?token=T0K", R"(tags=[{"name":"vault"},{"name":"work"},{"name":"work/ideas"}])"},
      // Workspaces touch nothing.
      {"ravonotes://x-callback-url/open-workspace?name=Home", "workspace=Home changesWorkspace"},
      {"ravonotes://x-callback-url/open-workspace", "missingParameter name"},
      {"ravonotes://x-callback-url/close-workspace", "changesWorkspace"},
      // Tag rewrites refuse locked notes below the tag.
      {"ravonotes://x-callback-url/delete-tag?name=VAULT&token=T0K", "locked"},
      {"ravonotes://x-callback-url/rename-tag?name=work&token=T0K", "missingParameter new_name"},
  };
  for (const auto& [url, expected] : rows) {
    SCOPED_TRACE(url);
    EXPECT_EQ(run(url), expected);
  }
}

TEST_F(MobileXCallbackDispatcherTest, TheGateAndAMissingHostTokenRefuseEverything) {
  open = false;
  EXPECT_EQ(run("ravonotes://x-callback-url/open-note?id=N1"), "locked");
  EXPECT_EQ(run("ravonotes://x-callback-url/no-such-action"), "locked");
  EXPECT_EQ(run("ravonotes://x-callback-url/open-note?id=N1&token=wrong"), "unauthorized");  // the token comes first
  open = true;
  for (const std::optional<std::string>& host : {std::optional<std::string>(), std::optional<std::string>("")}) {
    token = host;
    EXPECT_EQ(run("ravonotes://x-callback-url/open-note?id=N1&token="), "unauthorized");
    EXPECT_EQ(run("ravonotes://x-callback-url/open-note?id=N1&token=T0K"), "unauthorized");
  }
}

TEST_F(MobileXCallbackDispatcherTest, WritesWithTheTokenChangeTheLibrary) {
  selected = "N3";
  EXPECT_EQ(run("ravonotes://x-callback-url/open-note?selected=yes&pin=yes&token=T0K&open_note=no"),
            R"(creationDate identifier is_trashed modificationDate note tags=["work"] title)");
  EXPECT_EQ(lib.count("SELECT isPinnedGlobal FROM note WHERE id = 'N3'"), 1);

  EXPECT_EQ(run("ravonotes://x-callback-url/rename-tag?name=work&new_name=job&token=T0K"), "renamed=work>job");
  EXPECT_NE(lib.textOf("N1")->find("#job/ideas"), std::string::npos);
  EXPECT_EQ(run("ravonotes://x-callback-url/trash?search=nothing%20matches&token=T0K"), "scope=trash");
  EXPECT_EQ(run("ravonotes://x-callback-url/trash?id=N2&token=T0K"), "locked");
  EXPECT_EQ(run("ravonotes://x-callback-url/archive?search=draft&token=T0K"), "scope=archive");
  EXPECT_EQ(lib.count("SELECT count(*) FROM note WHERE location = 'archive'"), 1);
  EXPECT_EQ(lib.count("SELECT count(*) FROM note WHERE id = 'N1' AND location = 'archive'"), 1);
  EXPECT_EQ(run("ravonotes://x-callback-url/delete-tag?name=job&token=T0K"), "deleted=job");
  EXPECT_EQ(lib.textOf("N3")->find("#job"), std::string::npos);
  EXPECT_EQ(run("ravonotes://x-callback-url/trash?token=T0K"), "missingParameter search");
}

TEST_F(MobileXCallbackDispatcherTest, CreateIsAtMostOncePerRequest) {
  const std::string url = "ravonotes://x-callback-url/create?title=Inbox&text=milk&tags=home,errands&pin=yes&token=T0K";
  auto runner = dispatcher();
  const auto first = runner.dispatch(MobileXCallbackRequest::parse(url), token, selected, std::nullopt);
  ASSERT_TRUE(first.noteID);
  EXPECT_EQ(first.values.at("title"), "Inbox");
  EXPECT_EQ(*lib.textOf(*first.noteID), "# Inbox\nmilk\n#home\n#errands");
  // The same request again (another token or callback does not make it new).
  const auto again =
      runner.dispatch(MobileXCallbackRequest::parse(url + "&x-success=myapp://ok"), token, selected, std::nullopt);
  EXPECT_EQ(again.noteID, first.noteID);
  EXPECT_EQ(again.receipt, first.receipt);
  EXPECT_EQ(lib.count("SELECT count(*) FROM note WHERE title = 'Inbox'"), 1);

  const std::pair<std::string, std::string> rows[] = {
      {"create?token=T0K", "emptyNote"},
      {"create?text=%20%0A&token=T0K", "emptyNote"},
      {"create?text=x&type=rtf&token=T0K", "invalidRequest"},
      {"create?text=x&type=HTML&token=T0K", "invalidRequest"},
      {"create?text=x&filename=a.txt&token=T0K", "missingParameter file"},
      {"create?file=aGk=&filename=../a.txt&token=T0K", "invalidRequest"},
      {"create?file=not*base64&filename=a.txt&token=T0K", "invalidRequest"},
      {"create?text=x&tags=bad%23tag%23&token=T0K", "error"},
      {"create?file=aGk=&filename=a.txt&open_note=no&token=T0K", "identifier title"},
  };
  for (const auto& [action, expected] : rows) {
    SCOPED_TRACE(action);
    const std::string outcome = run("ravonotes://x-callback-url/" + action);
    EXPECT_EQ(outcome.substr(0, expected.size()), expected);
  }
  // A refused tag leaves no half-made note behind.
  EXPECT_EQ(lib.count("SELECT count(*) FROM note WHERE text LIKE 'x%'"), 0);
}

TEST_F(MobileXCallbackDispatcherTest, TwoProcessesSendingTheSameCreateMakeOneNote) {
  const std::string url = "ravonotes://x-callback-url/create?title=Once&text=at%20most&token=T0K";
  const std::filesystem::path root = lib.library->paths.root();
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 1;
      try {
        const AutomationLibrary own =
            AutomationLibrary::open(root.string(), {}, AppPaths(lib.folder.path() / "production"));
        auto store = std::make_shared<const NoteStore>(NoteStore(own.database, std::nullopt, own.paths));
        MobileXCallbackDispatcher runner(own.database, store, lib.context(), nullptr);
        const auto result = runner.dispatch(MobileXCallbackRequest::parse(url), "T0K", std::nullopt, std::nullopt);
        std::ofstream(lib.folder.path() / ("answer" + std::to_string(child))) << result.values.at("identifier");
        status = 0;
      } catch (...) {
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string first, second;
  std::ifstream(lib.folder.path() / "answer0") >> first;
  std::ifstream(lib.folder.path() / "answer1") >> second;
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_EQ(lib.count("SELECT count(*) FROM note WHERE title = 'Once'"), 1);
}

TEST_F(MobileXCallbackDispatcherTest, AddTextPlacesTextByMode) {
  lib.addNote("S1", "Plan\n## Steps\none\n## Later\nlast\n");
  const std::pair<std::string, std::string> rows[] = {
      {"mode=append&text=%20more", "Plan\n## Steps\none\n## Later\nlast\n more"},
      {"mode=append&new_line=yes&text=more", "Plan\n## Steps\none\n## Later\nlast\nmore\n"},
      {"mode=prepend&header=steps&text=zero", "Plan\n## Steps\nzero\none\n## Later\nlast\n"},
      {"mode=replace&header=Steps&text=two", "Plan\n## Steps\ntwo\n## Later\nlast\n"},
      {"mode=replace&text=all%20new", "Plan\nall new"},
      {"mode=replace_all&text=gone", "gone"},
  };
  for (const auto& [parameters, text] : rows) {
    SCOPED_TRACE(parameters);
    lib.execute(
        "UPDATE note SET text = 'Plan' || char(10) || '## Steps' || char(10) || 'one' || char(10) || "
        "'## Later' || char(10) || 'last' || char(10) WHERE id = 'S1'");
    EXPECT_EQ(run("ravonotes://x-callback-url/add-text?id=S1&token=T0K&open_note=no&" + parameters).substr(0, 12),
              "creationDate");
    EXPECT_EQ(lib.textOf("S1"), text);
  }
  const std::pair<std::string, std::string> refusals[] = {
      {"add-text?id=S1&mode=replace_all&header=nowhere&text=x&token=T0K", "missingHeader"},
      {"add-text?id=S1&mode=&text=x&token=T0K", "invalidRequest"},
      {"add-text?id=S1&mode=Append&text=x&token=T0K", "invalidRequest"},
      {"add-text?id=N2&text=x&token=T0K", "locked"},
      {"add-file?id=S1&text=x&token=T0K", "missingParameter file"},
  };
  for (const auto& [action, expected] : refusals) {
    SCOPED_TRACE(action);
    EXPECT_EQ(run("ravonotes://x-callback-url/" + action), expected);
  }
  EXPECT_EQ(
      run("ravonotes://x-callback-url/add-file?id=S1&file=aGk=&filename=hi.txt&token=T0K&open_note=no").substr(0, 12),
      "creationDate");
  EXPECT_NE(lib.textOf("S1")->find("hi.txt"), std::string::npos);
}

TEST_F(MobileXCallbackDispatcherTest, HTMLBodiesBecomeMarkdownWithTheirPictures) {
  struct Case {
    std::string query;
    std::string outcome;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"text=%3Cb%3EHi%3C/b%3E%3Cp%3Ebody%20%3Ci%3Ehere%3C/i%3E%3C/p%3E", "note identifier title", "# Hi\nbody *here*"},
      {"text=%3Cp%3Eintro%3C/p%3E%3Cimg%20src=%22img/a.png%22%3E%3Ca%20href='/x'%3Elink%3C/a%3E"
       "&url=https://example.com/dir/page",
       "note identifier title", "# intro\n![](https://example.com/dir/img/a.png)[link](https://example.com/x)"},
      {"text=%3Cp%3Ex%3C/p%3E&url=not%20a%20url", "note identifier title", "# x"},
      {"text=%3Cp%3Ex%3C/p%3E&url=ftp://example.com/", "invalidRequest", std::nullopt},
      {"text=%3Cscript%3Ex%3C/script%3E", "emptyNote", std::nullopt},
      {"text=%3Cp%3Ea%3C/p%3E&title=T", "note identifier title", "# T\n# a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string url = "ravonotes://x-callback-url/create?type=html&token=T0K&" + c.query;
    std::optional<std::string> noteID;
    std::string outcome;
    try {
      auto runner = dispatcher();
      MobileXCallbackResult result = runner.dispatch(MobileXCallbackRequest::parse(url), token, selected, std::nullopt);
      noteID = result.noteID;
      outcome = summary(result);
    } catch (const MobileXCallbackFailure& failure) {
      outcome = failureText(failure);
    }
    EXPECT_EQ(outcome.substr(0, 4) == "note" ? "note " + outcome.substr(outcome.find(' ') + 1) : outcome, c.outcome);
    if (c.text && noteID) EXPECT_EQ(lib.textOf(*noteID), *c.text);
  }

  // An embedded picture is stored with the note under the name its link uses.
  const std::string picture =
      "ravonotes://x-callback-url/create?type=html&token=T0K&text=%3Cp%3EPic%3C/p%3E"
      "%3Cimg%20src=%22data:image/png;base64,iVBORw0KGgo=%22%3E";
  auto runner = dispatcher();
  const auto made = runner.dispatch(MobileXCallbackRequest::parse(picture), token, selected, std::nullopt);
  ASSERT_TRUE(made.noteID);
  EXPECT_EQ(lib.textOf(*made.noteID), "# Pic\n![](image.png)");
  EXPECT_TRUE(std::filesystem::exists(lib.library->paths.attachments() / *made.noteID / "image.png"));
}

TEST_F(MobileXCallbackDispatcherTest, GrabURLMakesANoteOfADownloadedPageAtMostOnce) {
  testing::TestNetwork network;
  const std::pair<std::string, std::string> refusals[] = {
      {"grab-url?url=https://files.example/articles/page.html", "unauthorized"},
      {"grab-url?token=T0K", "missingParameter url"},
      {"grab-url?url=&token=T0K", "missingParameter url"},
      {"grab-url?url=https://files.example/articles/page.html&token=T0K",
       "error: Could not fetch the URL (no network access)"},
  };
  for (const auto& [action, expected] : refusals) {
    SCOPED_TRACE(action);
    EXPECT_EQ(run("ravonotes://x-callback-url/" + action), expected);
  }

  fetcher = network.fetcher();
  const std::pair<std::string, std::string> failures[] = {
      {"grab-url?url=http://files.example/articles/page.html&token=T0K", "error: Only https:// URLs are supported"},
      {"grab-url?url=https://127.0.0.1/page.html&token=T0K",
       "error: Refusing to fetch a local or private network address"},
      {"grab-url?url=https://files.example/latin1.html&token=T0K", "invalidRequest"},
      {"grab-url?url=https://files.example/missing.html&token=T0K", "error: Could not fetch the URL (HTTP 404)"},
  };
  for (const auto& [action, expected] : failures) {
    SCOPED_TRACE(action);
    EXPECT_EQ(run("ravonotes://x-callback-url/" + action), expected);
  }
  EXPECT_EQ(lib.count("SELECT count(*) FROM note"), 4);

  const std::string page = "ravonotes://x-callback-url/grab-url?url=https://files.example/articles/page.html&token=T0K";
  auto runner = dispatcher();
  const auto first = runner.dispatch(MobileXCallbackRequest::parse(page + "&tags=web"), token, selected, std::nullopt);
  ASSERT_TRUE(first.noteID);
  EXPECT_EQ(first.values.at("title"), "Field notes");
  EXPECT_TRUE(first.receipt);
  EXPECT_EQ(lib.textOf(*first.noteID),
            "# Field notes\nSee [more](https://files.example/articles/more.html) and [top](#top).\n"
            "![](https://files.example/photo.png)\n#web");
  const int downloads = network.connections();
  const auto again = runner.dispatch(MobileXCallbackRequest::parse(page + "&tags=web"), token, selected, std::nullopt);
  EXPECT_EQ(again.noteID, first.noteID);
  EXPECT_EQ(network.connections(), downloads);  // answered from the receipt, nothing fetched

  // Without waiting for an answer every request makes its own note.
  for (int k = 0; k < 2; ++k) {
    const auto loose = runner.dispatch(MobileXCallbackRequest::parse(page + "&wait=no"), token, selected, std::nullopt);
    EXPECT_TRUE(loose.noteID);
    EXPECT_TRUE(loose.values.empty());
    EXPECT_FALSE(loose.receipt);
  }
  EXPECT_EQ(lib.count("SELECT count(*) FROM note WHERE title = 'Field notes'"), 3);

  // The library locked while the page was downloading: nothing is written.
  int gateChecks = 0;
  auto store = std::make_shared<const NoteStore>(NoteStore(lib.library->database, std::nullopt, lib.library->paths));
  AutomationContext context = lib.context();
  context.fetcher = fetcher;
  MobileXCallbackDispatcher gated(lib.library->database, store, context, [&] { return ++gateChecks == 1; });
  try {
    (void)gated.dispatch(MobileXCallbackRequest::parse(page + "&title=Other"), token, selected, std::nullopt);
    ADD_FAILURE() << "the closed gate was not checked after the download";
  } catch (const MobileXCallbackFailure& failure) {
    EXPECT_EQ(failure.kind, Kind::locked);
  }
  EXPECT_EQ(lib.count("SELECT count(*) FROM note WHERE title = 'Other'"), 0);
}

TEST(MobileXCallbackRequestTest, CallbackURLsGetTheValuesInKeyOrder) {
  const auto url = [](const char* text) { return std::optional<std::string>(text); };
  EXPECT_EQ(MobileXCallbackRequest::callbackURL(std::nullopt, {{"a", "1"}}), std::nullopt);
  EXPECT_EQ(MobileXCallbackRequest::callbackURL(url("myapp://done?b=old&keep=1"), {{"b", "new"}, {"a", "x y&z"}}),
            "myapp://done?keep=1&a=x%20y%26z&b=new");
  EXPECT_EQ(MobileXCallbackRequest::callbackURL(url("myapp://done"), {}), "myapp://done");
  EXPECT_EQ(MobileXCallbackRequest::callbackURL(url("not a url"), {{"a", "1"}}), std::nullopt);

  const auto request = MobileXCallbackRequest::parse(
      "ravonotes://x-callback-url/search?term=a%2Bb+c&x-success=myapp%3A%2F%2Fok&x-cancel=myapp://no&flag");
  EXPECT_EQ(request.action, "search");
  EXPECT_EQ(request.success, "myapp://ok");
  EXPECT_EQ(request.failure, std::nullopt);
  EXPECT_EQ(request.parameters,
            (std::map<std::string, std::string>{{"term", "a+b+c"}, {"x-cancel", "myapp://no"}, {"flag", ""}}));
  EXPECT_THROW((void)MobileXCallbackRequest::parse("ravonotes://x-callback-url/search?term=" +
                                                   std::string(MobileXCallbackRequest::maxURLBytes, 'a')),
               MobileXCallbackFailure);
}

}  // namespace
}  // namespace ravo
