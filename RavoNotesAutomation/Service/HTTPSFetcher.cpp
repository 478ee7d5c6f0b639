#include "RavoNotesAutomation/Service/HTTPSFetcher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "RavoNotesAutomation/Service/AttachmentWrites.h"
#include "RavoNotesAutomation/Service/FetchURL.h"
#include "RavoNotesAutomation/Service/internal/CurlLibrary.h"

namespace ravo {
namespace {

using SteadyClock = std::chrono::steady_clock;

AutomationError fetchFailed(const std::string& reason) {
  return AutomationError(ErrorCode::fetchFailed, "Could not fetch the URL (" + reason + ")");
}

AutomationError refused() {
  return automationError(NetworkGuardError(NetworkGuardError::Kind::refused));
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl().easyCleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl().slistFreeAll(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

List appended(List list, const std::string& line) {
  curl_slist* grown = curl().slistAppend(list.get(), line.c_str());
  if (grown == nullptr) throw fetchFailed("out of memory");
  (void)list.release();
  return List(grown);
}

std::optional<std::string> sockaddrText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  } else {
    return std::nullopt;
  }
  return std::string(text);
}

std::string asciiLowercased(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string trimmedLine(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

double secondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration<double>(deadline - SteadyClock::now()).count();
  return left > 0 ? left : 0;
}

// One request of a fetch (the first or a redirect): libcurl's callbacks
// write here, on the thread that runs the transfer.
struct Hop {
  const HTTPSFetcher& fetcher;
  SteadyClock::time_point deadline;
  std::stop_token stop;

  SteadyClock::time_point lastActivity = SteadyClock::now();
  curl_off_t lastDownloaded = 0;
  long status = 0;
  bool responded = false;  // a final (non-1xx) header block was read
  bool redirect = false;
  std::optional<std::string> location;
  std::optional<std::string> contentDisposition;
  std::optional<long long> contentLength;
  std::vector<std::uint8_t> body;
  std::optional<AutomationError> failure;  // the first refusal a callback met
  std::vector<std::string> connectedTo;    // every address a socket was opened for
  bool routed = false;

  void fail(AutomationError error) {
    if (!failure) failure = std::move(error);
  }

  AutomationError tooLarge() const { return fetchFailed("larger than " + describeByteLimit(fetcher.maxBytes)); }

  // Ends a header block: decides on the response before any body byte.
  bool finishHeaders() {
    if (status >= 100 && status < 200) return true;
    responded = true;
    if (isRedirectStatus(status) && location) {
      redirect = true;
      return true;
    }
    if (status < 200 || status > 299) {
      fail(fetchFailed("HTTP " + std::to_string(status)));
      return false;
    }
    if (contentLength && *contentLength > fetcher.maxBytes) {
      fail(tooLarge());
      return false;
    }
    if (contentLength && *contentLength > 0) body.reserve(static_cast<std::size_t>(*contentLength));
    return true;
  }

  bool headerLine(std::string_view line) {
    lastActivity = SteadyClock::now();
    if (line.substr(0, 5) == "HTTP/") {
      const auto space = line.find(' ');
      status = space == std::string_view::npos
                   ? 0
                   : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
      location.reset();
      contentDisposition.reset();
      contentLength.reset();
      return true;
    }
    if (trimmedLine(line).empty()) return finishHeaders();
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string name = asciiLowercased(trimmedLine(line.substr(0, colon)));
    std::string value = trimmedLine(line.substr(colon + 1));
    if (name == "location") {
      location = std::move(value);
    } else if (name == "content-disposition") {
      contentDisposition = std::move(value);
    } else if (name == "content-length") {
      char* end = nullptr;
      const long long length = std::strtoll(value.c_str(), &end, 10);
      if (end != value.c_str() && *end == '\0' && length >= 0) contentLength = length;
    }
    return true;
  }

  bool data(const char* bytes, std::size_t size) {
    lastActivity = SteadyClock::now();
    if (redirect) return true;  // a redirect's own body is not kept
    if (static_cast<std::uint64_t>(fetcher.maxBytes) - body.size() < size) {
      std::vector<std::uint8_t>().swap(body);  // release the memory before the failure travels
      fail(tooLarge());
      return false;
    }
    body.insert(body.end(), bytes, bytes + size);
    return true;
  }

  // The watchdog: idle time, the overall deadline and cancellation.
  bool keepGoing(curl_off_t downloaded) {
    const auto now = SteadyClock::now();
    if (downloaded != lastDownloaded) {
      lastDownloaded = downloaded;
      lastActivity = now;
    }
    if (stop.stop_requested()) {
      fail(fetchFailed("cancelled"));
      return false;
    }
    const double idle = std::chrono::duration<double>(now - lastActivity).count();
    if (now >= deadline || idle > fetcher.requestTimeout) {
      fail(fetchFailed("timed out"));
      return false;
    }
    return true;
  }

  curl_socket_t openSocket(curlsocktype purpose, curl_sockaddr* address) {
    const std::optional<std::string> text = sockaddrText(&address->addr);
    try {
      if (purpose != CURLSOCKTYPE_IPCXN) throw refused();
      fetcher.peerCheck(text);
    } catch (const NetworkGuardError& error) {
      fail(automationError(error));
      return CURL_SOCKET_BAD;
    } catch (const AutomationError& error) {
      fail(error);
      return CURL_SOCKET_BAD;
    } catch (...) {
      fail(refused());
      return CURL_SOCKET_BAD;
    }
    connectedTo.push_back(*text);
    if (fetcher.router) {
      fetcher.router(&address->addr, address->addrlen);
      routed = true;
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }
};

size_t onHeader(char* buffer, size_t size, size_t count, void* context) {
  auto* hop = static_cast<Hop*>(context);
  return hop->headerLine(std::string_view(buffer, size * count)) ? size * count : 0;
}

size_t onData(char* buffer, size_t size, size_t count, void* context) {
  auto* hop = static_cast<Hop*>(context);
  return hop->data(buffer, size * count) ? size * count : 0;
}

int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) {
  return static_cast<Hop*>(context)->keepGoing(downloaded) ? 0 : 1;
}

curl_socket_t onOpenSocket(void* context, curlsocktype purpose, curl_sockaddr* address) {
  return static_cast<Hop*>(context)->openSocket(purpose, address);
}

// "host:port:addr,[addr6]" for CURLOPT_RESOLVE.
std::string pinning(const std::string& name, const std::string& port, const std::vector<IPAddress>& addresses) {
  std::string entry = name + ":" + port + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const std::string text = NetworkGuard::addressText(addresses[i]);
    if (i > 0) entry += ",";
    entry += addresses[i].size() == 16 ? "[" + text + "]" : text;
  }
  return entry;
}

long milliseconds(double seconds) {
  return std::max(1L, static_cast<long>(std::ceil(std::min(seconds, 86'400.0) * 1000)));
}

// Runs one request to `url`, already screened, whose host resolved to the
// vetted `addresses`. Throws AutomationError.
void transfer(Hop& hop, const FetchURL& url, const std::vector<IPAddress>& addresses,
              const NetworkGuard::Screened& screened, const HTTPSFetcher& fetcher) {
  Easy easy(curl().easyInit());
  if (!easy) throw fetchFailed("out of memory");
  CURL* handle = easy.get();
  char errorText[CURL_ERROR_SIZE] = {};
  List headers = appended(nullptr, "Accept: */*");
  List pins;
  if (!screened.literal)
    pins = appended(nullptr, pinning(screened.lookupName, url.port.empty() ? "443" : url.port, addresses));

  const double remaining = secondsUntil(hop.deadline);
  curl().easySetopt(handle, CURLOPT_URL, url.text.c_str());
  curl().easySetopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl().easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl().easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easySetopt(handle, CURLOPT_HTTPGET, 1L);
  curl().easySetopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl().easySetopt(handle, CURLOPT_USERAGENT, "Ravo Notes");
  curl().easySetopt(handle, CURLOPT_PROXY, "");
  curl().easySetopt(handle, CURLOPT_NOPROXY, "*");
  curl().easySetopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl().easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl().easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl().easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (fetcher.certificateAuthorities) {
    curl().easySetopt(handle, CURLOPT_CAINFO, fetcher.certificateAuthorities->c_str());
  }
  if (pins) curl().easySetopt(handle, CURLOPT_RESOLVE, pins.get());
  curl().easySetopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(remaining));
  curl().easySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(std::min(remaining, fetcher.requestTimeout)));
  curl().easySetopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl().easySetopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
  curl().easySetopt(handle, CURLOPT_HEADERDATA, &hop);
  curl().easySetopt(handle, CURLOPT_WRITEFUNCTION, &onData);
  curl().easySetopt(handle, CURLOPT_WRITEDATA, &hop);
  curl().easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl().easySetopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl().easySetopt(handle, CURLOPT_XFERINFODATA, &hop);
  curl().easySetopt(handle, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
  curl().easySetopt(handle, CURLOPT_OPENSOCKETDATA, &hop);

  const CURLcode result = curl().easyPerform(handle);
  if (hop.failure) {
    std::vector<std::uint8_t>().swap(hop.body);
    throw *hop.failure;
  }
  if (result == CURLE_OPERATION_TIMEDOUT) throw fetchFailed("timed out");
  if (result != CURLE_OK) throw fetchFailed(curl().easyStrerror(result));

  // The peer once more, now that the transfer is over. With a router the
  // seam stands in for the network, so the address handed to it counts.
  std::vector<std::optional<std::string>> peers;
  if (hop.routed) {
    peers.assign(hop.connectedTo.begin(), hop.connectedTo.end());
  } else {
    char* primary = nullptr;
    curl().easyGetinfo(handle, CURLINFO_PRIMARY_IP, &primary);
    peers.push_back(primary != nullptr && *primary != '\0' ? std::optional<std::string>(primary) : std::nullopt);
  }
  try {
    if (peers.empty()) throw refused();
    for (const auto& peer : peers) fetcher.peerCheck(peer);
  } catch (const NetworkGuardError& error) {
    std::vector<std::uint8_t>().swap(hop.body);
    throw automationError(error);
  } catch (const AutomationError&) {
    std::vector<std::uint8_t>().swap(hop.body);
    throw;
  }
  if (hop.redirect) {
    char* target = nullptr;
    curl().easyGetinfo(handle, CURLINFO_REDIRECT_URL, &target);
    hop.location = target != nullptr ? std::optional<std::string>(target) : std::nullopt;
  }
}

std::vector<IPAddress> vetted(const FetchURL& url, const NetworkGuard::Screened& screened, const HTTPSFetcher& fetcher,
                              SteadyClock::time_point deadline, std::stop_token stop) {
  try {
    if (screened.literal) return {*screened.literal};
    return NetworkGuard::check(url.host, fetcher.resolver, fetcher.gate, secondsUntil(deadline), stop);
  } catch (const NetworkGuardError& error) {
    throw automationError(error);
  }
}

}  // namespace

URLFetcher::Result HTTPSFetcher::fetch(const std::string& url) {
  return fetch(url, {});
}

URLFetcher::Result HTTPSFetcher::fetch(const std::string& text, std::stop_token stop) const {
  auto url = FetchURL::parse(text);
  if (!url) throw AutomationError(ErrorCode::invalidURL, "Invalid URL: " + text);
  requireHTTPS(*url);
  const double budget = std::isfinite(totalTimeout) && totalTimeout > 0 ? std::min(totalTimeout, 86'400.0) : 0;
  const SteadyClock::time_point deadline =
      SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(budget));
  if (stop.stop_requested()) throw fetchFailed("cancelled");

  std::int64_t redirects = 0;
  while (true) {
    NetworkGuard::Screened screened;
    try {
      screened = NetworkGuard::screen(url->host);
    } catch (const NetworkGuardError& error) {
      throw automationError(error);
    }
    const std::vector<IPAddress> addresses = vetted(*url, screened, *this, deadline, stop);
    Hop hop{*this, deadline, stop};
    transfer(hop, *url, addresses, screened, *this);
    if (!hop.redirect) {
      if (!hop.responded) throw fetchFailed("no response");
      if (hop.body.empty()) throw fetchFailed("empty response");
      std::optional<std::string> name = filenameFromContentDisposition(hop.contentDisposition);
      if (!name) name = filenameFromURL(*url);
      return Result{std::move(hop.body), std::move(name)};
    }
    if (++redirects > maxRedirects) throw fetchFailed("too many redirects");
    const AutomationError unsupported = fetchFailed("redirected to an unsupported address");
    if (!hop.location) throw unsupported;
    auto next = FetchURL::parse(*hop.location);
    if (!next) throw unsupported;
    try {
      requireHTTPS(*next);
    } catch (const AutomationError& error) {
      if (error.code == ErrorCode::invalidURL) throw;
      throw unsupported;
    }
    url = std::move(next);
  }
}

}  // namespace ravo
