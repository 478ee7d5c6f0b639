// The bridge controller with the real editor page in real web views, over
// real note sessions of a temporary library, on the real main loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LibraryEditorEnvironment.h"
#include "RavoNotes/EditorHost/BlockMenuPopover.h"
#include "RavoNotes/EditorHost/EditorBridgeController.h"
#include "RavoNotes/EditorHost/WebKitEditorPage.h"
#include "RavoNotes/MainLoop/MainLoopExecutor.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Crypto/Digest.h"

namespace ravo::app {
namespace {

using namespace std::chrono_literals;

std::filesystem::path pageFolder() {
  const char* binary = std::getenv("RAVONOTES_TEST_BINARY_DIR");
  return std::filesystem::path(binary ? binary : ".") / "RavoNotes" / "Editor";
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  guint timer = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(timer);
  return ok;
}

// Runs `body` as an asynchronous function in the page and gives its value as JSON.
nlohmann::json call(WebKitWebView* view, const std::string& body) {
  struct Result {
    bool done = false;
    std::string json;
  } result;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* result = static_cast<Result*>(data);
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
        if (value) {
          char* json = jsc_value_to_json(value, 0);
          result->json = json ? json : "null";
          g_free(json);
          g_object_unref(value);
        }
        result->done = true;
      },
      &result);
  EXPECT_TRUE(waitFor([&] { return result.done; })) << body;
  return result.json.empty() ? nlohmann::json() : nlohmann::json::parse(result.json);
}

// One window with its editor.
struct Editor {
  Editor(std::shared_ptr<EditorEnvironment> environment, std::shared_ptr<DebounceScheduler> scheduler,
         AssetSources sources = {}) {
    static const bool initialized = [] {
      gtk_init();
      return true;
    }();
    (void)initialized;
    page = std::make_shared<WebKitEditorPage>(pageFolder(), std::move(sources));
    EditorBridgeController::Options options;
    options.scheduler = std::move(scheduler);
    options.openExternally = [this](const std::string& url) { opened.push_back(url); };
    options.replaceWebView = [this] { page->replaceWebView(); };
    controller = EditorBridgeController::create(environment, page, options);
    page->attach(controller);
    window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_child(GTK_WINDOW(window), page->widget());
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(waitFor([&] { return controller->isEditorReady(); })) << "the page never reported ready";
  }
  ~Editor() {
    gtk_window_destroy(GTK_WINDOW(window));
    controller.reset();
    page.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  WebKitWebView* view() const { return page->view().webView(); }

  // The page's checksum of its text, through the bridge.
  std::string checksum() {
    std::optional<std::string> answer;
    bool done = false;
    controller->requestChecksum([&](const auto&, const std::optional<std::string>& sha) {
      answer = sha;
      done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return answer.value_or("");
  }

  void typeText(const std::string& text) {
    call(view(), "document.execCommand('insertText', false, " + nlohmann::json(text).dump() + "); return true;");
  }

  std::shared_ptr<WebKitEditorPage> page;
  std::shared_ptr<EditorBridgeController> controller;
  std::vector<std::string> opened;
  GtkWidget* window = nullptr;
};

class EditorHostTest : public ::testing::Test {
 protected:
  ravo::testing::LibraryBuilder library{Date(std::chrono::seconds(1'700'000'000))};
  std::shared_ptr<Executor> mainLoop = std::make_shared<MainLoopExecutor>();
  std::shared_ptr<DebounceScheduler> scheduler = std::make_shared<TaskDebounceScheduler>(mainLoop);
  std::shared_ptr<ravo::testing::LibraryEnvironment> environment =
      std::make_shared<ravo::testing::LibraryEnvironment>(library, scheduler);
};

TEST_F(EditorHostTest, TypingReachesTheNoteAndEveryWindowOnItAndAnOutsideEditReachesThePages) {
  const std::string noteId = library.addNote("# Shared\nbody");
  Editor first(environment, scheduler);
  Editor second(environment, scheduler);
  first.controller->showNote(noteId, 13);
  second.controller->showNote(noteId);
  first.controller->focus();
  first.controller->selectRange(13, 13);
  ASSERT_TRUE(waitFor([&] { return first.controller->status().selection() == SelectionRange{13, 13}; }));
  first.typeText(" typed 😀");
  auto session = environment->existingSession(noteId);
  ASSERT_TRUE(waitFor([&] { return session->text() == "# Shared\nbody typed 😀"; })) << session->text();
  ASSERT_TRUE(waitFor([&] { return second.checksum() == crypto::sha256Hex(session->text()); }));
  EXPECT_EQ(first.checksum(), crypto::sha256Hex(session->text()));

  // Another program writes the note; the session takes it in and both pages follow.
  const Note stored = *library.store().note(noteId);
  session->flush();
  const Note flushed = *library.store().note(noteId);
  library.store().updateText(noteId, flushed.text + "\nfrom the tool", flushed.revision, library.lastDate());
  (void)session->handleExternalChange();
  EXPECT_EQ(session->text(), "# Shared\nbody typed 😀\nfrom the tool") << stored.text;
  for (Editor* editor : {&first, &second}) {
    EXPECT_TRUE(waitFor([&] { return editor->checksum() == crypto::sha256Hex(session->text()); }));
  }
}

TEST_F(EditorHostTest, OnlyTheEditorPageLoadsAndActivatedWebLinksReachTheOpener) {
  const std::string noteId = library.addNote("text");
  Editor editor(environment, scheduler);
  editor.controller->showNote(noteId);
  call(editor.view(),
       "const a = document.createElement('a'); a.href = 'https://example.com/linked'; document.body.append(a);"
       "a.click(); return true;");
  EXPECT_TRUE(waitFor([&] { return !editor.opened.empty(); }, 5s));
  EXPECT_EQ(editor.opened, std::vector<std::string>{"https://example.com/linked"});
  for (const char* target :
       {"file:///etc/passwd", "mailto:someone@example.com",
        "quendrel-asset://attachment/0190f3c2-1a7b-7c3d-9e4f-5a6b7c8d9e0f/a.html", "https://example.com/by-script"}) {
    SCOPED_TRACE(target);
    call(editor.view(), std::string("window.__stay = 1; location.href = '") + target + "'; return true;");
    // Give a navigation time to happen, then check the page is the same one.
    g_usleep(200'000);
    waitFor([] { return false; }, 300ms);
    EXPECT_EQ(call(editor.view(), "return window.__stay === 1 && location.href"),
              std::string(AssetSchemeHandler::editorPageURL));
  }
  EXPECT_EQ(editor.opened.size(), 1u);
}

TEST_F(EditorHostTest, AKilledWebProcessIsReloadedWithItsNote) {
  const std::string noteId = library.addNote("survives a crash");
  Editor editor(environment, scheduler);
  editor.controller->showNote(noteId);
  ASSERT_TRUE(waitFor([&] { return editor.checksum() == crypto::sha256Hex("survives a crash"); }));
  webkit_web_view_terminate_web_process(editor.view());
  ASSERT_TRUE(waitFor([&] { return !editor.controller->isEditorReady(); }, 5s));
  ASSERT_TRUE(waitFor([&] { return editor.controller->isEditorReady() && editor.controller->status().showsNote(); }));
  EXPECT_EQ(editor.checksum(), crypto::sha256Hex("survives a crash"));
}

TEST_F(EditorHostTest, APageThatIgnoresALockedClearIsResetAndItsWaiterResumes) {
  const std::string noteId = library.addNote("locked soon");
  Editor editor(environment, scheduler);
  editor.controller->showNote(noteId);
  ASSERT_TRUE(waitFor([&] { return editor.checksum() == crypto::sha256Hex("locked soon"); }));
  call(editor.view(), "window.__stale = 1; return true;");
  // The page's script stops answering for longer than the clear may take;
  // the clear queues behind it.
  webkit_web_view_evaluate_javascript(editor.view(), "{ const end = Date.now() + 4000; while (Date.now() < end) {} }",
                                      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  const auto start = std::chrono::steady_clock::now();
  bool resumed = false;
  editor.controller->clearDocument(editor.controller->session(), true);
  editor.controller->waitUntilCleared([&] { resumed = true; });
  ASSERT_TRUE(waitFor([&] { return resumed; }, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  EXPECT_EQ(editor.controller->failClosedResets(), 1);
  EXPECT_TRUE(waitFor([&] {
    return editor.controller->isEditorReady() && call(editor.view(), "return window.__stale === undefined") == true;
  })) << "the old document is gone";
  EXPECT_FALSE(editor.controller->status().showsNote());
}

TEST_F(EditorHostTest, AnHtmlAttachmentReachesThePageAsPlainTextInASandbox) {
  const std::string noteId = library.addNote("![page](page.html)");
  AttachmentStore attachments(library.paths(), library.database());
  ASSERT_EQ(attachments.add(std::string("<script>parent.__ran = 1</script>"), "page.html", noteId), "page.html");
  AssetSources sources;
  sources.attachments = attachments;
  Editor editor(environment, scheduler, sources);
  editor.controller->showNote(noteId);
  const std::string url = "quendrel-asset://attachment/" + noteId + "/page.html";
  nlohmann::json answer =
      call(editor.view(), "const r = await fetch('" + url + "'); return [r.status, r.headers.get('content-type')];");
  EXPECT_EQ(answer, nlohmann::json::array({200, "text/plain; charset=utf-8"}));
  // Even framed, it is text and never runs.
  call(editor.view(), "const f = document.createElement('iframe'); f.src = '" + url +
                          "'; document.body.append(f); await new Promise((r) => setTimeout(r, 500)); return true;");
  EXPECT_EQ(call(editor.view(), "return window.__ran === undefined"), true);
}

TEST_F(EditorHostTest, GoToHeadingScrollsThePageToTheChosenHeading) {
  const std::string noteId = library.addNote("Title\n# First\ntext\n## Second\nmore");
  Editor editor(environment, scheduler);
  editor.controller->showNote(noteId);
  ASSERT_TRUE(
      waitFor([&] { return editor.checksum() == crypto::sha256Hex(environment->existingSession(noteId)->text()); }));
  editor.page->showGoToHeading();
  GtkWidget* popover = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        for (GtkWidget* child = gtk_widget_get_first_child(editor.page->view().widget()); child;
             child = gtk_widget_get_next_sibling(child)) {
          if (GTK_IS_POPOVER_MENU(child)) popover = child;
        }
        return popover != nullptr;
      },
      5s));
  gtk_widget_activate_action(popover, "menu.item-1", nullptr);
  EXPECT_TRUE(
      waitFor([&] { return editor.controller->status().currentHeading() == std::optional<std::int64_t>(1); }, 5s))
      << "the page moved its caret to the second heading";
}

TEST(BlockMenuPopover, TheMenuOpensUnderTheScaledCaretInsideTheViewAndActsOnlyThroughEnabledItems) {
  struct Case {
    CaretRect rect;
    double zoom;
    PopoverAnchor expected;
  };
  const Case cases[] = {
      {{10, 20, 30, 16}, 1.0, {10, 20, 30, 16}},
      {{10, 20, 30, 16}, 2.0, {20, 40, 60, 32}},
      {{790, 590, 40, 20}, 1.0, {760, 580, 40, 20}},
      {{-5, -5, 0, 0}, 1.0, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rect.x) + " at zoom " + std::to_string(c.zoom));
    EXPECT_EQ(anchorFor(c.rect, c.zoom, 800, 600), c.expected);
  }

  gtk_init();
  GtkWidget* window = gtk_window_new();
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 400, 300);
  gtk_window_set_child(GTK_WINDOW(window), area);
  gtk_window_present(GTK_WINDOW(window));
  waitFor([&] { return gtk_widget_get_width(area) > 0; }, 5s);
  Menu menu;
  menu.rect = CaretRect{5, 5, 10, 10};
  MenuItem add;
  add.title = "Add Row";
  add.command = EditorCommandName::tableAddRow;
  MenuItem off = add;
  off.title = "Move Row Up";
  off.enabled = false;
  MenuItem align;
  align.title = "Align Column";
  MenuItem center = add;
  center.title = "Center";
  center.checked = true;
  align.submenu = {center};
  menu.items = {add, MenuItem{}, off, align};
  std::vector<std::string> chosen;
  GtkWidget* popover = popUpBlockMenu(area, 1.0, menu, [&](const MenuItem& item) { chosen.push_back(item.title); });
  g_object_ref(popover);
  waitFor([&] { return gtk_widget_get_visible(popover); }, 5s);
  EXPECT_TRUE(gtk_widget_get_visible(popover));
  for (const char* action : {"menu.item-0", "menu.item-1", "menu.item-2"}) {
    gtk_widget_activate_action(popover, action, nullptr);
  }
  EXPECT_EQ(chosen, (std::vector<std::string>{"Add Row", "Center"})) << "the disabled item does nothing";
  gtk_popover_popdown(GTK_POPOVER(popover));
  EXPECT_TRUE(waitFor([&] { return gtk_widget_get_parent(popover) == nullptr; }, 5s)) << "a closed menu goes away";
  g_object_unref(popover);
  gtk_window_destroy(GTK_WINDOW(window));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace
}  // namespace ravo::app
