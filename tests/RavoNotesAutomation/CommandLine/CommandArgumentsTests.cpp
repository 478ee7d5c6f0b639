#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CommandLineTestSupport.h"
#include "RavoNotesAutomation/CommandLine/CommandArguments.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

ParsedCommand parsed(std::vector<std::string> words) {
  words.insert(words.begin(), "ravonotes");
  return std::get<ParsedCommand>(RavoNotesCLI::parse(words));
}

std::string usageMessage(const std::function<void()>& body) {
  try {
    body();
  } catch (const AutomationError& error) {
    return std::string(rawValue(error.code)) + ": " + error.message;
  }
  return "no error";
}

TEST(CommandArguments, FilenameOptionTakesTheLastNonBlankValue) {
  EXPECT_EQ(RavoNotesCLI::filenameOption(parsed({"attachments", "save", "n", "-f", " a.png "})), " a.png ");
  EXPECT_EQ(RavoNotesCLI::filenameOption(parsed({"attachments", "save", "n", "-f", "a", "-f", "  "})), std::nullopt);
  EXPECT_EQ(RavoNotesCLI::filenameOption(parsed({"attachments", "save", "n"})), std::nullopt);
}

TEST(CommandArguments, TagArgumentWantsExactlyOne) {
  EXPECT_EQ(RavoNotesCLI::tagArgument("old", "a", std::nullopt), "a");
  EXPECT_EQ(RavoNotesCLI::tagArgument("old", std::nullopt, "b"), "b");
  EXPECT_EQ(usageMessage([] { (void)RavoNotesCLI::tagArgument("new", std::nullopt, std::nullopt); }),
            "usage: <new> is required");
  EXPECT_EQ(usageMessage([] { (void)RavoNotesCLI::tagArgument("tag", "a", "b"); }),
            "usage: Provide the tag as an argument or option, not both");
}

TEST(CommandArguments, RequiredContent) {
  testing::MemoryIO memory;
  *memory.input = "piped";
  EXPECT_EQ(RavoNotesCLI::requiredContent(parsed({"append", "n", "--content", ""}), memory.io(), 100), "");
  EXPECT_EQ(RavoNotesCLI::requiredContent(parsed({"append", "n"}), memory.io(), 100), "piped");
  memory.input->clear();
  EXPECT_EQ(usageMessage([&] {
              (void)RavoNotesCLI::requiredContent(parsed({"append", "n"}), memory.io(), 100);
            }),
            "usage: Content is required");
  memory.stdinIsTTY = true;
  *memory.input = "never read";
  EXPECT_EQ(usageMessage([&] {
              (void)RavoNotesCLI::requiredContent(parsed({"overwrite", "n"}), memory.io(), 100);
            }),
            "usage: Content is required");
  EXPECT_EQ(*memory.stdinReads, 2);  // the terminal is never read
}

TEST(CommandArguments, AttachmentFilesMustBeRegularFiles) {
  testing::TemporaryDirectory folder;
  testing::writeText(folder / "a.bin", std::string(3'000'000, 'x') + "end");
  std::filesystem::create_symlink(folder / "a.bin", folder / "link.bin");
  std::filesystem::create_directory(folder / "dir.bin");
  for (const char* name : {"link.bin", "dir.bin", "missing.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(usageMessage([&] { (void)RavoNotesCLI::openAttachmentForReading(folder / name, "Photo.bin"); }),
              "attachment_not_found: Attachment not found: Photo.bin");
  }
  fs::UniqueFd file = RavoNotesCLI::openAttachmentForReading(folder / "a.bin", "a.bin");
  testing::MemoryIO memory;
  CLIIO io = memory.io();
  int writes = 0;
  io.writeChecked = [&](std::string_view bytes) {
    ++writes;
    memory.out->append(bytes);
  };
  RavoNotesCLI::copyToStandardOutput(file, io);
  EXPECT_EQ(memory.out->size(), 3'000'003u);
  EXPECT_EQ(writes, 3);
}

TEST(CommandArguments, AFailedWriteStopsTheCopy) {
  testing::TemporaryDirectory folder;
  testing::writeText(folder / "a.bin", "bytes");
  fs::UniqueFd file = RavoNotesCLI::openAttachmentForReading(folder / "a.bin", "a.bin");
  CLIIO io = testing::MemoryIO().io();
  io.writeChecked = [](std::string_view) { throw std::system_error(EPIPE, std::generic_category()); };
  EXPECT_EQ(usageMessage([&] {
              RavoNotesCLI::copyToStandardOutput(file, io);
            }).rfind("internal: The attachment could not be written: ", 0),
            0u);
}

}  // namespace
}  // namespace ravo
