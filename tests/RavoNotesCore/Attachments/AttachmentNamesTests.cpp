#include <gtest/gtest.h>

#include "RavoNotesCore/Attachments/AttachmentNames.h"

namespace ravo::attachments {
namespace {

TEST(AttachmentNamesTest, UsableNames) {
  struct Row {
    std::string wished;
    std::string expected;
  };
  const Row rows[] = {
      {"", "file"},
      {"...", "file"},
      {"\t", "file"},
      {"../etc/passwd", "-etc-passwd"},
      {"a:b", "a-b"},
      {"  . hidden ", "hidden"},
      {"\xC2\xA0name\xE3\x80\x80", "name"},  // no-break space and ideographic space trimmed
      {"a\x01"
       "b\x7F"
       "c",
       "abc"},
      {"trailing.", "trailing."},
      {"x\xC2\x85y", "x\xC2\x85y"},  // C1 controls stay
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wished);
    EXPECT_EQ(usableName(row.wished), row.expected);
  }
}

TEST(AttachmentNamesTest, LongNamesKeepTheirExtension) {
  std::string longName = std::string(296, 'a') + ".pdf";
  EXPECT_EQ(usableName(longName), std::string(196, 'a') + ".pdf");

  // A three-byte character that does not fit is dropped whole.
  std::string stem = std::string(195, 'a') + "\xE2\x82\xAC" + std::string(50, 'b');
  std::string shortened = usableName(stem + ".pdf");
  EXPECT_EQ(shortened, std::string(195, 'a') + ".pdf");
  EXPECT_LT(shortened.size(), 200u);

  // A combining sequence is one character.
  std::string combining = std::string(194, 'a') + "e\xCC\x81\xCC\x81" + std::string(30, 'c') + ".txt";
  EXPECT_EQ(usableName(combining), std::string(194, 'a') + ".txt");

  // An extension of 199 bytes or more leaves the first 32 characters.
  std::string hugeExtension = "name." + std::string(199, 'x');
  EXPECT_EQ(usableName(hugeExtension), "name." + std::string(27, 'x'));
}

TEST(AttachmentNamesTest, FreeNameCandidates) {
  EXPECT_EQ(freeNameCandidate("report.pdf", 1), "report.pdf");
  EXPECT_EQ(freeNameCandidate("report.pdf", 3), "report 3.pdf");
  EXPECT_EQ(freeNameCandidate("report.tar.gz", 2), "report.tar 2.gz");
  EXPECT_EQ(freeNameCandidate("notes", 2), "notes 2");
  EXPECT_EQ(freeNameCandidate(".hidden", 2), ".hidden 2");
  EXPECT_EQ(freeNameCandidate("A.PNG", 2), "A 2.PNG");
}

}  // namespace
}  // namespace ravo::attachments
