// GetJsonInt on arbitrary members. Input that parses as JSON is read member by member (and as a
// whole, as the member "v"); any other input is read as the text of a string member. Every result
// is compared with an independent reading: the C library's strtoll for strings, plain range checks
// for numbers.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "fuzz_support.h"
#include "server/json_fields.h"

namespace {

std::optional<int32_t> Expected(const boost::json::value& value) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  switch (value.kind()) {
    case boost::json::kind::int64: {
      const int64_t n = value.get_int64();
      if (n < kMin || n > kMax) return std::nullopt;
      return static_cast<int32_t>(n);
    }
    case boost::json::kind::uint64:
      if (value.get_uint64() > static_cast<uint64_t>(kMax)) return std::nullopt;
      return static_cast<int32_t>(value.get_uint64());
    case boost::json::kind::string: {
      // strtoll stops at an embedded NUL, where the reader stops too (NUL is not a digit).
      const std::string text(value.get_string().c_str(), value.get_string().size());
      const char* begin = text.c_str();
      char* end = nullptr;
      errno = 0;
      const long long n = std::strtoll(begin, &end, 10);
      if (end == begin || errno == ERANGE || n < kMin || n > kMax) return std::nullopt;
      return static_cast<int32_t>(n);
    }
    default:
      return std::nullopt;
  }
}

void Check(const boost::json::object& object) {
  for (const auto& member : object) {
    // The first member of a repeated key is the one find() returns; compare against that one.
    const boost::json::value& found = object.find(member.key())->value();
    ORV_FUZZ_CHECK(orvconfig::GetJsonInt(object, member.key()) == Expected(found));
    const std::string text = orvconfig::GetJsonString(object, member.key());
    if (found.is_string()) {
      ORV_FUZZ_CHECK(text == std::string(found.get_string().data(), found.get_string().size()));
    } else {
      ORV_FUZZ_CHECK(text.empty());
    }
  }
  if (!object.contains("missing")) {
    ORV_FUZZ_CHECK(!orvconfig::GetJsonInt(object, "missing").has_value());
    ORV_FUZZ_CHECK(orvconfig::GetJsonString(object, "missing").empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  boost::system::error_code ec;
  const boost::json::value parsed = boost::json::parse(input, ec);
  if (ec) {
    Check(boost::json::object{{"v", input}});
    return 0;
  }
  if (parsed.is_object()) Check(parsed.get_object());
  Check(boost::json::object{{"v", parsed}});
  return 0;
}
