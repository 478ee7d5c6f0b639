#include "RavoNotesCore/Text/ChangeSet.h"

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/DecodingError.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

struct Totals {
  std::int64_t oldLength = 0;
  std::int64_t newLength = 0;
  bool overflow = false;
};

Totals totals(const std::vector<ChangeSet::Section>& sections) {
  Totals t;
  for (const auto& section : sections) {
    std::int64_t added =
        section.kind == ChangeSet::Section::Kind::retain ? section.length : TextOffsets::utf16Length(section.insert);
    if (__builtin_add_overflow(t.oldLength, section.length, &t.oldLength) ||
        __builtin_add_overflow(t.newLength, added, &t.newLength)) {
      t.overflow = true;
      t.oldLength = t.newLength = ChangeSet::overflowLength;
      return t;
    }
  }
  return t;
}

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

[[noreturn]] void corrupted(const char* what) {
  throw DecodingError(DecodingError::Kind::dataCorrupted, what);
}
[[noreturn]] void mismatch(const char* what) {
  throw DecodingError(DecodingError::Kind::typeMismatch, what);
}

// An integer JSON number as a signed 64-bit value; nothing for anything else
// (fractions, numbers beyond 64 bits, non-numbers).
std::optional<std::int64_t> integerValue(const nlohmann::json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

ChangeSet::Section decodeSection(const nlohmann::json& element) {
  if (auto count = integerValue(element)) {
    if (*count < 0) corrupted("negative retain");
    return ChangeSet::Section::retain(*count);
  }
  if (!element.is_array()) mismatch("expected a number or an array for a change set section");
  if (element.empty()) corrupted("empty section");
  auto deleteLength = integerValue(element[0]);
  if (!deleteLength) mismatch("expected an integer delete length");
  if (*deleteLength < 0) corrupted("negative delete");
  std::string insert;
  for (std::size_t i = 1; i < element.size(); ++i) {
    if (!element[i].is_string()) mismatch("expected a string in a replace section");
    if (i > 1) insert.push_back('\n');
    insert += element[i].get_ref<const std::string&>();
  }
  return ChangeSet::Section::replace(*deleteLength, std::move(insert));
}

}  // namespace

std::string ChangeSetError::description() const {
  switch (kind) {
    case Kind::lengthMismatch:
      return "The change set covers " + std::to_string(expected) + " units but the text has " + std::to_string(actual) +
             ".";
    case Kind::splitsSurrogatePair:
      return "The change set splits a surrogate pair at offset " + std::to_string(offset) + ".";
    case Kind::lengthOverflow:
      return "The change set's length overflows.";
  }
  return "change set error";
}

bool operator==(const ChangeSetError& a, const ChangeSetError& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ChangeSetError::Kind::lengthMismatch:
      return a.expected == b.expected && a.actual == b.actual;
    case ChangeSetError::Kind::splitsSurrogatePair:
      return a.offset == b.offset;
    case ChangeSetError::Kind::lengthOverflow:
      return true;
  }
  return false;
}

bool operator==(const ChangeSet::Section& a, const ChangeSet::Section& b) {
  if (a.kind != b.kind || a.length != b.length) return false;
  if (a.kind == ChangeSet::Section::Kind::retain) return true;
  return a.insert == b.insert || unicode::nfc(a.insert) == unicode::nfc(b.insert);
}

std::int64_t ChangeSet::oldLength() const {
  return totals(sections).oldLength;
}
std::int64_t ChangeSet::newLength() const {
  return totals(sections).newLength;
}

std::string ChangeSet::apply(std::string_view text) const {
  Totals t = totals(sections);
  if (t.overflow) throw ChangeSetError::lengthOverflow();
  std::u16string old = unicode::toUtf16(text);
  auto length = static_cast<std::int64_t>(old.size());
  if (t.oldLength != length) throw ChangeSetError::lengthMismatch(t.oldLength, length);
  auto checkBoundary = [&](std::int64_t p) {
    if (p > 0 && p < length && isHighSurrogate(old[p - 1]) && isLowSurrogate(old[p])) {
      throw ChangeSetError::splitsSurrogatePair(p);
    }
  };
  std::u16string result;
  result.reserve(static_cast<std::size_t>(t.newLength));
  std::int64_t p = 0;
  for (const auto& section : sections) {
    checkBoundary(p);
    if (section.kind == Section::Kind::retain) {
      result.append(old, static_cast<std::size_t>(p), static_cast<std::size_t>(section.length));
    } else {
      result += unicode::toUtf16(section.insert);
    }
    p += section.length;
  }
  checkBoundary(p);
  return unicode::fromUtf16(result);
}

std::optional<std::pair<std::int64_t, std::int64_t>> ChangeSet::mapped(std::int64_t lo, std::int64_t hi) const {
  // Wrapping arithmetic: absurd lengths give absurd answers, never undefined behaviour.
  auto add = [](std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
  };
  std::int64_t p = 0;
  std::int64_t delta = 0;
  for (const auto& section : sections) {
    if (section.kind == Section::Kind::retain) {
      p = add(p, section.length);
      continue;
    }
    std::int64_t e = add(p, section.length);
    if (lo >= e) {
      delta = add(delta, add(TextOffsets::utf16Length(section.insert), -section.length));
    } else if (p >= hi) {
      // wholly after the range
    } else {
      return std::nullopt;
    }
    p = e;
  }
  return std::make_pair(add(lo, delta), add(hi, delta));
}

nlohmann::json ChangeSet::toJSONValue() const {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& section : sections) {
    if (section.kind == Section::Kind::retain) {
      out.push_back(section.length);
      continue;
    }
    nlohmann::json element = nlohmann::json::array();
    element.push_back(section.length);
    if (!section.insert.empty()) {
      std::size_t start = 0;
      while (true) {
        std::size_t lf = section.insert.find('\n', start);
        element.push_back(section.insert.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
      }
    }
    out.push_back(std::move(element));
  }
  return out;
}

std::string ChangeSet::toJSON() const {
  return toJSONValue().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ChangeSet ChangeSet::fromJSONValue(const nlohmann::json& value) {
  if (!value.is_array()) mismatch("expected an array for a change set");
  ChangeSet result;
  result.sections.reserve(value.size());
  for (const auto& element : value) result.sections.push_back(decodeSection(element));
  if (totals(result.sections).overflow) corrupted("changeset length overflows Int");
  return result;
}

ChangeSet ChangeSet::fromJSON(std::string_view json) {
  nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_discarded()) corrupted("The given data was not valid JSON.");
  return fromJSONValue(value);
}

}  // namespace ravo
