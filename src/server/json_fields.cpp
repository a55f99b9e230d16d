/*
 * Reads fields from Boost.JSON objects without throwing. GetJsonString gives the string at a key,
 * or an empty string. GetJsonInt gives an int32 from an in-range integer, or from a string read by
 * ParseLeadingInt, and nullopt otherwise.
 */
#include "server/json_fields.h"

#include <limits>

namespace orvconfig {

namespace {

// These are the six characters the C locale counts as whitespace, matched directly so the result
// never depends on the current locale.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading decimal number of `text` the way std::stoi reads it, without exceptions.
std::optional<int32_t> ParseLeadingInt(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && IsCSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Accumulated as a magnitude; anything beyond 2^31 cannot fit, so stop counting there.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  bool anyDigit = false;
  bool overflow = false;
  // Digits past the limit are still consumed but no longer multiplied, so the int64 cannot
  // overflow. "2147483648" reaches exactly kLimit without overflow: negated, it is the int32
  // minimum and is accepted; positive, it fails the range check below. Trailing text ends the
  // loop, so "12px" gives 12.
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    anyDigit = true;
    if (!overflow) {
      magnitude = magnitude * 10 + (text[pos] - '0');
      overflow = magnitude > kLimit;
    }
  }
  if (!anyDigit || overflow) return std::nullopt;
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

std::string GetJsonString(const boost::json::object& object, std::string_view key) {
  const auto it = object.find(key);
  // A missing key and a non-string value both give an empty string, so callers cannot tell either
  // apart from "".
  if (it == object.end() || !it->value().is_string()) return {};
  const boost::json::string& value = it->value().get_string();
  return std::string(value.data(), value.size());
}

std::optional<int32_t> GetJsonInt(const boost::json::object& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  const boost::json::value& value = it->value();
  switch (value.kind()) {
    // Doubles such as 3.0 fall to the default case and give nullopt, even when whole.
    case boost::json::kind::int64: {
      const int64_t number = value.get_int64();
      if (number < std::numeric_limits<int32_t>::min() ||
          number > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
      }
      return static_cast<int32_t>(number);
    }
    case boost::json::kind::uint64: {
      // The parser gives uint64 only for whole numbers above the int64 range.
      const uint64_t number = value.get_uint64();
      if (number > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
      return static_cast<int32_t>(number);
    }
    case boost::json::kind::string: {
      const boost::json::string& text = value.get_string();
      return ParseLeadingInt(std::string_view(text.data(), text.size()));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace orvconfig
