#pragma once
// Named points in the life of a staging batch, for tests that end a process
// at each of them and check what recovery makes of the leftovers.
//
// Production code calls reachedStep() at each point; it does nothing unless a
// test installed a probe. Install it before any batch work starts and remove
// it after; the probe itself must be thread-safe.
#include <functional>
#include <string_view>

namespace ravo::attachments::internal {

using StepProbe = std::function<void(std::string_view step)>;

void setStepProbe(StepProbe probe);
void reachedStep(std::string_view step) noexcept;

}  // namespace ravo::attachments::internal
