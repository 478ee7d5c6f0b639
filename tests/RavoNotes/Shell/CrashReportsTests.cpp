#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RavoNotes/Shell/CrashReports.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

const auto crashedAt = std::chrono::system_clock::from_time_t(1'700'000'000);
const auto now = crashedAt + std::chrono::hours(1);

TEST(CrashReportsTest, APendingFileBecomesACrashRecordWithFramesNamedByTheirBinary) {
  const std::string pending =
      "signal 11\ncode 1\nframe 0x55d0001234\nframe 0x7f0000002010\nframe 0x999\nframe 0x7f00";  // cut short
  const std::string maps =
      "\nmaps\n55d0000000-55d0010000 r-xp 00001000 08:01 1234 /opt/ravo/RavoNotes\n"
      "7f0000000000-7f0000100000 r-xp 00020000 08:01 99 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
      "7ffd000000-7ffd100000 rw-p 00000000 00:00 0 [stack]\n";
  const std::optional<DiagnosticsRecord> record =
      CrashReports::parsePending(pending + maps, crashedAt, now, "1.3.0", "12", "Debian GNU/Linux 12 (6.1.0)");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->kind, DiagnosticsRecord::Kind::crash);
  EXPECT_EQ(record->facts.at("signal"), "11");
  EXPECT_EQ(record->receivedAt, now);
  EXPECT_EQ(record->periodStart, crashedAt);
  ASSERT_EQ(record->stacks.size(), 1u);
  EXPECT_TRUE(record->stacks[0].attributed);
  using Frame = DiagnosticsRecord::Frame;
  EXPECT_EQ(record->stacks[0].frames,
            (std::vector<Frame>{
                {0, "RavoNotes", std::nullopt, 0x1234 + 0x1000, 0x55d0001234, std::nullopt},
                {1, "libc.so.6", std::nullopt, 0x2010 + 0x20000, 0x7f0000002010, std::nullopt},
                {2, std::nullopt, std::nullopt, std::nullopt, 0x999, std::nullopt},
                {3, std::nullopt, std::nullopt, std::nullopt, 0x7f00, std::nullopt},
            }));

  const nlohmann::json json = nlohmann::json::parse(record->json());
  EXPECT_EQ(json["kind"], "crash");
  EXPECT_EQ(json["schemaVersion"], 1);
  EXPECT_EQ(json["facts"]["signal"], "11");
  EXPECT_EQ(json["periodStart"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(json["stacks"][0]["frames"][0]["binaryName"], "RavoNotes");
  EXPECT_FALSE(json["stacks"][0]["frames"][2].contains("binaryName")) << "absent values are left out";

  EXPECT_FALSE(CrashReports::parsePending("code 1\nframe 0x1\n", crashedAt, now, "1", "1", "x"));
  EXPECT_FALSE(CrashReports::parsePending("", crashedAt, now, "1", "1", "x"));
}

TEST(CrashReportsTest, RecordsArePrivateNamedByTimeAndKindAndTheNewestAreKept) {
  testing::TemporaryDirectory folder("diagnostics");
  DiagnosticsRecord record;
  record.kind = DiagnosticsRecord::Kind::crash;
  record.receivedAt = now;
  const std::filesystem::path first = CrashReports::save(folder.path(), record);
  EXPECT_EQ(first.filename().string().substr(0, 22), "20231114-231320-crash-");
  EXPECT_EQ(first.filename().string().size(), 22u + 8u + 5u);
  EXPECT_EQ(std::filesystem::status(first).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (std::size_t i = 1; i <= CrashReports::maxRecords; ++i) {
    record.receivedAt = now + std::chrono::seconds(i);
    (void)CrashReports::save(folder.path(), record);
  }
  EXPECT_FALSE(std::filesystem::exists(first)) << "the oldest goes";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}),
            static_cast<std::ptrdiff_t>(CrashReports::maxRecords));
}

TEST(CrashReportsTest, APendingFileIsStoredOnceThenRemoved) {
  testing::TemporaryDirectory folder("diagnostics");
  EXPECT_FALSE(CrashReports::collectPending(folder.path(), "1.3.0", "12"));
  testing::writeText(folder / CrashReports::pendingFileName, "signal 6\nframe 0x10\nmaps\n");
  const std::optional<std::filesystem::path> stored = CrashReports::collectPending(folder.path(), "1.3.0", "12");
  ASSERT_TRUE(stored);
  EXPECT_NE(testing::readText(*stored).find("\"signal\": \"6\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / CrashReports::pendingFileName));
  testing::writeText(folder / CrashReports::pendingFileName, "garbage");
  EXPECT_FALSE(CrashReports::collectPending(folder.path(), "1.3.0", "12"));
  EXPECT_FALSE(std::filesystem::exists(folder / CrashReports::pendingFileName)) << "unreadable ones go too";
}

}  // namespace
}  // namespace ravo::app
