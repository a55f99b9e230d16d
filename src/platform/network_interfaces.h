#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvconfig::platform {

// One IPv4 unicast address of a network adapter, as the operating system reports it.
struct AdapterAddress {
  std::string adapterName;  // the adapter's user-visible name (UTF-8); may be empty
  bool up = false;          // the adapter is operational (administratively up and connected)
  bool loopback = false;    // the adapter is a software loopback
  uint32_t address = 0;     // IPv4 address in host byte order (192.168.1.20 is 0xC0A80114)
  int prefixLength = 0;     // on-link prefix length in bits, 0..32
};

// An address that other machines on the local network can send to: the address in dotted decimal
// and the broadcast address of its subnet in dotted decimal.
struct BroadcastTarget {
  std::string interfaceName;
  std::string address;
  std::string broadcast;
};

// Lists every IPv4 unicast address of every adapter, in the system's order, whatever the adapter's
// state; one adapter can contribute several entries. Returns an empty list when the system query
// fails. Thread-safe.
std::vector<AdapterAddress> ListAdapterAddresses();

// Dotted-decimal text of a host-order IPv4 address ("192.168.1.20"); empty text on failure.
std::string IPv4ToString(uint32_t address);

// Broadcast address of `address` on a subnet with the given prefix length: 0 gives
// 255.255.255.255, 1..31 sets the 32 - prefix host bits to 1, 32 or more (and any negative value,
// which no system reports) leaves the address as it is.
uint32_t BroadcastAddress(uint32_t address, int prefixLength);

// Number of leading one bits of a host-order netmask (255.255.255.0 gives 24). A mask with holes
// counts only its leading run.
int PrefixLengthFromNetmask(uint32_t netmask);

// False for text that cannot serve as a target: empty text (a failed conversion) and loopback
// addresses written with a leading "127.".
bool IsUsableAddressText(std::string_view addressText);

// Keeps the addresses of adapters that are up and not loopback, converts each to text, drops the
// unusable ones and pairs each with its broadcast address. The order of `addresses` is kept.
std::vector<BroadcastTarget> SelectBroadcastTargets(const std::vector<AdapterAddress>& addresses);

}  // namespace orvconfig::platform
