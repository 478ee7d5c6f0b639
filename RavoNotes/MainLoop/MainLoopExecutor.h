#pragma once
// The application's main loop as an Executor: work handed to it from any
// thread runs on the thread that iterates the GLib main context, in the
// order it was handed in, always on a later turn of the loop (never inside
// execute(), even when called on the main thread).
//
// Together with TaskDebounceScheduler it gives the models their main-loop
// seam: execute() for "run this on the main loop", the scheduler for
// cancellable work after a delay. Tests of the models use ManualExecutor
// and ManualDebounceScheduler instead.
//
// Work that throws is logged and does not stop the loop. Work still queued
// when the context is destroyed is dropped without running.
#include <functional>

#include "RavoNotesCore/Database/Executor.h"

struct _GMainContext;

namespace ravo {

class MainLoopExecutor final : public Executor {
 public:
  // `context` none: the global default context. The executor holds a
  // reference to the context for its own life.
  explicit MainLoopExecutor(_GMainContext* context = nullptr);
  ~MainLoopExecutor() override;
  MainLoopExecutor(const MainLoopExecutor&) = delete;
  MainLoopExecutor& operator=(const MainLoopExecutor&) = delete;

  void execute(std::function<void()> work) override;

 private:
  _GMainContext* context_;
};

}  // namespace ravo
