#include <gtest/gtest.h>

#include "RavoNotesAutomation/Service/FetchURL.h"

namespace ravo {
namespace {

std::string outcome(const std::string& argument) {
  try {
    return parseFetchURL(argument).text;
  } catch (const AutomationError& error) {
    return std::string(rawValue(error.code)) + ": " + error.message;
  }
}

TEST(FetchURLTest, ParseFetchURLChecksBeforeAnyNetworkAccess) {
  const std::string refusal = "invalid_url: Refusing to fetch a local or private network address";
  const std::string tooLong = "invalid_url: The URL is longer than 2048 bytes (in its encoded form)";
  const std::string base = "https://example.com/";
  const std::pair<std::string, std::string> cases[] = {
      {"  https://example.com/a b\n", "https://example.com/a%20b"},
      {"HTTPS://Example.com/x", "https://Example.com/x"},
      {"https://example.com/caf\xC3\xA9", "https://example.com/caf%C3%A9"},
      {"http://example.com/x", "usage: Only https:// URLs are supported"},
      {"ftp://example.com/x", "usage: Only https:// URLs are supported"},
      {"data:text/plain,hi", "usage: Only https:// URLs are supported"},
      {" example.com ", "invalid_url: Invalid URL:  example.com "},
      {"https://", "invalid_url: Invalid URL: https://"},
      {"https://127.0.0.2/x", refusal},
      {"https://0x7f.1/x", refusal},
      {"https://[::ffff:127.0.0.1]/x", refusal},
      {"https://LOCALHOST./x", refusal},
      {"https://nas.local/x", refusal},
      {"https://1.2.3.4%25x/", "invalid_url: Invalid URL: host 1.2.3.4%x"},
      {base + std::string(2048 - base.size(), 'a'), base + std::string(2048 - base.size(), 'a')},
      {base + std::string(2049 - base.size(), 'a'), tooLong},
      {base + std::string(1000, ' ') + "x", tooLong},  // grows past the limit once encoded
  };
  for (const auto& [argument, expected] : cases) {
    SCOPED_TRACE(argument.substr(0, 80));
    EXPECT_EQ(outcome(argument), expected);
  }
}

TEST(FetchURLTest, ContentDispositionNames) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"attachment; filename=\"report.pdf\"", "report.pdf"},
      {"inline; filename=notes.txt", "notes.txt"},
      {"attachment; filename*=UTF-8''na%C3%AFve.txt; filename=\"plain.txt\"", "na\xC3\xAFve.txt"},
      {"attachment; filename=\"plain.txt\"; filename*=utf-8''%ZZ", "plain.txt"},
      {"attachment; filename*=UTF-8''%E", std::nullopt},
      {"attachment; filename*=ISO-8859-1''caf%E9.txt", "caf\xC3\xA9.txt"},
      {"attachment; filename*=x-unknown''caf%C3%A9.txt", "caf\xC3\xA9.txt"},
      {"attachment; filename=\"a; b.txt\"", "a; b.txt"},
      {"attachment; filename=C:\\dir\\file.txt", "file.txt"},
      {"attachment; filename=\"../../etc/passwd\"", "passwd"},
      {"attachment; filename=\". . .\"", std::nullopt},
      {"filename=\"only.txt\"", std::nullopt},
      {"attachment", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [header, expected] : cases) {
    SCOPED_TRACE(header.value_or("(none)"));
    EXPECT_EQ(filenameFromContentDisposition(header), expected);
  }
}

TEST(FetchURLTest, NamesFromTheURLPath) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://e.com/a/photo.jpg?size=2", "photo.jpg"},
      {"https://e.com/a/b/", "b"},
      {"https://e.com/photo%20one.jpg", "photo one.jpg"},
      {"https://e.com/", std::nullopt},
      {"https://e.com/%2E%2E", std::nullopt},
      {"https://e.com/a/%20.%20", std::nullopt},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(filenameFromURL(*FetchURL::parse(url)), expected);
  }
}

TEST(FetchURLTest, SplittingAndDecodingHeaderValues) {
  EXPECT_EQ(splitHeaderParameters("a; b=\"x;\\\"y\"; c"), (std::vector<std::string>{"a", " b=\"x;\\\"y\"", " c"}));
  EXPECT_EQ(splitHeaderParameters(""), std::vector<std::string>{""});
  EXPECT_EQ(percentDecoded("a%2fb", TextEncoding::utf8), "a/b");
  EXPECT_EQ(percentDecoded("%FF", TextEncoding::utf8), std::nullopt);
  EXPECT_EQ(percentDecoded("%4", TextEncoding::utf8), std::nullopt);
  EXPECT_EQ(percentDecoded("%FF", TextEncoding::isoLatin1), "\xC3\xBF");
}

}  // namespace
}  // namespace ravo
