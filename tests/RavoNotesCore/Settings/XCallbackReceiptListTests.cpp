#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Settings/XCallbackReceipts.h"

namespace ravo {
namespace {

using Entry = XCallbackReceipts::Entry;
using std::chrono::seconds;

TEST(XCallbackFingerprintTest, PartsAreLengthPrefixed) {
  EXPECT_EQ(XCallbackReceipts::fingerprint("create", {{"title", "Hi"}, {"x-success", "app://done"}}, std::nullopt),
            crypto::sha256Hex("6:create5:title2:Hi"));
  EXPECT_EQ(XCallbackReceipts::fingerprint("create", {{"title", "Hi"}}, ""),
            crypto::sha256Hex("6:create5:title2:Hi10:\x01"
                              "clipboard0:"));
  EXPECT_EQ(XCallbackReceipts::fingerprint("open", {{"b", "2"}, {"B", "1"}, {"a", "3"}}, std::nullopt),
            crypto::sha256Hex("4:open1:B1:11:a1:31:b1:2"));
  EXPECT_EQ(XCallbackReceipts::fingerprint("caf\u00e9", {}, std::nullopt).size(), 64u);
}

TEST(XCallbackFingerprintTest, WhatChangesTheFingerprint) {
  const std::map<std::string, std::string> base{{"title", "Plan"}, {"text", "body"}};
  const std::string reference = XCallbackReceipts::fingerprint("create", base, std::nullopt);
  struct Row {
    const char* name;
    std::map<std::string, std::string> parameters;
    std::optional<std::string> clipboard;
    bool same;
  };
  auto with = [&](std::string key, std::string value) {
    auto copy = base;
    copy[key] = value;
    return copy;
  };
  const Row rows[] = {
      {"callbacks and token", with("x-success", "a://1"), std::nullopt, true},
      {"error callback", with("x-error", "a://2"), std::nullopt, true},
      {"cancel callback", with("x-cancel", "a://3"), std::nullopt, true},
      {"token", with("token", "secret"), std::nullopt, true},
      {"token spelled in capitals is a parameter", with("Token", "secret"), std::nullopt, false},
      {"value case", with("title", "plan"), std::nullopt, false},
      {"name case", {{"Title", "Plan"}, {"text", "body"}}, std::nullopt, false},
      {"empty clipboard", base, "", false},
      {"clipboard", base, "copied", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(XCallbackReceipts::fingerprint("create", row.parameters, row.clipboard) == reference, row.same);
  }
  EXPECT_NE(XCallbackReceipts::fingerprint("x", {{"a", "b"}}, std::nullopt),
            XCallbackReceipts::fingerprint("x", {{"ab", ""}}, std::nullopt));
}

TEST(XCallbackReceiptListTest, StoredFormRoundTrips) {
  XCallbackReceipts::Date when = XCallbackReceipts::Date(seconds(978307200 + 1000));  // 1000 s after 2001
  std::vector<Entry> entries{{std::string(64, 'a'), "note-1", when},
                             {std::string(64, 'b'), "note-2", when + seconds(5)}};
  std::string text = XCallbackReceipts::encodeList(entries);
  nlohmann::json json = nlohmann::json::parse(text);
  ASSERT_TRUE(json.is_array());
  EXPECT_EQ(json[0]["recordedAt"].get<double>(), 1000.0);
  EXPECT_EQ(json[1]["noteID"], "note-2");
  EXPECT_EQ(XCallbackReceipts::decodeList(text), entries);
  EXPECT_EQ(XCallbackReceipts::decodeList(R"([{"recordedAt":1.5,"noteID":"n","fingerprint":"f","extra":1}])").size(),
            1u);
  for (const char* bad : {"", "not json", "{}", "[1]", R"([{"fingerprint":"f","noteID":"n"}])",
                          R"([{"fingerprint":"f","noteID":7,"recordedAt":1}])",
                          R"([{"fingerprint":"f","noteID":"n","recordedAt":"1"}])"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(XCallbackReceipts::decodeList(bad).empty());
  }
}

TEST(XCallbackReceiptListTest, LifetimeAndCapacity) {
  XCallbackReceipts::Date now = XCallbackReceipts::Date(seconds(2'000'000'000));
  std::vector<Entry> entries{{"old", "1", now - seconds(3600)},
                             {"young", "2", now - seconds(3599)},
                             {"now", "3", now},
                             {"future", "4", now + seconds(1)}};
  std::vector<Entry> live = XCallbackReceipts::liveEntries(entries, now);
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].fingerprint, "young");
  EXPECT_EQ(live[1].fingerprint, "now");
  std::vector<Entry> many;
  for (int i = 0; i < 33; ++i) many.push_back({std::to_string(i), "n", now});
  XCallbackReceipts::trimToCapacity(many);
  ASSERT_EQ(many.size(), 32u);
  EXPECT_EQ(many.front().fingerprint, "1");
  EXPECT_EQ(many.back().fingerprint, "32");
}

}  // namespace
}  // namespace ravo
