#pragma once
// HTTPSFetcher: downloads the body of one https URL for an attachment and
// suggests a file name for it, without ever reaching this machine or a
// private network.
//
// For the first request and for every redirect (followed by hand, at most
// maxRedirects) the fetcher:
//   1. checks the URL (https only, host screen);
//   2. resolves the host through the network guard and refuses it when any
//      address is local or private;
//   3. pins the connection to exactly those vetted addresses, so the
//      transfer never asks a name server again (no rebinding);
//   4. tests the address of every socket before it connects, so no byte is
//      ever sent to a refused address;
//   5. tests the peer again after the transfer.
// Bodies are capped at maxBytes (a declared length over it fails before any
// data is read), a transfer that makes no progress for requestTimeout fails,
// and the whole fetch (lookups included) ends after totalTimeout.
//
// Certificates are checked against the system's store; proxies, .netrc,
// cookies and caches are never used. A fetcher holds no state between
// fetches; one may run several fetches at once from different threads, which
// then share only its lookup gate.
#include <sys/socket.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesCore/Network/NetworkGuard.h"

namespace ravo {

class HTTPSFetcher : public URLFetcher {
 public:
  static constexpr std::int64_t defaultMaxBytes = 104'857'600;  // 100 MB
  static constexpr double defaultRequestTimeout = 15;           // seconds without progress
  static constexpr double defaultTotalTimeout = 30;             // seconds for the whole fetch
  static constexpr std::int64_t defaultMaxRedirects = 5;

  // Tests the text of an address before a socket connects to it and after
  // the transfer; throws NetworkGuardError or AutomationError to refuse.
  using PeerCheck = std::function<void(const std::optional<std::string>& address)>;
  // May rewrite, in place and within its family, where a socket whose
  // address every check allowed really connects. Tests use it to keep every
  // connection on loopback while the checks see public addresses; the
  // system leaves it empty.
  using Router = std::function<void(sockaddr* address, socklen_t length)>;

  std::int64_t maxBytes = defaultMaxBytes;
  double requestTimeout = defaultRequestTimeout;
  double totalTimeout = defaultTotalTimeout;
  std::int64_t maxRedirects = defaultMaxRedirects;
  std::shared_ptr<HostResolver> resolver = SystemResolver::shared();
  std::shared_ptr<LookupGate> gate = LookupGate::shared();
  PeerCheck peerCheck = &NetworkGuard::checkPeer;
  Router router;
  // A PEM file of trusted authorities in place of the system's store.
  std::optional<std::filesystem::path> certificateAuthorities;

  // Throws AutomationError: the URL checks' errors, the guard's, and
  // fetch_failed "Could not fetch the URL (<reason>)" for the transfer.
  [[nodiscard]] Result fetch(const std::string& url) override;
  // The same; a stop request ends the fetch with "Could not fetch the URL
  // (cancelled)" at the next progress report.
  [[nodiscard]] Result fetch(const std::string& url, std::stop_token stop) const;
};

}  // namespace ravo
