// Opening envelopes from arbitrary text. A forged envelope must never open; anything that does
// open must have the envelope's exact length. The input also serves as a plaintext: sealing it
// and opening the result (in either letter case) gives it back, and a single flipped character
// makes the envelope fail.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "server/websocket_security.h"

namespace {

const orvconfig::WebSocketSecurity& Security() {
  static orvconfig::WebSocketSecurity security;
  static const bool keyed = (security.SetKeyFromSeed("0123456789abcdef0123456789abcdef"), true);
  (void)keyed;
  return security;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using orvconfig::WebSocketSecurity;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const WebSocketSecurity& security = Security();

  const std::string opened = security.Decrypt(input);
  if (!opened.empty()) {
    ORV_FUZZ_CHECK(input.size() == 2 * (opened.size() + WebSocketSecurity::kOverhead));
  }

  const std::string sealed = security.Encrypt(input);
  ORV_FUZZ_CHECK(sealed.size() == 2 * (input.size() + WebSocketSecurity::kOverhead));
  ORV_FUZZ_CHECK(security.Decrypt(sealed) == input);
  std::string upper = sealed;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ORV_FUZZ_CHECK(security.Decrypt(upper) == input);

  std::string tampered = sealed;
  const std::size_t at = size == 0 ? 0 : data[0] % tampered.size();
  tampered[at] = tampered[at] == '0' ? '1' : '0';
  ORV_FUZZ_CHECK(security.Decrypt(tampered).empty());
  return 0;
}
