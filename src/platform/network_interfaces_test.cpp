/*
 * Checks the IPv4 helpers against tables of inputs and expected results, the filtering of adapter
 * addresses into broadcast targets, and, on the real machine, that the loopback address is
 * reported as a loopback adapter.
 */
#include "platform/network_interfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvconfig::platform {
namespace {

// Builds a host-order address from four octets, most significant first.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

TEST(NetworkInterfacesTest, BroadcastAddressFollowsPrefixLength) {
  struct Row {
    uint32_t address;
    int prefix;
    const char* expected;
  };
  const Row rows[] = {
      {Ip(192, 168, 1, 20), 24, "192.168.1.255"}, {Ip(192, 168, 1, 20), 0, "255.255.255.255"},
      {Ip(192, 168, 1, 20), 32, "192.168.1.20"},  {Ip(192, 168, 1, 20), 33, "192.168.1.20"},
      {Ip(192, 168, 1, 20), 64, "192.168.1.20"},  {Ip(192, 168, 1, 20), 31, "192.168.1.21"},
      {Ip(192, 168, 1, 21), 31, "192.168.1.21"},  {Ip(192, 168, 1, 20), 1, "255.255.255.255"},
      {Ip(10, 0, 0, 1), 1, "127.255.255.255"},    {Ip(10, 0, 0, 1), 8, "10.255.255.255"},
      {Ip(172, 16, 5, 4), 12, "172.31.255.255"},  {Ip(192, 168, 1, 130), 25, "192.168.1.255"},
      {Ip(192, 168, 1, 20), 25, "192.168.1.127"}, {Ip(0, 0, 0, 0), 16, "0.0.255.255"},
  };
  for (const Row& row : rows) {
    // The trace shows the row as address/prefix.
    SCOPED_TRACE(IPv4ToString(row.address) + "/" + std::to_string(row.prefix));
    EXPECT_EQ(IPv4ToString(BroadcastAddress(row.address, row.prefix)), row.expected);
  }
}

TEST(NetworkInterfacesTest, IPv4ToStringWritesDottedDecimalMostSignificantFirst) {
  EXPECT_EQ(IPv4ToString(Ip(192, 168, 1, 20)), "192.168.1.20");
  EXPECT_EQ(IPv4ToString(0), "0.0.0.0");
  EXPECT_EQ(IPv4ToString(0xFFFFFFFFu), "255.255.255.255");
  EXPECT_EQ(IPv4ToString(Ip(10, 0, 200, 7)), "10.0.200.7");
}

TEST(NetworkInterfacesTest, PrefixLengthCountsLeadingOnesOfNetmask) {
  struct Row {
    uint32_t netmask;
    int expected;
  };
  const Row rows[] = {
      {Ip(255, 255, 255, 0), 24}, {Ip(0, 0, 0, 0), 0},          {Ip(255, 255, 255, 255), 32},
      {Ip(255, 0, 0, 0), 8},      {Ip(255, 255, 255, 254), 31}, {Ip(128, 0, 0, 0), 1},
      {Ip(255, 240, 0, 0), 12},   {Ip(255, 0, 255, 0), 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(IPv4ToString(row.netmask));
    EXPECT_EQ(PrefixLengthFromNetmask(row.netmask), row.expected);
  }
}

TEST(NetworkInterfacesTest, UsableAddressTextRefusesEmptyAndLoopback) {
  struct Row {
    const char* text;
    bool usable;
  };
  const Row rows[] = {
      {"", false},        {"127.0.0.1", false}, {"127.1.2.3", false}, {"192.168.1.20", true},
      {"10.0.0.1", true}, {"12.7.0.1", true},   {"1.127.0.1", true},  {"0.0.0.0", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("'") + row.text + "'");
    EXPECT_EQ(IsUsableAddressText(row.text), row.usable);
  }
}

TEST(NetworkInterfacesTest, SelectBroadcastTargetsKeepsUpNonLoopbackAddressesInOrder) {
  // lo and odd-loop drop out for their loopback flag, eth1 because it is down, and dummy because
  // its text starts with "127."; three entries remain.
  const std::vector<AdapterAddress> addresses = {
      {"lo", true, true, Ip(127, 0, 0, 1), 8},
      {"eth0", true, false, Ip(192, 168, 1, 20), 24},
      {"eth1", false, false, Ip(192, 168, 2, 20), 24},   // disconnected
      {"dummy", true, false, Ip(127, 0, 0, 5), 8},       // loopback range on a normal adapter
      {"eth0", true, false, Ip(10, 0, 0, 1), 8},         // second address of eth0
      {"odd-loop", true, true, Ip(192, 168, 9, 9), 24},  // loopback adapter, other range
      {"", true, false, Ip(172, 16, 0, 3), 32},
  };
  const std::vector<BroadcastTarget> targets = SelectBroadcastTargets(addresses);
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].interfaceName, "eth0");
  EXPECT_EQ(targets[0].address, "192.168.1.20");
  EXPECT_EQ(targets[0].broadcast, "192.168.1.255");
  EXPECT_EQ(targets[1].interfaceName, "eth0");
  EXPECT_EQ(targets[1].address, "10.0.0.1");
  EXPECT_EQ(targets[1].broadcast, "10.255.255.255");
  EXPECT_EQ(targets[2].interfaceName, "");
  EXPECT_EQ(targets[2].address, "172.16.0.3");
  // A /32 address is its own broadcast address.
  EXPECT_EQ(targets[2].broadcast, "172.16.0.3");
  EXPECT_TRUE(SelectBroadcastTargets({}).empty());
}

// The real enumeration: every machine has a loopback adapter, and it is reported as such.
TEST(NetworkInterfacesTest, ListAdapterAddressesReportsLoopbackAsLoopback) {
  const std::vector<AdapterAddress> addresses = ListAdapterAddresses();
  bool sawLoopbackAddress = false;
  for (const AdapterAddress& entry : addresses) {
    SCOPED_TRACE(entry.adapterName + " " + IPv4ToString(entry.address));
    EXPECT_GE(entry.prefixLength, 0);
    EXPECT_LE(entry.prefixLength, 32);
    // The loopback address is expected with an 8-bit prefix.
    if (entry.address == Ip(127, 0, 0, 1)) {
      sawLoopbackAddress = true;
      EXPECT_TRUE(entry.loopback);
      EXPECT_EQ(entry.prefixLength, 8);
    }
  }
  // Without an IPv4 loopback address there is nothing to check against.
  if (!sawLoopbackAddress) GTEST_SKIP() << "no IPv4 loopback address on this machine";
  for (const BroadcastTarget& target : SelectBroadcastTargets(addresses)) {
    // No selected target may be a loopback address.
    EXPECT_FALSE(target.address.starts_with("127.")) << target.interfaceName;
  }
}

}  // namespace
}  // namespace orvconfig::platform
