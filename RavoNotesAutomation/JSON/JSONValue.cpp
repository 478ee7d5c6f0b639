#include "RavoNotesAutomation/JSON/JSONValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

namespace {

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Length of the well-formed UTF-8 sequence starting at `i`, or 0 when the bytes
// there do not form one (overlong forms, surrogates and values above U+10FFFF
// are refused).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

bool isValidUTF8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void appendUTF8(std::string& out, std::uint32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

void writeString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Text built in the program may hold broken UTF-8; the output must stay
      // valid, so such bytes are written as U+FFFD.
      const std::size_t length = utf8SequenceLength(text, i);
      if (length == 0) {
        out.append("\xEF\xBF\xBD");
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case 0x08:
        out.append("\\b");
        break;
      case 0x09:
        out.append("\\t");
        break;
      case 0x0A:
        out.append("\\n");
        break;
      case 0x0C:
        out.append("\\f");
        break;
      case 0x0D:
        out.append("\\r");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

int hexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool jsonKeysEquivalent(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Canonical equivalence can only join texts that hold non-ASCII scalars.
  if (isASCII(a) && isASCII(b)) return false;
  return unicode::nfc(a) == unicode::nfc(b);
}

// ---------------------------------------------------------------------------
// Parse errors

JSONValue::ParseError::ParseError(std::size_t offset, std::string_view reason)
    : offset_(offset), description_("Invalid JSON at byte " + std::to_string(offset) + ": " + std::string(reason)) {}

// ---------------------------------------------------------------------------
// Parser: works on the raw bytes with one read position and a depth counter.

class JSONParser {
 public:
  explicit JSONParser(std::string_view input) : input_(input) {}

  JSONValue parseDocument() {
    skipWhitespace();
    JSONValue value = parseValue(0);
    skipWhitespace();
    if (position_ < input_.size()) fail(position_, "unexpected trailing data");
    return value;
  }

 private:
  [[noreturn]] void fail(std::size_t offset, std::string_view reason) const {
    throw JSONValue::ParseError(offset, reason);
  }

  bool atEnd() const { return position_ >= input_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(input_[position_]); }

  void skipWhitespace() {
    while (!atEnd()) {
      const unsigned char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++position_;
    }
  }

  JSONValue parseValue(int depth) {
    if (atEnd()) fail(input_.size(), "unexpected end");
    const unsigned char c = peek();
    switch (c) {
      case '"':
        return JSONValue(parseString());
      case '[':
        return parseArray(depth);
      case '{':
        return parseObject(depth);
      case 't':
        return parseLiteral("true", JSONValue(true));
      case 'f':
        return parseLiteral("false", JSONValue(false));
      case 'n':
        return parseLiteral("null", JSONValue());
      default:
        if (c == '-' || isDigit(c)) return parseNumber();
        fail(position_, "unexpected character");
    }
  }

  JSONValue parseLiteral(std::string_view literal, JSONValue value) {
    if (input_.substr(position_, literal.size()) != literal) fail(position_, "invalid literal");
    position_ += literal.size();
    return value;
  }

  void checkDepth(int depth) const {
    if (depth > JSONValue::nestingLimit - 1) fail(position_, "nesting too deep");
  }

  JSONValue parseArray(int depth) {
    checkDepth(depth);
    ++position_;  // [
    JSONValue::Array elements;
    skipWhitespace();
    if (!atEnd() && peek() == ']') {
      ++position_;
      return JSONValue(std::move(elements));
    }
    for (;;) {
      skipWhitespace();
      elements.push_back(parseValue(depth + 1));
      skipWhitespace();
      if (atEnd()) fail(input_.size(), "unterminated array");
      const unsigned char c = peek();
      ++position_;
      if (c == ',') continue;
      if (c == ']') return JSONValue(std::move(elements));
      fail(position_ - 1, "expected , or ]");
    }
  }

  JSONValue parseObject(int depth) {
    checkDepth(depth);
    ++position_;  // {
    JSONValue::Object members;
    // Built only once an object grows past a handful of members, so that
    // repeated keys are found in linear time without taxing small objects.
    std::unordered_map<std::string, std::size_t> index;
    constexpr std::size_t linearScanLimit = 8;

    skipWhitespace();
    if (!atEnd() && peek() == '}') {
      ++position_;
      return JSONValue(std::move(members));
    }
    for (;;) {
      skipWhitespace();
      if (atEnd() || peek() != '"') fail(position_, "expected a key");
      std::string key = parseString();
      skipWhitespace();
      if (atEnd() || peek() != ':') fail(position_, "expected :");
      ++position_;
      skipWhitespace();
      JSONValue value = parseValue(depth + 1);

      std::optional<std::size_t> existing;
      if (members.size() <= linearScanLimit) {
        for (std::size_t i = 0; i < members.size(); ++i) {
          if (members[i].first == key) {
            existing = i;
            break;
          }
        }
      } else {
        if (index.empty()) {
          for (std::size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
        }
        if (auto found = index.find(key); found != index.end()) existing = found->second;
      }
      if (existing) {
        members[*existing].second = std::move(value);
      } else {
        if (!index.empty()) index.emplace(key, members.size());
        members.emplace_back(std::move(key), std::move(value));
      }

      skipWhitespace();
      if (atEnd()) fail(input_.size(), "unterminated object");
      const unsigned char c = peek();
      ++position_;
      if (c == ',') continue;
      if (c == '}') return JSONValue(std::move(members));
      fail(position_ - 1, "expected , or }");
    }
  }

  std::string parseString() {
    ++position_;  // opening quote
    std::string collected;
    for (;;) {
      // Copy the run of plain bytes in one go.
      const std::size_t runStart = position_;
      while (!atEnd()) {
        const unsigned char c = peek();
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++position_;
      }
      collected.append(input_.substr(runStart, position_ - runStart));
      if (atEnd()) fail(input_.size(), "unterminated string");
      const unsigned char c = peek();
      if (c == '"') {
        ++position_;
        if (!isValidUTF8(collected)) fail(position_, "invalid UTF-8");
        return collected;
      }
      if (c < 0x20) fail(position_ + 1, "unescaped control character");
      // A backslash.
      ++position_;
      if (atEnd()) fail(input_.size(), "unterminated string");
      const unsigned char escape = peek();
      switch (escape) {
        case '"':
          collected.push_back('"');
          break;
        case '\\':
          collected.push_back('\\');
          break;
        case '/':
          collected.push_back('/');
          break;
        case 'b':
          collected.push_back('\x08');
          break;
        case 'f':
          collected.push_back('\x0C');
          break;
        case 'n':
          collected.push_back('\n');
          break;
        case 'r':
          collected.push_back('\r');
          break;
        case 't':
          collected.push_back('\t');
          break;
        case 'u':
          ++position_;
          appendUTF8(collected, parseUnicodeEscape());
          continue;
        default:
          fail(position_, "invalid escape");
      }
      ++position_;
    }
  }

  // Reads four hex digits at the read position and moves past them.
  std::uint32_t readCodeUnit() {
    if (input_.size() - position_ < 4) fail(position_, "invalid \\u escape");
    std::uint32_t unit = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hexDigitValue(peek());
      if (digit < 0) fail(position_, "invalid \\u escape");
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
      ++position_;
    }
    return unit;
  }

  // After "\u": one scalar, joining a surrogate pair.
  std::uint32_t parseUnicodeEscape() {
    const std::uint32_t unit = readCodeUnit();
    if (unit >= 0xDC00 && unit <= 0xDFFF) fail(position_, "lone surrogate");
    if (unit < 0xD800 || unit > 0xDBFF) return unit;
    if (input_.substr(position_, 2) != "\\u") fail(position_, "lone surrogate");
    position_ += 2;
    const std::uint32_t low = readCodeUnit();
    if (low < 0xDC00 || low > 0xDFFF) fail(position_, "lone surrogate");
    return 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
  }

  JSONValue parseNumber() {
    const std::size_t start = position_;
    if (peek() == '-') ++position_;
    const std::size_t digitsStart = position_;
    while (!atEnd() && isDigit(peek())) ++position_;
    if (position_ == digitsStart) fail(position_, "invalid number");
    if (position_ - digitsStart > 1 && input_[digitsStart] == '0') fail(position_, "leading zero");
    if (!atEnd() && peek() == '.') {
      ++position_;
      const std::size_t fractionStart = position_;
      while (!atEnd() && isDigit(peek())) ++position_;
      if (position_ == fractionStart) fail(position_, "digits expected after .");
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      ++position_;
      if (!atEnd() && (peek() == '+' || peek() == '-')) ++position_;
      const std::size_t exponentStart = position_;
      while (!atEnd() && isDigit(peek())) ++position_;
      if (position_ == exponentStart) fail(position_, "digits expected in exponent");
    }
    const std::string_view text = input_.substr(start, position_ - start);

    // An `int` only when writing the integer back gives exactly this text.
    std::int64_t integer = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
    if (error == std::errc() && end == text.data() + text.size() && std::to_string(integer) == text) {
      return JSONValue(integer);
    }
    return JSONValue::number(std::string(text));
  }

  std::string_view input_;
  std::size_t position_ = 0;
};

JSONValue JSONValue::parse(std::string_view bytes) {
  return JSONParser(bytes).parseDocument();
}

// ---------------------------------------------------------------------------
// Construction

JSONValue::JSONValue(const char* text) : JSONValue(std::string(text)) {}
JSONValue::JSONValue(std::string text) : storage_(std::make_shared<const std::string>(std::move(text))) {}
JSONValue::JSONValue(std::string_view text) : JSONValue(std::string(text)) {}
JSONValue::JSONValue(Array elements) : storage_(std::make_shared<const Array>(std::move(elements))) {}
JSONValue::JSONValue(Object members) : storage_(std::make_shared<const Object>(std::move(members))) {}

JSONValue JSONValue::number(std::string text) {
  JSONValue value;
  value.storage_ = NumberText{std::make_shared<const std::string>(std::move(text))};
  return value;
}

JSONValue JSONValue::fromDouble(double value) {
  if (!std::isfinite(value)) return JSONValue();
  if (value == std::trunc(value) && std::fabs(value) < 9.2e18 && !(value == 0 && std::signbit(value))) {
    return JSONValue(static_cast<std::int64_t>(value));
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return number(std::string(buffer, result.ptr));
}

// ---------------------------------------------------------------------------
// Accessors

std::optional<bool> JSONValue::boolValue() const {
  if (const bool* value = std::get_if<bool>(&storage_)) return *value;
  return std::nullopt;
}

std::optional<std::string_view> JSONValue::stringValue() const {
  if (const auto* text = std::get_if<std::shared_ptr<const std::string>>(&storage_)) return std::string_view(**text);
  return std::nullopt;
}

const JSONValue::Array* JSONValue::arrayValue() const {
  if (const auto* array = std::get_if<std::shared_ptr<const Array>>(&storage_)) return array->get();
  return nullptr;
}

const JSONValue::Object* JSONValue::objectValue() const {
  if (const auto* object = std::get_if<std::shared_ptr<const Object>>(&storage_)) return object->get();
  return nullptr;
}

std::optional<std::string_view> JSONValue::numberText() const {
  if (const auto* number = std::get_if<NumberText>(&storage_)) return std::string_view(*number->text);
  return std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const {
  if (const auto* integer = std::get_if<std::int64_t>(&storage_)) return *integer;
  const auto text = numberText();
  if (!text) return std::nullopt;
  // std::from_chars follows the C locale's rules whatever the global locale is.
  double value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  constexpr double limit = 9007199254740992.0;  // 2^53
  if (!std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  const double nearest = std::round(value);  // halves away from zero
  if (nearest != value) return std::nullopt;
  return static_cast<std::int64_t>(nearest);
}

const JSONValue* JSONValue::member(std::string_view key) const {
  const Object* members = objectValue();
  if (!members) return nullptr;
  for (const auto& [name, value] : *members) {
    if (name == key) return &value;
  }
  // Only non-ASCII keys can be equivalent without being equal.
  if (isASCII(key)) {
    bool anyNonASCII = false;
    for (const auto& member : *members) anyNonASCII = anyNonASCII || !isASCII(member.first);
    if (!anyNonASCII) return nullptr;
  }
  for (const auto& [name, value] : *members) {
    if (jsonKeysEquivalent(name, key)) return &value;
  }
  return nullptr;
}

std::vector<std::string> JSONValue::keys() const {
  std::vector<std::string> result;
  if (const Object* members = objectValue()) {
    result.reserve(members->size());
    for (const auto& member : *members) result.push_back(member.first);
  }
  return result;
}

JSONValue JSONValue::removingKey(std::string_view key) const {
  if (const Array* elements = arrayValue()) {
    Array copy;
    copy.reserve(elements->size());
    for (const auto& element : *elements) copy.push_back(element.removingKey(key));
    return JSONValue(std::move(copy));
  }
  if (const Object* members = objectValue()) {
    Object copy;
    copy.reserve(members->size());
    for (const auto& [name, value] : *members) {
      if (jsonKeysEquivalent(name, key)) continue;
      copy.emplace_back(name, value.removingKey(key));
    }
    return JSONValue(std::move(copy));
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Writing

void JSONValue::write(std::string& out, bool sortedKeys) const {
  switch (kind()) {
    case Kind::boolean:
      out.append(std::get<bool>(storage_) ? "true" : "false");
      return;
    case Kind::null:
      out.append("null");
      return;
    case Kind::integer: {
      char buffer[24];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<std::int64_t>(storage_));
      out.append(buffer, result.ptr);
      return;
    }
    case Kind::number:
      out.append(*std::get<NumberText>(storage_).text);
      return;
    case Kind::string:
      writeString(out, *std::get<std::shared_ptr<const std::string>>(storage_));
      return;
    case Kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : *arrayValue()) {
        if (!first) out.push_back(',');
        first = false;
        element.write(out, sortedKeys);
      }
      out.push_back(']');
      return;
    }
    case Kind::object: {
      const Object& members = *objectValue();
      std::vector<const Member*> order;
      order.reserve(members.size());
      for (const auto& member : members) order.push_back(&member);
      if (sortedKeys) {
        // Byte order of UTF-8 is the order of Unicode scalar values.
        std::stable_sort(order.begin(), order.end(), [](const Member* a, const Member* b) {
          return std::string_view(a->first) < std::string_view(b->first);
        });
      }
      out.push_back('{');
      bool first = true;
      for (const Member* member : order) {
        if (!first) out.push_back(',');
        first = false;
        writeString(out, member->first);
        out.push_back(':');
        member->second.write(out, sortedKeys);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string JSONValue::text(bool sortedKeys) const {
  std::string out;
  write(out, sortedKeys);
  return out;
}

// ---------------------------------------------------------------------------
// Equality

bool JSONValue::equals(const JSONValue& other) const {
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case Kind::boolean:
      return std::get<bool>(storage_) == std::get<bool>(other.storage_);
    case Kind::integer:
      return std::get<std::int64_t>(storage_) == std::get<std::int64_t>(other.storage_);
    case Kind::number:
      return *numberText() == *other.numberText();
    case Kind::string:
      return jsonKeysEquivalent(*stringValue(), *other.stringValue());
    case Kind::null:
      return true;
    case Kind::array: {
      const Array& a = *arrayValue();
      const Array& b = *other.arrayValue();
      if (&a == &b) return true;
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i].equals(b[i])) return false;
      }
      return true;
    }
    case Kind::object: {
      const Object& a = *objectValue();
      const Object& b = *other.objectValue();
      if (&a == &b) return true;
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!jsonKeysEquivalent(a[i].first, b[i].first) || !a[i].second.equals(b[i].second)) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace ravo
