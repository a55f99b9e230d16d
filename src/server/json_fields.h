#pragma once

#include <boost/json/object.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvconfig {

// Lenient readers for the members of a received message. Bad input is never an error: a member
// that is missing or of the wrong kind simply reads as empty text or no number.

// The member's value when it exists and is a JSON string; empty text otherwise.
std::string GetJsonString(const boost::json::object& object, std::string_view key);

// The member as a 32-bit signed integer:
//   a whole JSON number in the 32-bit range        -> that number
//   a whole JSON number outside the 32-bit range   -> no value
//   a string                                       -> its leading decimal number (leading white
//       space and a sign allowed, trailing characters ignored); no value when there is none or it
//       does not fit in 32 bits
//   missing, a number written with a fraction or an exponent, a boolean, null, an array or an
//   object                                         -> no value
std::optional<int32_t> GetJsonInt(const boost::json::object& object, std::string_view key);

}  // namespace orvconfig
