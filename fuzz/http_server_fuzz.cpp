// The web server's handling of raw bytes on a connection: the real RemoteWebServer (with a real
// WebSocketApiHandler) listens on a loopback port; each input is written to a fresh connection,
// the writing side is shut, and everything the server answers is read until it closes. The input
// may carry the placeholder "__TOKEN__", which the harness replaces with the server's per-run
// token so that upgrades can succeed and the bytes after them reach the WebSocket session.
//
// Besides crashes and sanitizer reports (in any of the server's threads) it checks that the
// server always closes the connection once the peer has stopped sending, and that no connection
// thread is left behind afterwards.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz_support.h"
#include "server/remote_web_server.h"
#include "server/websocket_api_handler.h"

namespace {

using namespace std::chrono_literals;

struct Harness {
  boost::asio::io_context context;
  std::shared_ptr<orvconfig::WebSocketApiHandler> handler =
      std::make_shared<orvconfig::WebSocketApiHandler>(0);
  std::shared_ptr<orvconfig::RemoteWebServer> server;

  Harness() {
    orvconfig::RemoteWebServerSettings settings;
    // Bounds for a peer that is still sending; the harness never is, so these only matter when
    // the server fails to notice the end of the input.
    settings.requestTimeout = 3s;
    settings.sessionIdleTimeout = 3s;
    server = std::make_shared<orvconfig::RemoteWebServer>(context, "127.0.0.1", 0, handler,
                                                          settings);
    std::thread([server = server] { server->Run(); }).detach();
  }
};

Harness* harness = nullptr;

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) orvconfig::fuzz::Fail("socket");
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    orvconfig::fuzz::Fail("connect to the server");
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvconfig::fuzz::QuietLogging();
  setenv("XDG_CONFIG_HOME", (orvconfig::fuzz::ScratchDir() / "config").c_str(), 1);
  // Never deleted: the server's threads run until the process ends.
  harness = new Harness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  static constexpr std::string_view kPlaceholder = "__TOKEN__";
  for (std::size_t at = bytes.find(kPlaceholder); at != std::string::npos;
       at = bytes.find(kPlaceholder, at)) {
    bytes.replace(at, kPlaceholder.size(), harness->server->token());
    at += harness->server->token().size();
  }

  const int fd = Connect(harness->server->port());
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may close before it has read everything
    sent += static_cast<std::size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  char buffer[16384];
  while (true) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) break;
    if (n < 0) {
      ORV_FUZZ_CHECK(errno != EAGAIN && errno != EWOULDBLOCK);  // still open after 10 s
      break;  // reset
    }
  }
  close(fd);

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (harness->server->activeConnections() != 0) {
    ORV_FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
    std::this_thread::sleep_for(20us);
  }
  return 0;
}
