#include "RavoNotes/MainLoop/MainLoopExecutor.h"

#include <glib.h>

#include <exception>
#include <memory>
#include <string>

#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

const log::Logger& loopLog() {
  static const log::Logger logger("app");
  return logger;
}

// The GLib callback: an exception must never cross it.
gboolean runWork(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (const std::exception& error) {
    loopLog().error(std::string("main-loop work failed: ") + error.what());
  } catch (...) {
    loopLog().error("main-loop work failed");
  }
  return G_SOURCE_REMOVE;
}

void dropWork(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

MainLoopExecutor::MainLoopExecutor(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())) {}

MainLoopExecutor::~MainLoopExecutor() {
  g_main_context_unref(context_);
}

void MainLoopExecutor::execute(std::function<void()> work) {
  // An idle source at default priority: queued behind what is already due,
  // and attaching wakes a context that is waiting.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runWork, new std::function<void()>(std::move(work)), dropWork);
  g_source_attach(source, context_);
  g_source_unref(source);
}

}  // namespace ravo
