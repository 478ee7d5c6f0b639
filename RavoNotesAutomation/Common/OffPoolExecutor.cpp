#include "RavoNotesAutomation/Common/OffPoolExecutor.h"

#include <pthread.h>

#include <thread>

#include "RavoNotesCore/Support/Log.h"

namespace ravo {

OffPoolExecutor& OffPoolExecutor::shared() {
  static OffPoolExecutor instance;
  return instance;
}

void OffPoolExecutor::enqueue(std::function<void()> work) {
  std::thread([work = std::move(work)] {
    pthread_setname_np(pthread_self(), "off-pool");
    try {
      work();
    } catch (const std::exception& error) {
      log::Logger("mcp").fault(std::string("off-pool work failed: ") + error.what());
    } catch (...) {
      log::Logger("mcp").fault("off-pool work failed");
    }
  }).detach();
}

}  // namespace ravo
