// Runs each staging operation against a disk that fails at one call, for every
// call the operation makes, then cuts the power and recovers: the note must
// end with the whole batch or its old files, never a mix, and with no row or
// batch folder left over. The same kill points as the child-process tests,
// without the processes: the database lives on the real disk, the attachment
// files on an in-memory one that forgets whatever was never synced.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "AttachmentTestSupport.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/MemoryFileSystem.h"

namespace ravo {
namespace {

using namespace attachments::testing;
using ravo::testing::FaultInjectingFileSystem;
using ravo::testing::MemoryFileSystem;
using ravo::testing::TemporaryDirectory;
using Files = std::map<std::string, std::string>;

const stdfs::path kRoot = "/library/Attachments";
const Files kOldFiles{{"a.png", "old a"}, {"old.pdf", "old pdf"}};
const Files kNewFiles{{"a.png", "new a"}, {"b.png", "new b"}, {"c%.txt", "new c"}};

// How the disk misbehaves during the operation.
enum class Fault {
  crash,      // from the chosen call on, every call fails: the program died there
  transient,  // only the chosen call fails; the program goes on
};

// What happens after the operation: the power is cut before recovery, or
// recovery runs first and the power is cut after it (its work must be
// durable before it forgets the batch).
enum class Order { powerLossThenRecovery, recoveryThenPowerLoss };

struct FaultRun {
  Fault fault;
  Order order;
  std::string name;
};

const FaultRun kRuns[] = {
    {Fault::crash, Order::powerLossThenRecovery, "crash"},
    {Fault::transient, Order::powerLossThenRecovery, "transient failure, then power loss"},
    {Fault::transient, Order::recoveryThenPowerLoss, "transient failure, recovery, then power loss"},
};

class PowerLossTest : public ::testing::Test {
 protected:
  void SetUp() override { insertNote(database, "note", "old"); }

  // A fresh disk holding the note's old files, durably.
  void resetWorld() {
    disk = std::make_unique<MemoryFileSystem>();
    disk->makeFolders(kRoot / "note");
    for (const auto& [name, content] : kOldFiles) disk->writeNewFile(kRoot / "note" / name, content);
    disk->syncEverything();
    database.pool()->write([](Database& db) {
      db.execute("UPDATE note SET text = 'old' WHERE id = 'note'");
      db.execute("DELETE FROM note WHERE id <> 'note'");
      db.execute("DELETE FROM staging_batch");
    });
  }

  // Runs `operation` on the faulty disk, failing at call `call`, for every
  // call until the operation runs through without reaching it; `check` sees
  // the outcome after recovery, with whatever `before` noted after the
  // operation (before the power loss).
  template <class Noted>
  void everyCall(const std::function<void(AttachmentFiles&)>& operation, const std::function<Noted()>& before,
                 const std::function<void(const Noted&)>& check) {
    for (const FaultRun& run : kRuns) {
      bool reached = true;
      for (std::uint64_t call = 1; reached; ++call) {
        ASSERT_LT(call, 1000u) << "the operation never runs through";
        SCOPED_TRACE(run.name + " at call " + std::to_string(call));
        resetWorld();
        FaultInjectingFileSystem faulty(*disk);
        if (run.fault == Fault::crash) {
          faulty.crashAfter(call - 1);
        } else {
          faulty.failCall(call);
        }
        AttachmentFiles files(kRoot, database, faulty);
        try {
          operation(files);
        } catch (const std::exception&) {
          // A failed operation is fine; what it leaves behind is checked below.
        }
        reached = faulty.calls() >= call;
        Noted noted = before();
        AttachmentFiles recovering(kRoot, database, *disk);
        if (run.order == Order::powerLossThenRecovery) {
          disk->simulatePowerLoss();
          (void)recovering.recover();
        } else {
          (void)recovering.recover();
          disk->simulatePowerLoss();
          (void)recovering.recover();
        }
        EXPECT_TRUE(batchRows(database).empty());
        EXPECT_TRUE(disk->filesBelow(kRoot / ".staging").empty());
        check(noted);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }

  std::string noteText(const std::string& id) {
    return database.pool()
        ->read([&](Database& db) { return db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {id}); })
        .value_or("");
  }

  TemporaryDirectory dir;
  AppDatabase database{dir.path() / "library.sqlite"};
  std::unique_ptr<MemoryFileSystem> disk;
};

std::vector<ImportedAttachment> newAttachments() {
  std::vector<ImportedAttachment> attachments;
  for (const auto& [name, content] : kNewFiles) attachments.push_back({name, content, std::nullopt});
  return attachments;
}

TEST_F(PowerLossTest, ReplacingWriteLeavesTheWholeBatchOrTheOldFiles) {
  everyCall<bool>(
      [](AttachmentFiles& files) {
        files.write(newAttachments(), "note", true,
                    [](Database& db) { db.execute("UPDATE note SET text = 'new' WHERE id = 'note'"); });
      },
      [] { return true; },
      [&](const bool&) {
        // The note's text says whether the write committed.
        EXPECT_EQ(disk->filesBelow(kRoot / "note"), noteText("note") == "new" ? kNewFiles : kOldFiles);
      });
}

TEST_F(PowerLossTest, PlacingAFileLeavesItWholeOrAbsent) {
  everyCall<bool>([](AttachmentFiles& files) { (void)files.place("placed", "a.png", "note"); }, [] { return true; },
                  [&](const bool&) {
                    Files withPlaced = kOldFiles;
                    withPlaced["a 2.png"] = "placed";
                    Files now = disk->filesBelow(kRoot / "note");
                    EXPECT_TRUE(now == kOldFiles || now == withPlaced);
                  });
}

TEST_F(PowerLossTest, CopyingANotesFilesLeavesAllOrNoneWithTheCopy) {
  everyCall<bool>(
      [&](AttachmentFiles& files) {
        auto staged = files.stageCopy("note", "copy");
        database.pool()->write([&](Database& db) {
          records::insert(db, makeNote("copy", "copy"));
          if (staged) AttachmentFiles::record(*staged, std::nullopt, db);
        });
        if (staged) files.install(*staged);
      },
      // Whether the copy recorded a batch before the power went.
      [&] { return !batchRows(database).empty() || !disk->filesBelow(kRoot / "copy").empty(); },
      [&](const bool& recorded) {
        EXPECT_EQ(disk->filesBelow(kRoot / "note"), kOldFiles);
        EXPECT_EQ(disk->filesBelow(kRoot / "copy"), recorded ? kOldFiles : Files{});
      });
}

TEST_F(PowerLossTest, RecoveryCutShortIsFinishedByTheNextOne) {
  // A write that committed but never installed, then a recovery that fails at
  // each call in turn.
  everyCall<bool>(
      [&](AttachmentFiles& files) {
        FaultInjectingFileSystem stopsAfterCommit(*disk);
        AttachmentFiles writer(kRoot, database, stopsAfterCommit);
        writer.write(newAttachments(), "note", true, [&](Database& db) {
          db.execute("UPDATE note SET text = 'new' WHERE id = 'note'");
          stopsAfterCommit.crashAfter(0);
        });
        disk->simulatePowerLoss();
        (void)files.recover();
      },
      [] { return true; },
      [&](const bool&) {
        EXPECT_EQ(noteText("note"), "new");
        EXPECT_EQ(disk->filesBelow(kRoot / "note"), kNewFiles);
      });
}

}  // namespace
}  // namespace ravo
