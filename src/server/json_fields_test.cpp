/*
 * Checks the lenient member readers against tables of rows. Each row wraps a JSON value text as
 * member "v" of a one-member object, reads it back and compares it with the expected result, and
 * SCOPED_TRACE names the failing row. GetJsonInt is probed at both ends of the 32-bit range, with
 * fractions, exponents and non-numbers, and with strings that carry a leading number.
 * GetJsonString is probed with every JSON kind and with an embedded NUL.
 */
#include "server/json_fields.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <optional>
#include <string>

namespace orvconfig {
namespace {

// Builds {"v":<valueJson>} and parses it, so valueJson must be valid JSON text on its own; the
// outer braces make the parsed value an object, so as_object gets one.
boost::json::object ObjectWithValue(const std::string& valueJson) {
  return boost::json::parse("{\"v\":" + valueJson + "}").as_object();
}

TEST(GetJsonIntTest, ReadsWholeNumbersAndLeadingNumbersOfStrings) {
  struct Row {
    const char* valueJson;
    std::optional<int32_t> expected;
  };
  // -2147483648 is written as -2147483647 - 1 because the literal 2147483648 does not fit in int
  // before it is negated. "100.0" and "1e2" show that the written form decides, not the value: a
  // whole value written with a fraction or an exponent still gives no value.
  const Row rows[] = {
      {"300", 300},
      {"0", 0},
      {"-7", -7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"9223372036854775807", std::nullopt},
      {"18446744073709551615", std::nullopt},  // above the signed 64-bit range
      {"1e30", std::nullopt},
      {"1.5", std::nullopt},
      {"100.0", std::nullopt},
      {"1e2", std::nullopt},
      {"true", std::nullopt},
      {"false", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {"{\"a\":1}", std::nullopt},
      {"\"5\"", 5},
      {"\" 12\"", 12},
      {"\"\\t\\n 8\"", 8},
      {"\"-3\"", -3},
      {"\"+4\"", 4},
      {"\"12abc\"", 12},
      {"\"007\"", 7},
      {"\"2147483647\"", 2147483647},
      {"\"-2147483648\"", -2147483647 - 1},
      {"\"abc\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\" \"", std::nullopt},
      {"\"-\"", std::nullopt},
      {"\"--5\"", std::nullopt},
      {"\"x5\"", std::nullopt},
      {"\"4294967296\"", std::nullopt},
      {"\"2147483648\"", std::nullopt},
      {"\"99999999999999999999999\"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.valueJson);
    EXPECT_EQ(GetJsonInt(ObjectWithValue(row.valueJson), "v"), row.expected);
  }
}

// Covers a key that is absent among other members and a key looked up in an empty object.
TEST(GetJsonIntTest, MissingMemberHasNoValue) {
  EXPECT_EQ(GetJsonInt(ObjectWithValue("5"), "id"), std::nullopt);
  EXPECT_EQ(GetJsonInt(boost::json::object{}, "v"), std::nullopt);
}

TEST(GetJsonStringTest, OnlyStringsGiveText) {
  struct Row {
    const char* valueJson;
    const char* expected;
  };
  const Row rows[] = {
      {"\"select\"", "select"},
      {"\"\"", ""},
      {"\"a\\u00e9\"", "a\xc3\xa9"},
      {"7", ""},
      {"1.5", ""},
      {"true", ""},
      {"null", ""},
      {"[\"x\"]", ""},
      {"{\"x\":\"y\"}", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.valueJson);
    EXPECT_EQ(GetJsonString(ObjectWithValue(row.valueJson), "v"), row.expected);
  }
  // A missing key also reads as empty text, the same as a member of the wrong kind.
  EXPECT_EQ(GetJsonString(ObjectWithValue("\"x\""), "type"), "");
}

TEST(GetJsonStringTest, KeepsEmbeddedNulBytes) {
  const auto object = boost::json::parse(R"({"v":"a\u0000b"})").as_object();
  // Compared with a 3-byte std::string so that the NUL and the byte after it count; a string built
  // from a plain C string would stop at the NUL and let a shortened read pass.
  EXPECT_EQ(GetJsonString(object, "v"), std::string("a\0b", 3));
}

}  // namespace
}  // namespace orvconfig
