#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "RavoNotesCore/Network/NetworkGuard.h"

namespace ravo {
namespace {

using Kind = NetworkGuardError::Kind;

// Answers from a table; every lookup is recorded. A blocked resolver holds
// each lookup until release() so tests can fill the gate.
class TableResolver : public HostResolver {
 public:
  explicit TableResolver(std::map<std::string, std::optional<std::vector<IPAddress>>> answers = {})
      : answers_(std::move(answers)) {}

  std::optional<std::vector<IPAddress>> addresses(const std::string& name) override {
    std::unique_lock guard(lock_);
    lookups_.push_back(name);
    changed_.notify_all();
    changed_.wait(guard, [&] { return !blocked_; });
    const auto found = answers_.find(name);
    return found == answers_.end() ? std::nullopt : found->second;
  }

  void block() {
    std::lock_guard guard(lock_);
    blocked_ = true;
  }
  void release() {
    {
      std::lock_guard guard(lock_);
      blocked_ = false;
    }
    changed_.notify_all();
  }
  void waitForLookups(std::size_t count) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return lookups_.size() >= count; });
  }
  std::vector<std::string> lookups() {
    std::lock_guard guard(lock_);
    return lookups_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool blocked_ = false;
  std::map<std::string, std::optional<std::vector<IPAddress>>> answers_;
  std::vector<std::string> lookups_;
};

IPAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {a, b, c, d};
}

IPAddress v6(const std::string& text) {
  IPAddress bytes(16);
  EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), bytes.data()), 1) << text;
  return bytes;
}

std::optional<Kind> refusalOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const NetworkGuardError& error) {
    return error.kind;
  }
  return std::nullopt;
}

TEST(NetworkGuardTest, ScreenRefusesEverySpellingOfLocalAndPrivateLiterals) {
  const char* refused[] = {
      "127.1",
      "0x7f.0.0.1",
      "017700000001",
      "2130706433",
      "127.0.0.1.",
      "[127.0.0.1]",
      "[::ffff:127.0.0.1]",
      "[::127.0.0.1]",
      "[::1]",
      "[::]",
      "[64:ff9b::7f00:1]",
      "[64:ff9b::808:808]",
      "[2002:7f00:1::1]",
      "[2001::1]",
      "[fe80::1%en0]",
      "[fd00::1]",
      "[fec0::1]",
      "[ff02::1]",
      "[2001:db8::1]",
      "[3fff::1]",
      "[::ffff:10.1.2.3]",
      "LOCALHOST.",
      "localhost",
      "printer.local",
      "a.b.localhost",
      "0.0.0.0",
      "10.0.0.5",
      "100.64.0.1",
      "169.254.169.254",
      "172.16.0.1",
      "172.31.255.255",
      "192.0.0.8",
      "192.0.2.1",
      "192.88.99.1",
      "192.168.1.1",
      "198.18.0.1",
      "198.19.255.1",
      "198.51.100.1",
      "203.0.113.9",
      "224.0.0.1",
      "240.0.0.1",
      "255.255.255.255",
      "0xa.0.0.1",
      "012.0.0.1",
  };
  for (const char* host : refused) {
    SCOPED_TRACE(host);
    EXPECT_EQ(refusalOf([&] { (void)NetworkGuard::screen(host); }), Kind::refused);
  }
}

TEST(NetworkGuardTest, ScreenPassesPublicLiteralsAndNamesWithTheirLookupForm) {
  struct Case {
    const char* host;
    const char* lookupName;
    std::optional<IPAddress> literal;
  };
  const Case cases[] = {
      {"8.8.8.8", "8.8.8.8", v4(8, 8, 8, 8)},
      {"172.32.0.1", "172.32.0.1", v4(172, 32, 0, 1)},
      {"100.128.0.1", "100.128.0.1", v4(100, 128, 0, 1)},
      {"[::ffff:1.2.3.4]", "::ffff:1.2.3.4", v6("::ffff:1.2.3.4")},
      {"[2345:6789::1]", "2345:6789::1", v6("2345:6789::1")},
      {"Example.COM", "example.com", std::nullopt},
      {"example.com.", "example.com.", std::nullopt},
      {"example\xE3\x80\x82"
       "com",
       "example.com", std::nullopt},
      {"local", "local", std::nullopt},
      {"localhost.example", "localhost.example", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const auto screened = NetworkGuard::screen(c.host);
    EXPECT_EQ(screened.lookupName, c.lookupName);
    EXPECT_EQ(screened.literal, c.literal);
  }
}

TEST(NetworkGuardTest, ScreenRefusesMalformedHostsWithTheHostInTheMessage) {
  for (const std::string host : {"1.2.3.4%x", "[zz::1]", "[1::2::3]"}) {
    SCOPED_TRACE(host);
    try {
      (void)NetworkGuard::screen(host);
      ADD_FAILURE() << "accepted";
    } catch (const NetworkGuardError& error) {
      EXPECT_EQ(error.description(), "Invalid URL: host " + host);
    }
  }
}

TEST(NetworkGuardTest, PeerCheckIsStrict) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"93.184.216.34", true},
      {"2345:6789::1%en0", true},
      {"[2345:6789::1]", true},
      {"10.0.0.5", false},
      {"fe80::1%", false},
      {std::nullopt, false},
      {"127.1", false},
      {"::ffff:192.168.0.1", false},
      {"64:ff9b::808:808", false},
      {"", false},
      {"1.2.3", false},
  };
  for (const auto& [address, allowed] : cases) {
    SCOPED_TRACE(address.value_or("(none)"));
    EXPECT_EQ(refusalOf([&] { NetworkGuard::checkPeer(address); }),
              allowed ? std::nullopt : std::optional<Kind>(Kind::refused));
  }
}

TEST(NetworkGuardTest, CheckResolvesNamesAndRefusesAHostWithAnyPrivateAddress) {
  auto resolver = std::make_shared<TableResolver>(std::map<std::string, std::optional<std::vector<IPAddress>>>{
      {"public.example", std::vector<IPAddress>{v4(93, 184, 216, 34), v6("2606:2800:220:1::1")}},
      {"mixed.example", std::vector<IPAddress>{v4(93, 184, 216, 34), v4(10, 0, 0, 1)}},
      {"empty.example", std::vector<IPAddress>{}},
      {"odd.example", std::vector<IPAddress>{IPAddress{1, 2, 3}}},
  });
  auto gate = std::make_shared<LookupGate>(4);

  EXPECT_EQ(NetworkGuard::check("Public.Example", resolver, gate, 5),
            (std::vector<IPAddress>{v4(93, 184, 216, 34), v6("2606:2800:220:1::1")}));
  EXPECT_EQ(NetworkGuard::check("8.8.8.8", resolver, gate, 5), std::vector<IPAddress>{v4(8, 8, 8, 8)});
  EXPECT_EQ(resolver->lookups(), std::vector<std::string>{"public.example"});  // literals need no lookup

  EXPECT_EQ(refusalOf([&] { (void)NetworkGuard::check("mixed.example", resolver, gate, 5); }), Kind::refused);
  EXPECT_EQ(refusalOf([&] { (void)NetworkGuard::check("odd.example", resolver, gate, 5); }), Kind::refused);
  for (const std::string host : {"empty.example", "unknown.example"}) {
    try {
      (void)NetworkGuard::check(host, resolver, gate, 5);
      ADD_FAILURE() << host;
    } catch (const NetworkGuardError& error) {
      EXPECT_EQ(error.description(), "Could not fetch the URL (could not resolve " + host + ")");
    }
  }
  // A lookup's thread gives its slot back just after it hands over the answer.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (gate->running() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(gate->running(), 0);
}

TEST(NetworkGuardTest, TheGateBoundsLookupsAndAnAbandonedLookupKeepsItsSlot) {
  auto resolver = std::make_shared<TableResolver>(std::map<std::string, std::optional<std::vector<IPAddress>>>{
      {"slow.example", std::vector<IPAddress>{v4(93, 184, 216, 34)}}});
  auto gate = std::make_shared<LookupGate>(4);
  resolver->block();

  // Four lookups that time out leave their slots taken while they block.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(refusalOf([&] { (void)NetworkGuard::resolve("slow.example", resolver, gate, 0.01); }), Kind::timedOut);
  }
  resolver->waitForLookups(4);
  EXPECT_EQ(gate->running(), 4);
  EXPECT_EQ(refusalOf([&] { (void)NetworkGuard::resolve("slow.example", resolver, gate, 0); }), Kind::busy);

  resolver->release();
  while (gate->running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(refusalOf([&] { (void)NetworkGuard::resolve("slow.example", resolver, gate, 0); }), Kind::timedOut);
  EXPECT_EQ(NetworkGuard::resolve("slow.example", resolver, gate, 5).size(), 1u);
}

TEST(NetworkGuardTest, CancellingAWaitingCallerEndsItAtOnce) {
  auto resolver = std::make_shared<TableResolver>();
  auto gate = std::make_shared<LookupGate>(4);
  resolver->block();
  std::stop_source stop;
  auto waiting = std::async(std::launch::async, [&] {
    return refusalOf([&] { (void)NetworkGuard::check("slow.example", resolver, gate, 60, stop.get_token()); });
  });
  resolver->waitForLookups(1);
  stop.request_stop();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), Kind::cancelled);
  EXPECT_EQ(gate->running(), 1);  // held until the resolver returns
  resolver->release();
  while (gate->running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace ravo
