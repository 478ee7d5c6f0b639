#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RavoNotes/LockedAttachmentMemory/LockedAttachmentMemory.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "TestSupport/LogCapture.h"

namespace ravo::testing {
namespace {

constexpr std::uint64_t MiB = 1ull << 20;

// Attachments by name with their plain sizes; the bytes are made on demand.
class FakeVault final : public LockedAttachmentVault {
 public:
  std::map<std::string, std::uint64_t> sizes;
  Access access = std::make_shared<int>(1);
  mutable int decryptions = 0;

  Access currentAccess() const override { return access; }
  std::uint64_t attachmentSize(const Access&, std::string_view, std::string_view name) const override {
    auto found = sizes.find(std::string(name));
    if (found == sizes.end()) throw NotePrivacyError(NotePrivacyError::Kind::attachmentMissing, std::string(name));
    return found->second;
  }
  SecureBytes attachmentData(const Access& a, std::string_view noteId, std::string_view name,
                             std::uint64_t maximumBytes) const override {
    ++decryptions;
    std::uint64_t size = attachmentSize(a, noteId, name);
    if (size > maximumBytes) throw NotePrivacyError(NotePrivacyError::Kind::attachmentTooLarge);
    return SecureBytes(size, 7);
  }
  bool isNoteLocked(std::string_view noteId) const override { return noteId == "locked"; }
};

class LockedAttachmentMemoryTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>();
  std::shared_ptr<ManualExecutor> worker = std::make_shared<ManualExecutor>();
  std::shared_ptr<ManualExecutor> mainLoop = std::make_shared<ManualExecutor>();
  std::shared_ptr<LockedAttachmentMemory> memory = LockedAttachmentMemory::create(
      {vault, worker, mainLoop,
       [](const SecureBytes& bytes, std::string_view, bool icon) -> std::optional<SecureBytes> {
         return SecureBytes(icon ? 1 : bytes.size() / 2 + 1, 9);
       }});

  struct Answer {
    bool answered = false;
    LockedAttachmentMemory::Bytes bytes;
  };
  std::shared_ptr<Answer> request(const std::string& name, const std::string& noteId = "n1") {
    auto answer = std::make_shared<Answer>();
    memory->data(noteId, name, [answer](LockedAttachmentMemory::Bytes bytes) {
      answer->answered = true;
      answer->bytes = std::move(bytes);
    });
    return answer;
  }
  void settle() {
    while (worker->runPending() + mainLoop->runPending() > 0) {
    }
  }
  std::shared_ptr<Answer> read(const std::string& name) {
    auto answer = request(name);
    settle();
    return answer;
  }
};

TEST_F(LockedAttachmentMemoryTest, SizeLimitsAndEviction) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::uint64_t>> held;  // read first, in order
    std::uint64_t size;
    bool served;
    std::vector<std::string> evicted;
    const char* logged;
  };
  const Case cases[] = {
      {"exactly 64 MiB", {}, 64 * MiB, true, {}, nullptr},
      {"one byte more", {}, 64 * MiB + 1, false, {}, "locked attachment of note n1 not read: attachmentTooLarge"},
      {"oldest go first", {{"a", 50 * MiB}, {"b", 50 * MiB}}, 40 * MiB, true, {"a"}, nullptr},
      {"total equal to the limit", {{"a", 64 * MiB}}, 64 * MiB, true, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory->removeAll();
    vault->sizes.clear();
    for (const auto& [name, size] : c.held) {
      vault->sizes[name] = size;
      ASSERT_TRUE(read(name)->bytes);
    }
    vault->sizes["new"] = c.size;
    LogCapture logs;
    auto answer = read("new");
    EXPECT_TRUE(answer->answered);
    EXPECT_EQ(answer->bytes != nullptr, c.served);
    if (c.served) {
      EXPECT_EQ(answer->bytes->size(), c.size);
    }
    for (const std::string& name : c.evicted)
      EXPECT_FALSE(memory->holds(LockedAttachmentMemory::key("data", "n1", name)));
    if (c.logged) {
      EXPECT_TRUE(logs.logged(log::Level::error, "app", c.logged));
    }
    EXPECT_LE(memory->cachedByteCount(), LockedAttachmentMemory::defaultByteLimit);
    EXPECT_EQ(memory->order().size(), c.held.size() + (c.served ? 1 : 0) - c.evicted.size());
    EXPECT_EQ(memory->inFlightBytes(), 0u);
  }
}

TEST_F(LockedAttachmentMemoryTest, ReservationsInFlightCountAgainstTheLimit) {
  vault->sizes = {{"held", 5 * MiB}, {"big1", 60 * MiB}, {"big2", 60 * MiB}, {"small", 10 * MiB}};
  ASSERT_TRUE(read("held")->bytes);
  auto first = request("big1");
  auto second = request("big2");
  EXPECT_EQ(memory->inFlightBytes(), 120 * MiB);
  LogCapture logs;
  auto third = request("small");
  EXPECT_TRUE(third->answered);
  EXPECT_FALSE(third->bytes);
  EXPECT_TRUE(logs.logged(log::Level::error, "app", "locked attachment of note n1 not read: attachmentTooLarge"));
  EXPECT_EQ(memory->cachedByteCount(), 0u) << "what was held made way first";
  settle();
  EXPECT_TRUE(first->bytes && second->bytes);
  EXPECT_EQ(memory->inFlightBytes(), 0u);
  EXPECT_EQ(memory->cachedByteCount(), 120 * MiB);
  EXPECT_EQ(memory->peakByteCount(), 125 * MiB);
}

TEST_F(LockedAttachmentMemoryTest, OverlappingReadsOfOneKeyAreCountedOnce) {
  vault->sizes = {{"Photo.JPG", 3 * MiB}};
  auto first = request("Photo.JPG");
  auto second = request("Photo.JPG");
  settle();
  EXPECT_EQ(vault->decryptions, 2);
  EXPECT_EQ(memory->cachedByteCount(), 3 * MiB);
  EXPECT_EQ(memory->order(), std::vector<std::string>{"data|n1|photo.jpg"});
  memory->removeAll();
  EXPECT_EQ(memory->cachedByteCount(), 0u);
}

TEST_F(LockedAttachmentMemoryTest, NamesDifferingInCaseOrCompositionShareAnEntry) {
  vault->sizes = {{"Caf\xC3\xA9.png", 10}, {"CAFE\xCC\x81.PNG", 10}};
  ASSERT_TRUE(read("Caf\xC3\xA9.png")->bytes);
  ASSERT_TRUE(read("CAFE\xCC\x81.PNG")->bytes);
  EXPECT_EQ(vault->decryptions, 1);
}

TEST_F(LockedAttachmentMemoryTest, RelockDuringDecryptionKeepsNothing) {
  vault->sizes = {{"a", MiB}};
  auto answer = request("a");
  memory->removeAll();
  vault->access = std::make_shared<int>(2);  // locked and unlocked again
  settle();
  EXPECT_TRUE(answer->answered);
  EXPECT_FALSE(answer->bytes);
  EXPECT_EQ(memory->cachedByteCount(), 0u);
  EXPECT_EQ(memory->inFlightBytes(), 0u);

  vault->access = nullptr;
  auto locked = request("a");
  EXPECT_TRUE(locked->answered);
  EXPECT_FALSE(locked->bytes) << "no access, no bytes";
}

TEST_F(LockedAttachmentMemoryTest, FailuresAnswerNoneAndLogOnlyTheCode) {
  LogCapture logs;
  auto missing = read("secret-name.pdf");
  EXPECT_TRUE(missing->answered);
  EXPECT_FALSE(missing->bytes);
  EXPECT_EQ(logs.messages(log::Level::error),
            std::vector<std::string>{"locked attachment of note n1 not read: attachmentMissing"});
  EXPECT_EQ(memory->inFlightBytes(), 0u);
}

TEST_F(LockedAttachmentMemoryTest, PreviewsAreMadeFromHeldBytesAndKept) {
  vault->sizes = {{"a.png", 100}};
  ASSERT_TRUE(read("a.png")->bytes);
  std::vector<std::size_t> sizes;
  for (bool icon : {false, false, true}) {
    memory->preview("n1", "a.png", icon,
                    [&](LockedAttachmentMemory::Bytes bytes) { sizes.push_back(bytes ? bytes->size() : 0); });
    settle();
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{51, 51, 1}));
  EXPECT_EQ(vault->decryptions, 1);
  EXPECT_EQ(memory->cachedByteCount(), 100u + 51u + 1u);
  EXPECT_TRUE(memory->isLocked("locked"));
  EXPECT_FALSE(memory->isLocked("other"));
}

}  // namespace
}  // namespace ravo::testing
