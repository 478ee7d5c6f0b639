#include "RavoNotesCore/Attachments/internal/StepProbe.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace ravo::attachments::internal {

namespace {

std::atomic<bool> installed{false};

std::mutex& probeMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<StepProbe>& currentProbe() {
  static std::shared_ptr<StepProbe> probe;
  return probe;
}

}  // namespace

void setStepProbe(StepProbe probe) {
  std::lock_guard<std::mutex> guard(probeMutex());
  currentProbe() = probe ? std::make_shared<StepProbe>(std::move(probe)) : nullptr;
  installed.store(currentProbe() != nullptr);
}

void reachedStep(std::string_view step) noexcept {
  if (!installed.load(std::memory_order_relaxed)) return;
  std::shared_ptr<StepProbe> probe;
  {
    std::lock_guard<std::mutex> guard(probeMutex());
    probe = currentProbe();
  }
  try {
    if (probe) (*probe)(step);
  } catch (...) {
  }
}

}  // namespace ravo::attachments::internal
