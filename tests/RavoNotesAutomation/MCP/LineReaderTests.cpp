#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "RavoNotesAutomation/MCP/LineReader.h"

namespace ravo {
namespace {

// A chunk source that hands out the given chunks in order, then none.
LineReader::ChunkSource chunks(std::vector<std::string> parts) {
  auto queue = std::make_shared<std::deque<std::string>>(parts.begin(), parts.end());
  return [queue]() -> std::optional<std::string> {
    if (queue->empty()) return std::nullopt;
    std::string next = queue->front();
    queue->pop_front();
    return next;
  };
}

std::vector<std::string> allLines(LineReader& reader) {
  std::vector<std::string> lines;
  while (auto line = reader.nextLine()) lines.push_back(*line);
  return lines;
}

TEST(LineReader, SplitsLinesAcrossChunks) {
  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty input", {}, {}},
      {"one line", {"abc\n"}, {"abc"}},
      {"no final line feed", {"a\nb"}, {"a", "b"}},
      {"crlf", {"a\r\nb\r\n"}, {"a", "b"}},
      {"cr kept on the unterminated last line", {"a\r\nb\r"}, {"a", "b\r"}},
      {"lone cr inside a line", {"a\rb\n"}, {"a\rb"}},
      {"cr and lf in separate chunks", {"a\r", "\nb\n"}, {"a", "b"}},
      {"empty lines", {"\n\n", "x\n"}, {"", "", "x"}},
      {"only cr then lf", {"\r\n"}, {""}},
      {"line split over many chunks", {"{\"a\"", ":", "1}", "\n{}"}, {"{\"a\":1}", "{}"}},
      {"empty chunk ends the input", {"a\nb", "", "c\n"}, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineReader reader(chunks(c.chunks));
    EXPECT_EQ(allLines(reader), c.lines);
    EXPECT_EQ(reader.nextLine(), std::nullopt);
  }
}

TEST(LineReader, ReadsAgainAfterTheEndOnlyNone) {
  int calls = 0;
  LineReader reader([&]() -> std::optional<std::string> {
    ++calls;
    return calls == 1 ? std::optional<std::string>("tail") : std::nullopt;
  });
  EXPECT_EQ(reader.nextLine(), "tail");
  EXPECT_EQ(reader.nextLine(), std::nullopt);
  EXPECT_EQ(reader.nextLine(), std::nullopt);
  EXPECT_EQ(calls, 2);
}

TEST(LineReader, LongStreamsOfShortAndHugeLinesSurviveCompaction) {
  // 100,000 short lines delivered in odd-sized chunks, then one 1 MiB line.
  std::string stream;
  for (int i = 0; i < 100000; ++i) stream += std::to_string(i) + "\n";
  const std::string huge(1 << 20, 'x');
  stream += huge + "\r\nlast";
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < stream.size(); i += 4093) parts.push_back(stream.substr(i, 4093));

  LineReader reader(chunks(parts));
  for (int i = 0; i < 100000; ++i) {
    auto line = reader.nextLine();
    ASSERT_TRUE(line);
    ASSERT_EQ(*line, std::to_string(i));
  }
  EXPECT_EQ(reader.nextLine(), huge);
  EXPECT_EQ(reader.nextLine(), "last");
  EXPECT_EQ(reader.nextLine(), std::nullopt);
}

}  // namespace
}  // namespace ravo
