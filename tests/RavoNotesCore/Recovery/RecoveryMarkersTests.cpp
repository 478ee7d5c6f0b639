#include <gtest/gtest.h>

#include <string>

#include "RavoNotesCore/Recovery/RecoveryMarkers.h"

namespace ravo {
namespace {

using namespace RecoveryMarkers;

TEST(RecoveryMarkersTest, NamesOfEveryKind) {
  const std::string hash = std::string(64, 'a');
  for (const auto& [name, valid] : std::vector<std::pair<std::string, bool>>{
           {".retirement-" + hash + ".json", true},
           {".discard-" + hash + ".json", true},
           {".variant-confirm-" + hash + ".json", true},
           {".variant-aborted-" + hash + ".json", true},
           {".retirement-" + std::string(63, 'a') + ".json", false},
           {".retirement-" + std::string(65, 'a') + ".json", false},
           {".retirement-" + std::string(64, 'A') + ".json", false},
           {".retirement-" + hash, false},
           {".other-" + hash + ".json", false},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(isRecoveryMarkerName(name), valid);
  }
  EXPECT_NE(retirementName("n", ""), retirementName("n", ".unreplayed"));
  EXPECT_EQ(retirementName("n", "").substr(12), discardName("n", "").substr(9));
  EXPECT_TRUE(isRecoveryMarkerName(confirmName("n")) && isRecoveryMarkerName(abortedName("n")));
}

TEST(RecoveryMarkersTest, DamagedMarkersAreThoseThatDoNotLeadBackToTheirName) {
  const std::string identity = R"({"device":1,"inode":2,"size":3,"seconds":4,"nanoseconds":5})";
  struct Case {
    const char* what;
    std::string bytes;
    std::string name;
    bool damaged;
  };
  const Case cases[] = {
      {"a sound retirement marker",
       R"({"noteId":"n","suffix":"","recoveryId":"r","journalHash":"","baseHash":"AAAA","isProtected":false})",
       retirementName("n", ""), false},
      {"isProtected may be missing", R"({"noteId":"n","suffix":"","recoveryId":"r","journalHash":"","baseHash":""})",
       retirementName("n", ""), false},
      {"content of the current pair under the set-aside pair's name",
       R"({"noteId":"n","suffix":"","recoveryId":"r","journalHash":"","baseHash":""})",
       retirementName("n", ".unreplayed"), true},
      {"a note id with a backslash", R"({"noteId":"a\\b","suffix":"","recoveryId":"r","journalHash":"","baseHash":""})",
       retirementName("a\\b", ""), true},
      {"a suffix recovery does not take",
       R"({"noteId":"n","suffix":".unreplayed.x","recoveryId":"r","journalHash":"","baseHash":""})",
       retirementName("n", ".unreplayed.x"), true},
      {"a hash that is no Base64", R"({"noteId":"n","suffix":"","recoveryId":"r","journalHash":"!","baseHash":""})",
       retirementName("n", ""), true},
      {"a missing key", R"({"noteId":"n","suffix":"","journalHash":"","baseHash":""})", retirementName("n", ""), true},
      {"not JSON", "{\"noteId\":", retirementName("n", ""), true},
      {"a sound discard marker",
       R"({"noteId":"n","suffix":".unreplayed.2","stateKey":"k","journal":)" + identity + R"(,"base":)" + identity +
           "}",
       discardName("n", ".unreplayed.2"), false},
      {"a discard marker with a negative device",
       R"({"noteId":"n","suffix":"","stateKey":"k","journal":{"device":-1,"inode":2,"size":3,"seconds":4,"nanoseconds":5},"base":)" +
           identity + "}",
       discardName("n", ""), true},
      {"a sound confirmation marker",
       R"({"noteId":"n","stateKey":"k","stateBytes":"e30=","sources":[{"name":"n.jsonl","hash":"AAAA"}],"ids":["a"],"protected":false,"sourceRevision":3})",
       confirmName("n"), false},
      {"a confirmation marker of another note",
       R"({"noteId":"m","stateKey":"k","stateBytes":"","sources":[],"ids":[],"protected":false})", confirmName("n"),
       true},
      {"a confirmation marker without its flag",
       R"({"noteId":"n","stateKey":"k","stateBytes":"","sources":[],"ids":[]})", confirmName("n"), true},
      {"a sound aborted marker", R"({"noteId":"n","files":["n.jsonl"]})", abortedName("n"), false},
      {"an aborted marker with a number for a file", R"({"noteId":"n","files":[1]})", abortedName("n"), true},
      {"an empty file", "", abortedName("n"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isDamaged(c.bytes, c.name), c.damaged);
  }
}

}  // namespace
}  // namespace ravo
