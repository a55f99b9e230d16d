// Hostile and broken input against the real server: it must neither crash nor hang, and must go
// on serving.

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <random>
#include <string>
#include <vector>

#include "server/remote_web_server.h"
#include "server/websocket_security.h"
#include "support/log_capture.h"
#include "support/ws_test_client.h"

namespace orvconfig {
namespace {

using namespace std::chrono_literals;
using orvconfig::testing::HttpGet;
using orvconfig::testing::LiveServer;
using orvconfig::testing::LogCapture;
using orvconfig::testing::RawConnection;
using orvconfig::testing::WsTestClient;

std::string RandomBytes(std::mt19937& random, size_t size) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(random));
  return bytes;
}

// Printable ASCII with JSON's punctuation well represented: valid UTF-8, so it passes the
// protocol's text check and reaches the message parser.
std::string RandomText(std::mt19937& random, size_t size) {
  static constexpr char kAlphabet[] = "{}[]\":,.-+0123456789eEtruefalsnl abcxyz\\";
  std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
  std::string text(size, ' ');
  for (char& c : text) c = kAlphabet[pick(random)];
  return text;
}

class ServerRobustnessTest : public ::testing::Test {
 protected:
  void ExpectStillServing() {
    const auto result = HttpGet(live_.port(), "/");
    EXPECT_EQ(result.status, 200u) << result.error;
  }

  LogCapture log_;
  LiveServer live_{RemoteWebServerSettings{.requestTimeout = 500ms}};
};

TEST_F(ServerRobustnessTest, BrokenHttpRequestsEndTheirConnectionOnly) {
  const std::string host = "Host: 127.0.0.1\r\n";
  struct Row {
    const char* name;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"header block over 8 KiB",
       "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(9000, 'a') + "\r\n\r\n"},
      {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)},
      {"bad request line", "HELLO\r\n\r\n"},
      {"body over 1 MiB", "POST / HTTP/1.1\r\n" + host + "Content-Length: 2000000\r\n\r\n"},
      {"bad content length", "POST / HTTP/1.1\r\n" + host + "Content-Length: x\r\n\r\n"},
      {"half-sent request", "GET / HTTP/1.1\r\n" + host},
      {"nothing at all", ""},
      {"upgrade without a key",
       "GET /?token=" + live_.token() + " HTTP/1.1\r\n" + host +
           "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawConnection connection(live_.port());
    if (!row.bytes.empty()) connection.Send(row.bytes);
    bool closed = false;
    const std::string answer = connection.ReadUntilClosed(5s, &closed);
    EXPECT_TRUE(closed) << answer;
    EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos);
    ExpectStillServing();
  }
  EXPECT_GE(log_.CountContaining(spdlog::level::err, "Connection handling failed: "), 6)
      << log_.Dump();
}

TEST_F(ServerRobustnessTest, RandomBytesNeverHurtTheServer) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> length(1, 3000);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    RawConnection connection(live_.port());
    std::string bytes = RandomBytes(random, length(random));
    // Half of the rounds look like the start of a request before turning into noise.
    if (round % 2 == 0) bytes = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bytes;
    connection.Send(bytes);
    EXPECT_TRUE(connection.WaitForClose(5s));
  }
  ExpectStillServing();
}

TEST_F(ServerRobustnessTest, JunkInsideASessionNeverHurtsTheServer) {
  std::mt19937 random(77);
  std::uniform_int_distribution<size_t> length(0, 2000);
  auto client = live_.Connect();
  ASSERT_TRUE(client->connected());
  EXPECT_EQ(client->ReceiveType(), "state");
  EXPECT_EQ(client->ReceiveType(), "types");

  // Well-formed frames with random content, and sealed messages of the right types whose members
  // have the wrong kinds: all dropped or refused, the session stays.
  const std::vector<std::string> sealed = {
      R"({"type":"select","id":"abc"})",
      R"({"type":"select","id":[1]})",
      R"({"type":"select","id":1e300})",
      R"({"type":"select"})",
      R"({"type":"geometry","id":0,"left":{},"top":null,"width":true,"height":"x"})",
      R"({"type":"geometry","id":-1,"left":1,"top":2,"width":3,"height":4})",
      R"({"type":"add","displayType":null})",
      R"({"type":"add","displayType":99999,"sdPage":"x","screenOnly":"yes"})",
      R"({"type":"remove","id":"99999999999999999999"})",
      R"({"type":"key","key":7,"ctrl":"true"})",
      R"({"type":"key","key":""})",
      R"({"type":"action"})",
      R"({"type":"action","action":["new"]})",
      R"({"type":"action","action":"load","path":42})",
      R"({"type":"action","action":"setRuntimeOption","option":{},"value":[]})",
      R"({"type":"action","action":"bogus"})",
      R"({"type":"fsList","path":7})",
      R"({"type":["hello"]})",
      R"({"type":null})",
      R"({})",
  };
  for (const std::string& message : sealed) {
    SCOPED_TRACE(message);
    ASSERT_TRUE(client->SendSealed(message));
    ASSERT_TRUE(client->SendSealed(R"({"type":"ping"})"));
    // Skip anything a command broadcast; the pong proves the session is alive.
    std::string type;
    for (int i = 0; i < 5 && type != "pong"; ++i) type = client->ReceiveType();
    ASSERT_EQ(type, "pong");
  }
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    // Text frames must hold UTF-8 (the protocol fails a session otherwise); binary ones need not.
    ASSERT_TRUE(round % 2 == 0 ? client->SendText(RandomText(random, length(random)))
                               : client->SendBinary(RandomBytes(random, length(random))));
  }
  ASSERT_TRUE(client->SendSealed(R"({"type":"ping"})"));
  EXPECT_EQ(client->ReceiveType(), "pong");

  // Bytes outside any frame break the WebSocket protocol: that session ends, the server stays.
  ASSERT_TRUE(client->SendRawBytes(RandomBytes(random, 64)));
  EXPECT_TRUE(client->WaitForClose(5s));
  EXPECT_TRUE(log_.WaitForContaining(spdlog::level::err, "WebSocket read failed: "));
  ExpectStillServing();
  auto next = live_.Connect();
  EXPECT_TRUE(next->connected());
  EXPECT_EQ(next->ReceiveType(), "state");
}

}  // namespace
}  // namespace orvconfig
