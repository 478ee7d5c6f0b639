#include "RavoNotesCore/Text/JSONReader.h"

#include <limits>

namespace ravo {
namespace {

std::string typeName(const nlohmann::json& value) {
  if (value.is_number_integer()) return "integer";
  if (value.is_number()) return "number";
  return value.type_name();
}

[[noreturn]] void mismatch(const char* expected, const nlohmann::json& value, const std::vector<std::string>& path) {
  throw DecodingError(DecodingError::Kind::typeMismatch,
                      std::string("expected ") + expected + " but found " + typeName(value), path);
}

}  // namespace

const nlohmann::json& jsonMember(const nlohmann::json& object, const char* key) {
  if (object.is_object()) {
    auto found = object.find(key);
    if (found != object.end()) return *found;
  }
  throw DecodingError(DecodingError::Kind::keyNotFound, key);
}

JSONReader::JSONReader(const nlohmann::json& value, std::vector<std::string> path)
    : value_(value), path_(std::move(path)) {
  if (!value_.is_object()) mismatch("object", value_, path_);
}

std::vector<std::string> JSONReader::pathTo(std::string_view key) const {
  std::vector<std::string> path = path_;
  if (!key.empty()) path.emplace_back(key);
  return path;
}

const nlohmann::json* JSONReader::optional(std::string_view key) const {
  auto found = value_.find(key);
  if (found == value_.end() || found->is_null()) return nullptr;
  return &*found;
}

const nlohmann::json& JSONReader::required(std::string_view key) const {
  auto found = value_.find(key);
  if (found == value_.end()) throw DecodingError(DecodingError::Kind::keyNotFound, std::string(key), pathTo(key));
  if (found->is_null()) throw DecodingError(DecodingError::Kind::valueNotFound, std::string(key), pathTo(key));
  return *found;
}

std::string JSONReader::asString(const nlohmann::json& value, const std::vector<std::string>& path) {
  if (!value.is_string()) mismatch("string", value, path);
  return value.get<std::string>();
}

std::int64_t JSONReader::asInteger(const nlohmann::json& value, const std::vector<std::string>& path) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      mismatch("64-bit integer", value, path);
    }
    return static_cast<std::int64_t>(number);
  }
  if (!value.is_number_integer()) mismatch("integer", value, path);
  return value.get<std::int64_t>();
}

double JSONReader::asNumber(const nlohmann::json& value, const std::vector<std::string>& path) {
  if (!value.is_number()) mismatch("number", value, path);
  return value.get<double>();
}

bool JSONReader::asBoolean(const nlohmann::json& value, const std::vector<std::string>& path) {
  if (!value.is_boolean()) mismatch("boolean", value, path);
  return value.get<bool>();
}

const nlohmann::json::array_t& JSONReader::asArray(const nlohmann::json& value, const std::vector<std::string>& path) {
  if (!value.is_array()) mismatch("array", value, path);
  return value.get_ref<const nlohmann::json::array_t&>();
}

std::string JSONReader::string(std::string_view key) const {
  return asString(required(key), pathTo(key));
}
std::int64_t JSONReader::integer(std::string_view key) const {
  return asInteger(required(key), pathTo(key));
}
double JSONReader::number(std::string_view key) const {
  return asNumber(required(key), pathTo(key));
}
bool JSONReader::boolean(std::string_view key) const {
  return asBoolean(required(key), pathTo(key));
}

std::vector<std::string> JSONReader::strings(std::string_view key) const {
  std::vector<std::string> result;
  std::vector<std::string> path = pathTo(key);
  const auto& array = asArray(required(key), path);
  result.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    std::vector<std::string> elementPath = path;
    elementPath.push_back("Index " + std::to_string(i));
    result.push_back(asString(array[i], elementPath));
  }
  return result;
}

std::optional<std::string> JSONReader::optionalString(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (!value) return std::nullopt;
  return asString(*value, pathTo(key));
}

std::optional<std::int64_t> JSONReader::optionalInteger(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (!value) return std::nullopt;
  return asInteger(*value, pathTo(key));
}

std::optional<double> JSONReader::optionalNumber(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (!value) return std::nullopt;
  return asNumber(*value, pathTo(key));
}

std::optional<bool> JSONReader::optionalBoolean(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (!value) return std::nullopt;
  return asBoolean(*value, pathTo(key));
}

JSONReader JSONReader::object(std::string_view key) const {
  return JSONReader(required(key), pathTo(key));
}

std::vector<std::string> JSONReader::keys() const {
  std::vector<std::string> result;
  for (auto it = value_.begin(); it != value_.end(); ++it) result.push_back(it.key());
  return result;
}

void JSONReader::fail(std::string_view key, std::string description) const {
  throw DecodingError(DecodingError::Kind::dataCorrupted, std::move(description), pathTo(key));
}

}  // namespace ravo
