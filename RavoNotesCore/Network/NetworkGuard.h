#pragma once
// The network guard: keeps downloads away from this machine and from private
// networks.
//
// Every fetch the system makes for outside content (attachments from a URL,
// link previews) goes through three gates:
//   1. screen(host): synchronous; refuses local names ("localhost", ".local")
//      and literal addresses in the refused ranges, however they are spelt
//      (127.1, 0x7f.0.0.1, 017700000001, [::ffff:127.0.0.1], ...).
//   2. check(host, ...): resolves a name with a bounded lookup and refuses the
//      host when any of its addresses is refused. It returns the vetted
//      addresses so that the caller connects to exactly those (no second
//      lookup a rebinding name server could answer differently).
//   3. checkPeer(address): the address a connection really reached, checked
//      before any byte is sent and again after the transfer.
//
// Addresses are bytes in network order: 4 for IPv4, 16 for IPv6; any other
// length is refused wherever an address is tested.
//
// At most LookupGate::shared()->limit lookups run at once per process; a
// lookup abandoned at its deadline keeps its slot until the system resolver
// really returns, so no more threads than that can ever block inside it.
//
// All functions may be called from any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

using IPAddress = std::vector<std::uint8_t>;

// Why the guard refused a host or a peer; description() is the exact text.
class NetworkGuardError : public Error {
 public:
  enum class Kind {
    invalidHost,  // "Invalid URL: host <host>"
    refused,      // "Refusing to fetch a local or private network address"
    busy,         // every lookup slot is taken
    timedOut,
    cancelled,
    unresolved,  // the lookup failed or gave no address
  };
  NetworkGuardError(Kind kind, std::string subject = {});
  [[nodiscard]] std::string description() const override;

  Kind kind;
  std::string subject;  // the host as given (invalidHost) or the lookup name (unresolved)
};

// Looks a host name up. Implementations may block; they are called on a
// thread of the guard's own, never on the caller's.
class HostResolver {
 public:
  virtual ~HostResolver() = default;
  // The addresses in the resolver's order (duplicates kept), or none when
  // the lookup failed.
  [[nodiscard]] virtual std::optional<std::vector<IPAddress>> addresses(const std::string& name) = 0;
};

// The system's resolver (getaddrinfo), IPv4 and IPv6 only.
class SystemResolver : public HostResolver {
 public:
  [[nodiscard]] std::optional<std::vector<IPAddress>> addresses(const std::string& name) override;
  [[nodiscard]] static std::shared_ptr<SystemResolver> shared();
};

// Bounds how many lookups are in flight; there is no queue: a caller that
// finds every slot taken fails at once.
class LookupGate {
 public:
  explicit LookupGate(std::int64_t limit) : limit_(limit) {}

  // Takes a slot when one is free; runs afterAcquire (outside the lock) then.
  [[nodiscard]] bool tryAcquire();
  void release();
  [[nodiscard]] std::int64_t running() const;

  // Test hook: runs after each successful acquisition. Set before use.
  std::function<void()> afterAcquire;

  // The one gate of the process: four slots.
  [[nodiscard]] static std::shared_ptr<LookupGate> shared();

 private:
  const std::int64_t limit_;
  mutable std::mutex lock_;
  std::int64_t running_ = 0;  // guarded by lock_
};

namespace NetworkGuard {

struct Screened {
  std::string lookupName;            // lower-cased, ideographic full stops made plain
  std::optional<IPAddress> literal;  // the host was an address (already allowed)
};

// The host screen. Throws NetworkGuardError (invalidHost, refused).
[[nodiscard]] Screened screen(const std::string& host);

[[nodiscard]] bool isBlockedIPv4(const std::uint8_t* bytes);
[[nodiscard]] bool isBlockedIPv6(const std::uint8_t* bytes);
// Either table by length; any other length is refused.
[[nodiscard]] bool isBlocked(const IPAddress& address);

// The bounded lookup: busy when no slot is free, timedOut when the deadline
// passes first (also for a time-out that is not positive), cancelled when
// `stop` is requested, unresolved when the resolver fails.
[[nodiscard]] std::vector<IPAddress> resolve(const std::string& name, const std::shared_ptr<HostResolver>& resolver,
                                             const std::shared_ptr<LookupGate>& gate, double timeoutSeconds,
                                             std::stop_token stop = {});

// Screens the host, then (for a name) resolves it and tests every address.
// Returns the allowed addresses: the literal itself, or every resolved one.
// Throws NetworkGuardError.
[[nodiscard]] std::vector<IPAddress> check(const std::string& host, const std::shared_ptr<HostResolver>& resolver,
                                           const std::shared_ptr<LookupGate>& gate, double timeoutSeconds,
                                           std::stop_token stop = {});

// Tests the text of an address a connection reached (strict dotted quad or
// IPv6, an optional non-empty zone). Throws NetworkGuardError refused for an
// absent, unparsable or refused address.
void checkPeer(const std::optional<std::string>& address);

// The text form checkPeer reads ("10.0.0.5", "2345:6789::1").
[[nodiscard]] std::string addressText(const IPAddress& address);

}  // namespace NetworkGuard

}  // namespace ravo
