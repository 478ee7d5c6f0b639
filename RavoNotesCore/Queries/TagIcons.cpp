#include "RavoNotesCore/Queries/TagIcons.h"

#include <unicode/uchar.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::TagIcons {

namespace {

const log::Logger& logger() {
  static const log::Logger instance("tags");
  return instance;
}

bool isTrimmed(char32_t scalar) {
  return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

std::vector<Group> decodeGroups(const std::string& text) {
  nlohmann::json json = nlohmann::json::parse(text);
  if (!json.is_array()) throw std::runtime_error("the file is not a JSON array");
  std::vector<Group> groups;
  for (const auto& element : json) {
    if (!element.is_object()) throw std::runtime_error("an entry is not an object");
    auto symbol = element.find("symbol");
    auto keywords = element.find("keywords");
    if (symbol == element.end() || keywords == element.end()) throw std::runtime_error("an entry lacks a key");
    groups.push_back({symbol->get<std::string>(), keywords->get<std::vector<std::string>>()});
  }
  return groups;
}

std::filesystem::path executableFolder() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path();
}

}  // namespace

std::string fold(std::string_view text) {
  std::u32string scalars = unicode::scalars(unicode::foldCaseAndDiacritics(unicode::nfc(text)));
  std::size_t begin = 0, end = scalars.size();
  while (begin < end && isTrimmed(scalars[begin])) ++begin;
  while (end > begin && isTrimmed(scalars[end - 1])) --end;
  return unicode::fromScalars(std::u32string_view(scalars).substr(begin, end - begin));
}

const std::vector<std::string>& builtInSymbols() {
  static const std::vector<std::string> symbols = {"number",
                                                   "tag",
                                                   "circle",
                                                   "square",
                                                   "triangle",
                                                   "diamond",
                                                   "hexagon",
                                                   "seal",
                                                   "heart.fill",
                                                   "star.fill",
                                                   "bolt.fill",
                                                   "flag.fill",
                                                   "bookmark.fill",
                                                   "folder.fill",
                                                   "paperclip",
                                                   "pin",
                                                   "bell",
                                                   "gear",
                                                   "paperplane",
                                                   "location",
                                                   "cloud",
                                                   "umbrella",
                                                   "bag",
                                                   "basket",
                                                   "lamp.desk",
                                                   "sofa",
                                                   "chair",
                                                   "bathtub",
                                                   "washer",
                                                   "refrigerator",
                                                   "fan",
                                                   "lightbulb.fill",
                                                   "keyboard",
                                                   "display",
                                                   "laptopcomputer",
                                                   "applewatch",
                                                   "dice",
                                                   "theatermask.and.paintbrush",
                                                   "music.mic",
                                                   "photo",
                                                   "wand.and.stars",
                                                   "eye",
                                                   "hand.raised",
                                                   "figure.wave",
                                                   "figure.yoga",
                                                   "figure.outdoor.cycle",
                                                   "basketball",
                                                   "baseball",
                                                   "football",
                                                   "volleyball",
                                                   "skateboard",
                                                   "skis",
                                                   "surfboard",
                                                   "medal",
                                                   "rosette",
                                                   "globe.europe.africa",
                                                   "house.fill",
                                                   "building",
                                                   "graduationcap.fill",
                                                   "infinity",
                                                   "atom",
                                                   "hare",
                                                   "tortoise",
                                                   "ladybug",
                                                   "teddybear"};
  return symbols;
}

Catalog::Catalog(std::vector<Group> groups) {
  std::unordered_set<std::string> listed;
  for (const auto& group : groups) {
    auto& keywords = symbolKeywords_[group.symbol];
    for (const auto& keyword : group.keywords) {
      std::string key = fold(keyword);
      keywordTable_.emplace(key, group.symbol);  // the first group keeps a keyword
      keywords.push_back(std::move(key));
    }
    if (listed.insert(group.symbol).second) pickerSymbols_.push_back(group.symbol);
  }
  for (const auto& symbol : builtInSymbols()) {
    if (listed.insert(symbol).second) pickerSymbols_.push_back(symbol);
  }
}

Catalog Catalog::load(const std::filesystem::path& path) {
  try {
    return Catalog(decodeGroups(fs::readFile(path)));
  } catch (const std::exception& error) {
    logger().error(std::string("tagcons.json: ") + error.what());
    return Catalog({});
  }
}

std::string Catalog::defaultSymbol(std::string_view tagPath) const {
  std::string_view last;
  std::size_t begin = 0;
  while (begin <= tagPath.size()) {
    std::size_t slash = tagPath.find('/', begin);
    std::string_view part =
        tagPath.substr(begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin);
    if (!part.empty()) last = part;
    if (slash == std::string_view::npos) break;
    begin = slash + 1;
  }
  if (last.empty()) return fallbackSymbol;
  auto found = keywordTable_.find(fold(last));
  return found == keywordTable_.end() ? std::string(fallbackSymbol) : found->second;
}

std::string Catalog::symbol(std::string_view tagPath, const std::optional<std::string>& iconName) const {
  if (iconName && !iconName->empty()) return *iconName;
  return defaultSymbol(tagPath);
}

std::vector<std::string> Catalog::searchSymbols(std::string_view text) const {
  std::string query = fold(text);
  if (query.empty()) return pickerSymbols_;
  std::vector<std::string> matches;
  for (const auto& symbol : pickerSymbols_) {
    bool match = symbol.find(query) != std::string::npos;
    if (!match) {
      if (auto keywords = symbolKeywords_.find(symbol); keywords != symbolKeywords_.end()) {
        for (const auto& keyword : keywords->second) {
          if (keyword.find(query) != std::string::npos) {
            match = true;
            break;
          }
        }
      }
    }
    if (match) matches.push_back(symbol);
  }
  return matches;
}

std::filesystem::path resourcePath() {
  const char* named = std::getenv(fileEnvironmentKey);
  if (named != nullptr && *named != '\0') return named;
  std::filesystem::path folder = executableFolder();
  return folder.empty() ? std::filesystem::path(resourceFileName) : folder / resourceFileName;
}

const Catalog& shared() {
  static const Catalog catalog = Catalog::load(resourcePath());
  return catalog;
}

}  // namespace ravo::TagIcons
