// The x-callback executor on a real library: URL -> outcome -> callback URL.
#include <gtest/gtest.h>

#include "XCallbackLibrary.h"

namespace ravo {
namespace {

class XCallbackExecutorTest : public ::testing::Test, public testing::XCallbackLibrary {
 protected:
  void SetUp() override {
    addNote("n1", "# Plan\nfirst line\n#work\n");
    addNote("n2", "# Locked\nsecret\n- [ ] task\n");
    execute("UPDATE note SET isLocked = 1 WHERE id = 'n2'");
    addNote("n3", "# Old\ntrash me\n");
    execute("UPDATE note SET location = 'trash' WHERE id = 'n3'");
    addNote("n4", "# Home\n- [ ] fix door\n#home\n");
  }

  // The callback URL that answers the request, with x-success cb://ok and
  // x-error cb://err; "-" when none.
  std::string answer(const std::string& request) {
    const std::string separator = request.find('?') == std::string::npos ? "?" : "&";
    const XCallbackRequest parsed = XCallbackRequest::parse("ravonotes://x-callback-url/" + request + separator +
                                                            "x-success=cb%3A%2F%2Fok&x-error=cb%3A%2F%2Ferr");
    return executor().execute(parsed).callbackURL(parsed).value_or("-");
  }
};

TEST_F(XCallbackExecutorTest, GoldenAnswers) {
  const std::string planValues =
      "note=%23%20Plan%0Afirst%20line%0A%23work%0A&identifier=n1&title=Plan&tags=%5B%22work%22%5D&is_trashed=no&"
      "modificationDate=2024-05-01T09%3A30%3A00Z&creationDate=2024-05-01T09%3A30%3A00Z";
  const std::vector<std::pair<std::string, std::string>> cases = {
      // open-note, with and without the token
      {"open-note?id=n1", "cb://ok"},
      {"open-note?id=n1&token=T0K", "cb://ok?" + planValues},
      {"open-note?title=PLAN&id=n1&token=T0K", "cb://ok?" + planValues},
      {"open-note?title=plan", "cb://ok"},
      {"open-note?id=nope", "cb://err?errorCode=2&errorMessage=Note%20not%20found"},
      {"open-note?id=nope&token=T0K", "cb://err?errorCode=2&errorMessage=Note%20not%20found%3A%20nope"},
      {"open-note?title=nothing&token=T0K", "cb://err?errorCode=2&errorMessage=Note%20not%20found%3A%20nothing"},
      {"open-note", "cb://err?errorCode=1&errorMessage=Invalid%20parameter"},
      {"open-note?id=n2&token=T0K", "cb://err?errorCode=3&errorMessage=Note%20is%20locked%20or%20read-only"},
      {"open-note?id=n3&token=T0K&exclude_trashed=yes", "cb://err?errorCode=2&errorMessage=Note%20not%20found%3A%20n3"},
      {"open-note?id=n3&exclude_trashed=no", "cb://ok"},
      {"open-note?selected=yes&id=n1", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"open-note?selected=yes&token=T0K",
       "cb://err?errorCode=2&errorMessage=Note%20not%20found%3A%20no%20note%20is%20selected"},
      // wrong tokens fail every action, with the generic text only
      {"open-note?id=n1&token=", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"open-note?id=n1&token=T0", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"open-note?id=n1&token=T0KK", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"open-note?id=n1&token=t0k", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"close-workspace?token=x", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      // actions that need the token
      {"tags", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"tags?token=T0K", "cb://ok?tags=%5B%7B%22name%22%3A%22home%22%7D%2C%7B%22name%22%3A%22work%22%7D%5D"},
      {"rename-tag?name=work&new_name=job", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"rename-tag?token=T0K&name=work", "cb://err?errorCode=1&errorMessage=name%20and%20new_name%20are%20required"},
      {"rename-tag?token=T0K&name=work&new_name=home",
       "cb://err?errorCode=1&errorMessage=Tag%20already%20exists%3A%20%23home.%20Use%20--force%20to%20merge."},
      {"delete-tag?name=work", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"delete-tag?token=T0K", "cb://err?errorCode=1&errorMessage=name%20is%20required"},
      {"trash?id=n1", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"archive?id=n1", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"trash?search=x", "cb://ok"},
      {"archive", "cb://err?errorCode=1&errorMessage=Invalid%20parameter"},
      {"add-text?id=n1&text=x&mode=replace", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"add-text?id=n1&text=x&mode=REPLACE_ALL", "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      {"add-file?id=n1&file=QQ%3D%3D&filename=a.txt&mode=replace",
       "cb://err?errorCode=4&errorMessage=Invalid%20or%20missing%20token"},
      // parameters
      {"add-text?id=n1&text=x&mode=overwrite&token=T0K",
       "cb://err?errorCode=1&errorMessage=Invalid%20mode%3A%20overwrite%20%28use%20prepend%2C%20append%2C%20replace_"
       "all%20or%20replace%29"},
      {"add-text?id=n1&token=T0K", "cb://err?errorCode=1&errorMessage=Nothing%20to%20add%3A%20text%20is%20required"},
      {"add-text?id=n2&text=x&token=T0K", "cb://err?errorCode=3&errorMessage=Note%20is%20locked%3A%20n2"},
      {"add-text?id=n1&text=x&header=Nope&token=T0K",
       "cb://err?errorCode=1&errorMessage=Header%20not%20found%3A%20Nope"},
      {"add-file?id=n1&file=QQ%3D%3D&token=T0K",
       "cb://err?errorCode=1&errorMessage=file%20and%20filename%20are%20required"},
      {"add-file?id=n1&file=QQ&filename=a.txt&token=T0K",
       "cb://err?errorCode=1&errorMessage=file%20is%20not%20valid%20base64"},
      {"add-file?id=n1&file=QQ%3D%3D&filename=..&token=T0K",
       "cb://err?errorCode=1&errorMessage=Invalid%20filename%3A%20.."},
      {"create?text=%20%0A&token=T0K", "cb://err?errorCode=1&errorMessage=Empty%20notes%20are%20not%20allowed"},
      {"create?title=x&file=QQ%3D%3D&token=T0K",
       "cb://err?errorCode=1&errorMessage=file%20and%20filename%20must%20be%20given%20together"},
      // lists and the application's own steps
      {"open-tag?name=%2C%20%2C", "cb://err?errorCode=1&errorMessage=Invalid%20parameter"},
      {"open-tag?name=home", "cb://ok"},
      {"untagged", "cb://ok"},
      {"locked?token=T0K", "cb://ok"},
      {"search?term=plan", "cb://ok"},
      {"open-workspace", "cb://err?errorCode=1&errorMessage=Invalid%20parameter"},
      {"open-workspace?name=Work", "cb://ok"},
      {"close-workspace", "cb://ok"},
      {"grab-url?url=https%3A%2F%2Fexample.com&token=T0K",
       "cb://err?errorCode=5&errorMessage=grab-url%20is%20not%20supported%3A%20Ravo%20Notes%20does%20not%20fetch%20web%"
       "20pages"},
  };
  for (const auto& [request, expected] : cases) {
    SCOPED_TRACE(request);
    EXPECT_EQ(answer(request), expected);
  }
  // None of the refused requests changed a note.
  EXPECT_EQ(textOf("n1"), "# Plan\nfirst line\n#work\n");
  EXPECT_EQ(count("SELECT COUNT(*) FROM note WHERE location = 'notes'"), 3);
}

TEST_F(XCallbackExecutorTest, UserInterfaceSteps) {
  using namespace xcallbackUI;
  EXPECT_EQ(run("ravonotes://x-callback-url/open-note?id=n1&header=H&search=S&new_window=yes&edit=YES&float=no&"
                "show_window=no")
                .ui,
            XCallbackUIIntent(OpenNote{"n1", "H", true, false, true, "S", false}));
  EXPECT_EQ(run("ravonotes://x-callback-url/open-note?id=n1&open_note=no").ui, XCallbackUIIntent(None{}));
  // A locked note is still opened; nothing else happens (no pin).
  const XCallbackOutcome locked = run("ravonotes://x-callback-url/open-note?id=n2&pin=yes");
  EXPECT_EQ(locked.ui, XCallbackUIIntent(OpenNote{.id = "n2"}));
  EXPECT_EQ(locked.failure, XCallbackFailure(3, "Note is locked: n2"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM note WHERE isPinnedGlobal = 1"), 0);
  // Pinning needs no token.
  EXPECT_EQ(run("ravonotes://x-callback-url/open-note?id=n1&pin=yes").success, XCallbackPairs{});
  EXPECT_EQ(count("SELECT COUNT(*) FROM note WHERE isPinnedGlobal = 1 AND id = 'n1'"), 1);

  EXPECT_EQ(run("ravonotes://x-callback-url/open-tag?name=work,home").ui,
            XCallbackUIIntent(Select{SidebarScope::tag("work"), std::nullopt, true}));
  EXPECT_EQ(run("ravonotes://x-callback-url/search?term=plan&tag=work&show_window=no").ui,
            XCallbackUIIntent(Select{SidebarScope::tag("work"), "plan", false}));
  EXPECT_EQ(run("ravonotes://x-callback-url/search?term=").ui, XCallbackUIIntent(Select{SidebarScope::notes()}));
  EXPECT_EQ(run("ravonotes://x-callback-url/trash?search=old").ui,
            XCallbackUIIntent(Select{SidebarScope::trash(), "old", true}));
  EXPECT_EQ(run("ravonotes://x-callback-url/locked?search=a").ui,
            XCallbackUIIntent(Select{SidebarScope::locked(), "a", true}));
  EXPECT_EQ(run("ravonotes://x-callback-url/open-workspace?name=Work").ui, XCallbackUIIntent(OpenWorkspace{"Work"}));
}

TEST_F(XCallbackExecutorTest, ListsWithTheTokenLeaveLockedNotesOut) {
  const XCallbackOutcome todo = run("ravonotes://x-callback-url/todo?token=T0K");
  ASSERT_TRUE(todo.success);
  EXPECT_EQ(*todo.success,
            (XCallbackPairs{{"notes",
                             "[{\"title\":\"Home\",\"identifier\":\"n4\",\"modificationDate\":\"2024-05-01T09:30:00Z\","
                             "\"creationDate\":\"2024-05-01T09:30:00Z\",\"pin\":\"no\",\"tags\":[\"home\"]}]"}}));
  const XCallbackOutcome tag = run("ravonotes://x-callback-url/open-tag?name=home,work,home&token=T0K");
  ASSERT_TRUE(tag.success);
  const std::string notes = tag.success->at(0).second;
  EXPECT_LT(notes.find("\"n4\""), notes.find("\"n1\""));
  EXPECT_EQ(notes.find("tags"), std::string::npos);
  EXPECT_EQ(notes.find("\"n4\"", notes.find("\"n4\"") + 1), std::string::npos);
}

TEST_F(XCallbackExecutorTest, MovesAndTagChangesWithTheToken) {
  EXPECT_EQ(answer("trash?id=n1&token=T0K"), "cb://ok");
  EXPECT_EQ(count("SELECT COUNT(*) FROM note WHERE id = 'n1' AND location = 'trash'"), 1);
  EXPECT_EQ(answer("archive?id=n4&token=T0K"), "cb://ok");
  EXPECT_EQ(count("SELECT COUNT(*) FROM note WHERE id = 'n4' AND location = 'archive'"), 1);
  EXPECT_EQ(answer("rename-tag?name=home&new_name=house&token=T0K"), "cb://ok");
  EXPECT_NE(textOf("n4")->find("#house"), std::string::npos);
  EXPECT_EQ(answer("delete-tag?name=house&token=T0K"), "cb://ok");
  EXPECT_EQ(textOf("n4")->find("#house"), std::string::npos);
}

struct AddTextCase {
  std::string text;
  std::string query;
  std::string expected;
};

TEST_F(XCallbackExecutorTest, AddTextPlacesTheText) {
  const std::vector<AddTextCase> cases = {
      {"Title\nlast line", "text=x", "Title\nlast linex"},
      {"Title\nlast line", "text=x&new_line=yes", "Title\nlast line\nx\n"},
      {"Title", "text=x", "Title\nx\n"},
      {"Title\nbody\n#tag\n", "text=x&mode=prepend", "Title\nx\nbody\n#tag\n"},
      {"---\na: 1\n---\nTitle\nold", "text=new&mode=replace&token=T0K", "---\na: 1\n---\nTitle\nnew"},
      {"---\na: 1\n---\nTitle\nold", "text=new&mode=replace_all&token=T0K", "new"},
      {"Title\n## Plans\nold\n## Plans\nkeep\n## Next\nrest\n", "text=done&header=plans&mode=replace&token=T0K",
       "Title\n## Plans\ndone\n## Plans\nkeep\n## Next\nrest\n"},
      {"Title\n## A\none\n\n## B\n", "text=!&header=a", "Title\n## A\none!\n\n## B\n"},
      {"Title\nbody", "tags=a,%20b", "Title\nbody\n#a\n#b"},
  };
  int index = 0;
  for (const AddTextCase& row : cases) {
    SCOPED_TRACE(row.query);
    const std::string id = "a" + std::to_string(++index);
    addNote(id, row.text);
    const XCallbackOutcome outcome = run("ravonotes://x-callback-url/add-text?id=" + id + "&" + row.query);
    EXPECT_FALSE(outcome.failure) << outcome.failure->message;
    EXPECT_EQ(textOf(id), row.expected);
  }
  // With the token the answer carries the text and the title, else the id.
  EXPECT_EQ(run("ravonotes://x-callback-url/add-text?id=a1&text=y&token=T0K").success,
            (XCallbackPairs{{"note", "Title\nlast linexy"}, {"title", "Title"}}));
  EXPECT_EQ(run("ravonotes://x-callback-url/add-text?id=a1&text=z").success, (XCallbackPairs{{"identifier", "a1"}}));
}

TEST_F(XCallbackExecutorTest, AddTextNeverDropsAttachmentLinksSilently) {
  addNote("f", "Title\nold");
  EXPECT_FALSE(run("ravonotes://x-callback-url/add-file?id=f&file=aGk%3D&filename=hi.txt").failure);
  const std::string withLink = *textOf("f");
  EXPECT_NE(withLink.find("hi.txt"), std::string::npos);
  const XCallbackOutcome outcome = run("ravonotes://x-callback-url/add-text?id=f&text=new&mode=replace&token=T0K");
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->code, 6);
  EXPECT_EQ(textOf("f"), withLink);
}

TEST_F(XCallbackExecutorTest, AddFilePutsItsLinkOnALineOfItsOwn) {
  addNote("f", "Title\n## A\none\n## B\ntwo\n");
  const XCallbackOutcome outcome =
      run("ravonotes://x-callback-url/add-file?id=f&file=aGk%3D&filename=hi.txt&header=A&token=T0K");
  ASSERT_FALSE(outcome.failure) << outcome.failure->message;
  EXPECT_EQ(textOf("f"), "Title\n## A\none\n[hi.txt](hi.txt)<!-- {\"embed\":\"true\"} -->\n## B\ntwo\n");
  EXPECT_EQ(outcome.success, (XCallbackPairs{{"note", *textOf("f")}}));
}

TEST_F(XCallbackExecutorTest, FileSizeLimits) {
  maxAttachmentBytes = 6;  // at most 8 base64 characters
  addNote("f", "Title");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"QUJDREVG", ""},                                                              // 6 bytes
      {"QUJD%0AREVG", ""},                                                           // line breaks do not count
      {"QUJDREVGRw%3D%3D", "Attachment is larger than 6 bytes"},                     // 7 bytes, 12 characters
      {"QUJD%0A%0A%0A%0A%0A%0A%0A%0AREVG", ""},                                      // 16 characters with line breaks
      {"QUJD%0A%0A%0A%0A%0A%0A%0A%0A%0AREVG", "Attachment is larger than 6 bytes"},  // 17: over twice the limit
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    const XCallbackOutcome outcome =
        run("ravonotes://x-callback-url/add-file?id=f&filename=a.txt&token=T0K&file=" + file);
    EXPECT_EQ(outcome.failure ? outcome.failure->message : "", message);
  }
}

}  // namespace
}  // namespace ravo
