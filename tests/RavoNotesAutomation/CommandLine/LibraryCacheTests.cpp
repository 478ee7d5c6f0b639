#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RavoNotesAutomation/Service/LibraryCache.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

struct FakeLibrary {
  std::filesystem::path root;
  int serial = 0;
};

struct Fixture {
  testing::TemporaryDirectory folder;
  std::filesystem::path chosen = folder / "A";
  std::optional<std::filesystem::path> reportedRoot = chosen;
  std::atomic<int> opens{0};
  bool schemaMatches = true;
  bool openFails = false;

  Fixture() {
    std::filesystem::create_directories(folder / "A");
    std::filesystem::create_directories(folder / "B");
    testing::writeText(folder / "A" / "db", "");
    testing::writeText(folder / "B" / "db", "");
  }

  LibraryCache<FakeLibrary> cache() {
    LibraryCache<FakeLibrary>::Hooks hooks;
    hooks.open = [this] {
      if (openFails || !std::filesystem::exists(chosen / "db")) throw std::runtime_error("no library");
      return std::make_shared<FakeLibrary>(FakeLibrary{chosen, ++opens});
    };
    hooks.currentRoot = [this] { return reportedRoot; };
    hooks.rootOf = [](const FakeLibrary& library) { return library.root; };
    hooks.databaseOf = [](const FakeLibrary& library) { return library.root / "db"; };
    hooks.checkSchema = [this](const FakeLibrary&) {
      if (!schemaMatches) throw std::runtime_error("upgraded");
    };
    return LibraryCache<FakeLibrary>(hooks);
  }
};

TEST(LibraryCache, OpensOnceAndReuses) {
  Fixture fixture;
  auto cache = fixture.cache();
  EXPECT_FALSE(cache.holdsLibrary());
  auto first = cache.library();
  auto second = cache.library();
  EXPECT_EQ(first, second);
  EXPECT_EQ(fixture.opens, 1);
}

TEST(LibraryCache, ReopensWhenTheFolderOrDatabaseChanges) {
  Fixture fixture;
  auto cache = fixture.cache();
  auto first = cache.library();
  // The same folder written with dot components is no change.
  fixture.reportedRoot = fixture.folder / "B" / ".." / "A" / ".";
  EXPECT_EQ(cache.library(), first);
  fixture.chosen = fixture.folder / "B";
  fixture.reportedRoot = fixture.chosen;
  auto moved = cache.library();
  EXPECT_EQ(moved->root, fixture.folder / "B");
  EXPECT_EQ(fixture.opens, 2);
  // An unresolvable choice keeps the cache while its database exists.
  fixture.reportedRoot = std::nullopt;
  EXPECT_EQ(cache.library(), moved);
  std::filesystem::remove(fixture.folder / "B" / "db");
  EXPECT_THROW((void)cache.library(), std::runtime_error);
  EXPECT_FALSE(cache.holdsLibrary());
}

TEST(LibraryCache, AFailedSchemaCheckKeepsTheLibraryAndFailsAgain) {
  Fixture fixture;
  auto cache = fixture.cache();
  (void)cache.library();
  fixture.schemaMatches = false;
  EXPECT_THROW((void)cache.library(), std::runtime_error);
  EXPECT_THROW((void)cache.library(), std::runtime_error);
  EXPECT_TRUE(cache.holdsLibrary());
  EXPECT_EQ(fixture.opens, 1);
}

TEST(LibraryCache, ConcurrentFirstCallsOpenOnce) {
  Fixture fixture;
  auto cache = fixture.cache();
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<FakeLibrary>> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = cache.library(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(fixture.opens, 1);
  for (const auto& library : seen) EXPECT_EQ(library, seen[0]);
}

}  // namespace
}  // namespace ravo
