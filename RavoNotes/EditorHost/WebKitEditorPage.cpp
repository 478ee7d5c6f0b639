#include "RavoNotes/EditorHost/WebKitEditorPage.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdexcept>
#include <utility>

#include "RavoNotes/EditorHost/BlockMenuPopover.h"
#include "RavoNotes/EditorHost/EditorBridgeController.h"

namespace ravo::app {

WebKitEditorPage::WebKitEditorPage(std::filesystem::path pageRoot, AssetSources sources)
    : pageRoot_(std::move(pageRoot)), sources_(std::move(sources)) {
  container_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_ref_sink(container_);
  replaceWebView();
}

WebKitEditorPage::~WebKitEditorPage() {
  if (view_) gtk_box_remove(GTK_BOX(container_), view_->widget());
  view_.reset();
  g_object_unref(container_);
}

void WebKitEditorPage::attach(std::weak_ptr<EditorBridgeController> controller) {
  controller_ = std::move(controller);
  wire();
  auto editor = controller_.lock();
  if (!editor) return;
  std::weak_ptr<EditorBridgeController> weak = controller_;
  BlockMenus& menus = editor->blockMenus();
  menus.popUp = [this, weak](const Menu& menu) {
    popUpBlockMenu(view_->widget(), webkit_web_view_get_zoom_level(view_->webView()), menu,
                   [weak](const MenuItem& item) {
                     if (auto owner = weak.lock()) owner->blockMenus().choose(item);
                   });
  };
  menus.copyText = [this](const std::string& text) {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(view_->widget()), text.c_str());
  };
  menus.beep = [this] { gtk_widget_error_bell(view_->widget()); };
  editor->copyText = [this](const std::string& text, const std::optional<std::string>& html) {
    GdkClipboard* clipboard = gtk_widget_get_clipboard(view_->widget());
    if (!html) {
      gdk_clipboard_set_text(clipboard, text.c_str());
      return;
    }
    GBytes* plain = g_bytes_new(text.data(), text.size());
    GBytes* marked = g_bytes_new(html->data(), html->size());
    GdkContentProvider* providers[] = {gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", plain),
                                       gdk_content_provider_new_for_bytes("text/html", marked)};
    GdkContentProvider* both = gdk_content_provider_new_union(providers, 2);
    gdk_clipboard_set_content(clipboard, both);
    g_object_unref(both);
    g_bytes_unref(plain);
    g_bytes_unref(marked);
  };
}

void WebKitEditorPage::wire() {
  EditorWebView::NavigationHooks hooks;
  std::weak_ptr<EditorBridgeController> weak = controller_;
  hooks.allows = [weak](const std::string& url, bool linkActivated) {
    if (auto controller = weak.lock()) return controller->allowsNavigation(url, linkActivated);
    // Not attached yet (the first load), or gone: the page and nothing else.
    return url.rfind("quendrel-asset://editor/", 0) == 0;
  };
  hooks.finished = [this](bool committed) { finishReload(committed); };
  hooks.terminated = [weak] {
    if (auto controller = weak.lock()) controller->handleContentProcessTermination();
  };
  view_->setNavigationHooks(std::move(hooks));
}

void WebKitEditorPage::replaceWebView() {
  // The page object outlives its views, whose handlers are dropped with them.
  auto next = std::make_unique<EditorWebView>(
      pageRoot_,
      [this](const EditorToHostMessage& message) -> std::optional<nlohmann::json> {
        auto controller = controller_.lock();
        if (!controller) throw std::runtime_error("editor host is gone");
        std::optional<ChangesReply> reply = controller->dispatch(message);
        if (!reply) return std::nullopt;
        return nlohmann::json::parse(reply->toJSON().dump());
      },
      sources_);
  gtk_widget_set_hexpand(next->widget(), TRUE);
  gtk_widget_set_vexpand(next->widget(), TRUE);
  if (view_) {
    view_->setNavigationHooks({});
    view_->stopLoading();
    gtk_box_remove(GTK_BOX(container_), view_->widget());
  }
  view_ = std::move(next);
  gtk_box_append(GTK_BOX(container_), view_->widget());
  reloadPending_ = false;
  reloadWaiters_.clear();
  wire();
}

void WebKitEditorPage::showGoToHeading() {
  auto editor = controller_.lock();
  if (!editor) return;
  Menu menu = editor->headingsMenu();
  if (menu.items.empty()) {
    gtk_widget_error_bell(view_->widget());
    return;
  }
  menu.rect = CaretRect{16, 8, 1, 1};
  std::weak_ptr<EditorBridgeController> weak = controller_;
  popUpBlockMenu(view_->widget(), 1.0, menu, [weak](const MenuItem& item) {
    auto owner = weak.lock();
    auto index = item.args.find("index");
    if (!owner || index == item.args.end()) return;
    if (const auto* value = std::get_if<std::int64_t>(&index->second.value)) owner->scrollToHeading(*value);
  });
}

void WebKitEditorPage::send(const HostToEditorMessage& message, SendCompletion completion) {
  view_->send(message, std::move(completion));
}

void WebKitEditorPage::reload(ReloadCompletion completion) {
  reloadWaiters_.push_back(std::move(completion));
  reloadPending_ = true;
  view_->loadEditorPage();
}

void WebKitEditorPage::load() {
  reloadPending_ = false;
  view_->loadEditorPage();
}

void WebKitEditorPage::stopLoading() {
  view_->stopLoading();
}

void WebKitEditorPage::finishReload(bool committed) {
  if (!reloadPending_) return;
  reloadPending_ = false;
  std::vector<ReloadCompletion> waiters = std::move(reloadWaiters_);
  reloadWaiters_.clear();
  for (auto& waiter : waiters) {
    if (waiter) waiter(committed);
  }
}

}  // namespace ravo::app
