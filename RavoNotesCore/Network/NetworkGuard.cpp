#include "RavoNotesCore/Network/NetworkGuard.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <variant>

#include "RavoNotesCore/Support/Clock.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

NetworkGuardError::NetworkGuardError(Kind kind, std::string subject) : kind(kind), subject(std::move(subject)) {}

std::string NetworkGuardError::description() const {
  switch (kind) {
    case Kind::invalidHost:
      return "Invalid URL: host " + subject;
    case Kind::refused:
      return "Refusing to fetch a local or private network address";
    case Kind::busy:
      return "Could not fetch the URL (busy)";
    case Kind::timedOut:
      return "Could not fetch the URL (timed out)";
    case Kind::cancelled:
      return "Could not fetch the URL (cancelled)";
    case Kind::unresolved:
      return "Could not fetch the URL (could not resolve " + subject + ")";
  }
  return {};
}

std::optional<std::vector<IPAddress>> SystemResolver::addresses(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
  std::vector<IPAddress> found;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr) continue;
    if (entry->ai_family == AF_INET) {
      const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address->sin_addr);
      found.emplace_back(bytes, bytes + 4);
    } else if (entry->ai_family == AF_INET6) {
      const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address->sin6_addr);
      found.emplace_back(bytes, bytes + 16);
    }
  }
  freeaddrinfo(list);
  return found;
}

std::shared_ptr<SystemResolver> SystemResolver::shared() {
  static const auto resolver = std::make_shared<SystemResolver>();
  return resolver;
}

bool LookupGate::tryAcquire() {
  {
    std::lock_guard guard(lock_);
    if (running_ >= limit_) return false;
    ++running_;
  }
  if (afterAcquire) afterAcquire();
  return true;
}

void LookupGate::release() {
  std::lock_guard guard(lock_);
  --running_;
}

std::int64_t LookupGate::running() const {
  std::lock_guard guard(lock_);
  return running_;
}

std::shared_ptr<LookupGate> LookupGate::shared() {
  static const auto gate = std::make_shared<LookupGate>(4);
  return gate;
}

namespace NetworkGuard {
namespace {

using Kind = NetworkGuardError::Kind;

[[noreturn]] void refuse() {
  throw NetworkGuardError(Kind::refused);
}

std::optional<IPAddress> parseIPv6(const std::string& text) {
  in6_addr address{};
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
  return IPAddress(bytes, bytes + 16);
}

std::optional<IPAddress> parseIPv4Strict(const std::string& text) {
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
  return IPAddress(bytes, bytes + 4);
}

// The resolver's loose forms too: one to four parts, octal and hexadecimal.
// Anything inet_aton reads as an address is treated as one, so a spelling
// the system would connect to can never pass as a name.
std::optional<IPAddress> parseIPv4Lenient(const std::string& text) {
  if (text.empty()) return std::nullopt;
  in_addr address{};
  if (inet_aton(text.c_str(), &address) == 0) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
  return IPAddress(bytes, bytes + 4);
}

std::string stripBrackets(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string plainFullStops(const std::string& text) {
  std::u32string scalars = unicode::scalars(text);
  for (char32_t& c : scalars) {
    if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) c = '.';
  }
  return unicode::fromScalars(scalars);
}

// The once-only outcome of one bounded lookup: the first of the lookup
// thread, the deadline and a cancellation decides.
struct Once {
  std::mutex lock;
  std::condition_variable changed;
  std::optional<std::variant<std::vector<IPAddress>, NetworkGuardError>> outcome;  // guarded by lock

  void finish(std::variant<std::vector<IPAddress>, NetworkGuardError> result) {
    {
      std::lock_guard guard(lock);
      if (outcome) return;
      outcome = std::move(result);
    }
    changed.notify_all();
  }
};

}  // namespace

bool isBlockedIPv4(const std::uint8_t* b) {
  switch (b[0]) {
    case 0:
    case 10:
    case 127:
      return true;
    case 100:
      return b[1] >= 64 && b[1] <= 127;
    case 169:
      return b[1] == 254;
    case 172:
      return b[1] >= 16 && b[1] <= 31;
    case 192:
      return (b[1] == 0 && (b[2] == 0 || b[2] == 2)) || (b[1] == 88 && b[2] == 99) || b[1] == 168;
    case 198:
      return b[1] == 18 || b[1] == 19 || (b[1] == 51 && b[2] == 100);
    case 203:
      return b[1] == 0 && b[2] == 113;
    default:
      return b[0] >= 224;
  }
}

bool isBlockedIPv6(const std::uint8_t* b) {
  bool mapped = b[10] == 0xFF && b[11] == 0xFF;
  for (int i = 0; i < 10 && mapped; ++i) mapped = b[i] == 0;
  if (mapped) return isBlockedIPv4(b + 12);
  // All of 0000::/8 (unspecified, loopback, IPv4-compatible, the 64:ff9b::
  // translation prefixes) and everything outside 2000::/3 (unique-local,
  // link-local, site-local fec0::/10, multicast, ...).
  if (b[0] == 0) return true;
  if (b[0] < 0x20 || b[0] > 0x3F) return true;
  if (b[0] == 0x20 && b[1] == 0x01 && (b[2] == 0x00 || b[2] == 0x01)) return true;  // 2001::/23, Teredo
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return true;    // 2001:db8::/32
  if (b[0] == 0x20 && b[1] == 0x02) return true;                                    // 2002::/16, 6to4
  if (b[0] == 0x3F && b[1] == 0xFF && b[2] <= 0x0F) return true;                    // 3fff::/20
  return false;
}

bool isBlocked(const IPAddress& address) {
  if (address.size() == 4) return isBlockedIPv4(address.data());
  if (address.size() == 16) return isBlockedIPv6(address.data());
  return true;
}

Screened screen(const std::string& host) {
  std::string bare = stripBrackets(host);
  std::optional<IPAddress> literal;
  if (bare.find(':') != std::string::npos) {
    // A zone such as %eth0 names an interface, not part of the address.
    literal = parseIPv6(bare.substr(0, bare.find('%')));
    if (!literal) throw NetworkGuardError(Kind::invalidHost, host);
  } else if (bare.find('%') != std::string::npos) {
    throw NetworkGuardError(Kind::invalidHost, host);
  }
  Screened screened{plainFullStops(unicode::lowercased(bare)), std::nullopt};
  std::string trimmedName = screened.lookupName;
  while (!trimmedName.empty() && trimmedName.back() == '.') trimmedName.pop_back();
  if (!literal) literal = parseIPv4Lenient(trimmedName);
  if (trimmedName == "localhost" || endsWith(trimmedName, ".localhost") || endsWith(trimmedName, ".local")) refuse();
  if (literal && isBlocked(*literal)) refuse();
  screened.literal = std::move(literal);
  return screened;
}

std::vector<IPAddress> resolve(const std::string& name, const std::shared_ptr<HostResolver>& resolver,
                               const std::shared_ptr<LookupGate>& gate, double timeoutSeconds, std::stop_token stop) {
  if (stop.stop_requested()) throw NetworkGuardError(Kind::cancelled);
  if (!gate->tryAcquire()) throw NetworkGuardError(Kind::busy);
  if (stop.stop_requested()) {
    gate->release();
    throw NetworkGuardError(Kind::cancelled);
  }
  if (!(timeoutSeconds > 0)) {
    gate->release();
    throw NetworkGuardError(Kind::timedOut);
  }
  auto once = std::make_shared<Once>();
  // The lookup owns its slot until the resolver returns, even when the
  // caller has given up on it.
  std::thread([once, resolver, gate, name] {
    std::variant<std::vector<IPAddress>, NetworkGuardError> result = NetworkGuardError(Kind::unresolved, name);
    try {
      if (auto found = resolver->addresses(name)) result = std::move(*found);
    } catch (...) {
      // A resolver that throws counts as a failed lookup.
    }
    once->finish(std::move(result));
    gate->release();
  }).detach();

  std::stop_callback onStop(stop, [&once] { once->finish(NetworkGuardError(Kind::cancelled)); });
  const double capped = std::min(timeoutSeconds, 86'400.0);
  const auto deadline = systemClock().monotonicNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(capped));
  std::unique_lock guard(once->lock);
  if (!once->changed.wait_until(guard, deadline, [&] { return once->outcome.has_value(); })) {
    once->outcome = NetworkGuardError(Kind::timedOut);
  }
  auto outcome = *once->outcome;
  guard.unlock();
  if (auto* error = std::get_if<NetworkGuardError>(&outcome)) throw *error;
  return std::get<std::vector<IPAddress>>(std::move(outcome));
}

std::vector<IPAddress> check(const std::string& host, const std::shared_ptr<HostResolver>& resolver,
                             const std::shared_ptr<LookupGate>& gate, double timeoutSeconds, std::stop_token stop) {
  Screened screened = screen(host);
  if (screened.literal) return {*screened.literal};
  std::vector<IPAddress> addresses = resolve(screened.lookupName, resolver, gate, timeoutSeconds, stop);
  if (addresses.empty()) throw NetworkGuardError(Kind::unresolved, screened.lookupName);
  for (const auto& address : addresses) {
    if (isBlocked(address)) refuse();
  }
  return addresses;
}

void checkPeer(const std::optional<std::string>& address) {
  if (!address) refuse();
  std::optional<IPAddress> parsed;
  if (address->find(':') != std::string::npos) {
    std::string bare = stripBrackets(*address);
    const std::size_t zone = bare.find('%');
    if (zone != std::string::npos) {
      if (zone + 1 == bare.size()) refuse();
      bare.resize(zone);
    }
    parsed = parseIPv6(bare);
  } else {
    parsed = parseIPv4Strict(*address);
  }
  if (!parsed || isBlocked(*parsed)) refuse();
}

std::string addressText(const IPAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.size() == 4) {
    inet_ntop(AF_INET, address.data(), text, sizeof text);
  } else if (address.size() == 16) {
    inet_ntop(AF_INET6, address.data(), text, sizeof text);
  }
  return text;
}

}  // namespace NetworkGuard
}  // namespace ravo
