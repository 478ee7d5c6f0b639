#pragma once
// The editor page in a WebKit web view, as the bridge controller reaches it,
// and the view's wiring to the controller: page messages go to
// handleBridgeMessage, navigations to allowsNavigation, a dead web process
// to handleContentProcessTermination. The controller is held weakly; a page
// message that arrives after it is gone fails.
//
// The view sits in a container widget of its own, so replaceWebView() can
// put a fresh view in the old one's place: the old view stops, loses its
// handlers and is dropped, and reload waiters of the old view are never
// answered.
//
// A reload is told apart from other loads by a token that reload() sets and
// load() clears; a commit or failure while it is set answers every waiter.
//
// Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "RavoNotes/EditorHost/AssetSchemeHandler.h"
#include "RavoNotes/EditorHost/EditorPage.h"
#include "RavoNotes/EditorHost/EditorWebView.h"

typedef struct _GtkWidget GtkWidget;

namespace ravo::app {

class EditorBridgeController;

class WebKitEditorPage final : public EditorPage {
 public:
  // `pageRoot` and `sources` as EditorWebView takes them; every replacement
  // view gets the same.
  WebKitEditorPage(std::filesystem::path pageRoot, AssetSources sources);
  ~WebKitEditorPage() override;
  WebKitEditorPage(const WebKitEditorPage&) = delete;
  WebKitEditorPage& operator=(const WebKitEditorPage&) = delete;

  // Connects the view's messages and navigations to the controller.
  void attach(std::weak_ptr<EditorBridgeController> controller);

  // The container to put into a window; owned by this object.
  [[nodiscard]] GtkWidget* widget() const { return container_; }
  [[nodiscard]] EditorWebView& view() const { return *view_; }

  void send(const HostToEditorMessage& message, SendCompletion completion) override;
  void reload(ReloadCompletion completion) override;
  void load() override;
  void stopLoading() override;

  // A new web view in place of the current one.
  void replaceWebView();

  // The "Go to Heading" list of the shown note at the top of the view;
  // choosing a heading scrolls the page to it.
  void showGoToHeading();

 private:
  void wire();
  void finishReload(bool committed);

  std::filesystem::path pageRoot_;
  AssetSources sources_;
  std::weak_ptr<EditorBridgeController> controller_;
  GtkWidget* container_ = nullptr;  // holds a reference
  std::unique_ptr<EditorWebView> view_;
  bool reloadPending_ = false;
  std::vector<ReloadCompletion> reloadWaiters_;
};

}  // namespace ravo::app
