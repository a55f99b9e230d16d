/*
 * Pure helpers for host-order IPv4 values: text conversion, broadcast and prefix arithmetic, and
 * the filter that turns adapter addresses into broadcast targets.
 */
#include "platform/network_interfaces.h"

#include <fmt/format.h>

#include <utility>

namespace orvconfig::platform {

std::string IPv4ToString(uint32_t address) {
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                     (address >> 8) & 0xFFu, address & 0xFFu);
}

uint32_t BroadcastAddress(uint32_t address, int prefixLength) {
  if (prefixLength == 0) return 0xFFFFFFFFu;
  if (prefixLength < 0 || prefixLength >= 32) return address;
  const uint32_t hostBits = 0xFFFFFFFFu >> prefixLength;
  return address | hostBits;
}

int PrefixLengthFromNetmask(uint32_t netmask) {
  int length = 0;
  while (length < 32 && (netmask & (0x80000000u >> length)) != 0) ++length;
  return length;
}

bool IsUsableAddressText(std::string_view addressText) {
  return !addressText.empty() && !addressText.starts_with("127.");
}

std::vector<BroadcastTarget> SelectBroadcastTargets(const std::vector<AdapterAddress>& addresses) {
  std::vector<BroadcastTarget> targets;
  for (const AdapterAddress& entry : addresses) {
    if (!entry.up || entry.loopback) continue;
    std::string text = IPv4ToString(entry.address);
    if (!IsUsableAddressText(text)) continue;
    targets.push_back(
        BroadcastTarget{entry.adapterName, std::move(text),
                        IPv4ToString(BroadcastAddress(entry.address, entry.prefixLength))});
  }
  return targets;
}

}  // namespace orvconfig::platform
