#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

#include "platform/network_interfaces.h"

namespace orvconfig::platform {

std::vector<AdapterAddress> ListAdapterAddresses() {
  std::vector<AdapterAddress> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    AdapterAddress item;
    item.adapterName = entry->ifa_name != nullptr ? entry->ifa_name : "";
    // IFF_RUNNING is the carrier: an adapter that is switched on but has no cable or no link has
    // IFF_UP without it and is not operational.
    item.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
    item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    item.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    // A point-to-point address without a netmask stands for itself alone.
    item.prefixLength =
        entry->ifa_netmask != nullptr
            ? PrefixLengthFromNetmask(
                  ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr))
            : 32;
    result.push_back(std::move(item));
  }
  freeifaddrs(list);
  return result;
}

}  // namespace orvconfig::platform
