#include "RavoNotesAutomation/Service/internal/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {
namespace {

struct Loaded {
  CurlLibrary functions{};
  std::string failure;  // empty when every entry point was found
};

template <class Function>
void resolve(void* handle, const char* name, Function& slot, std::string& failure) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr && failure.empty()) failure = std::string("no ") + name + " in libcurl";
  slot = reinterpret_cast<Function>(symbol);
}

Loaded load() {
  Loaded loaded;
  // Never closed: libcurl stays for the rest of the process, as when linked.
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
    loaded.failure = message != nullptr ? message : "libcurl.so.4 could not be loaded";
    return loaded;
  }
  CurlLibrary& f = loaded.functions;
  std::string& failure = loaded.failure;
  resolve(handle, "curl_easy_init", f.easyInit, failure);
  resolve(handle, "curl_easy_cleanup", f.easyCleanup, failure);
  resolve(handle, "curl_easy_setopt", f.easySetopt, failure);
  resolve(handle, "curl_easy_getinfo", f.easyGetinfo, failure);
  resolve(handle, "curl_easy_perform", f.easyPerform, failure);
  resolve(handle, "curl_easy_strerror", f.easyStrerror, failure);
  resolve(handle, "curl_slist_append", f.slistAppend, failure);
  resolve(handle, "curl_slist_free_all", f.slistFreeAll, failure);
  resolve(handle, "curl_url", f.url, failure);
  resolve(handle, "curl_url_cleanup", f.urlCleanup, failure);
  resolve(handle, "curl_url_get", f.urlGet, failure);
  resolve(handle, "curl_url_set", f.urlSet, failure);
  resolve(handle, "curl_free", f.free, failure);
  CURLcode (*globalInit)(long) = nullptr;
  resolve(handle, "curl_global_init", globalInit, failure);
  if (failure.empty() && globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) failure = "libcurl failed to start";
  return loaded;
}

}  // namespace

const CurlLibrary& curl() {
  static const Loaded loaded = load();  // thread-safe once
  if (!loaded.failure.empty()) {
    throw AutomationError(ErrorCode::fetchFailed, "Could not fetch the URL (" + loaded.failure + ")");
  }
  return loaded.functions;
}

}  // namespace ravo
