#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/remote_web_server.h"
#include "server/websocket_api_handler.h"

// Real network clients for tests of the remote-control server, and a fixture that runs the real
// server on a free loopback port. Every wait is bounded, so a broken server fails a test instead
// of hanging it.
namespace orvconfig::testing {

using namespace std::chrono_literals;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpResult {
  // 0 when no response arrived (connection refused, closed unanswered, timed out).
  unsigned status = 0;
  std::string body;
  // Header names as the server wrote them, in order.
  HeaderList headers;
  // True when the response said the connection closes after it.
  bool closeAnnounced = false;
  // The error that ended the exchange, empty when a whole response was read.
  std::string error;

  // Value of the first header with this name (ASCII case ignored), or nullopt.
  std::optional<std::string> Header(std::string_view name) const;
};

// Sends one HTTP/1.1 request on a fresh connection to 127.0.0.1:port and reads one response.
// "Host" is "127.0.0.1:<port>" unless `headers` holds a Host of its own; `headers` are added in
// order.
HttpResult HttpRequest(uint16_t port, boost::beast::http::verb method, const std::string& target,
                       const HeaderList& headers = {}, std::chrono::milliseconds timeout = 5s);
inline HttpResult HttpGet(uint16_t port, const std::string& target,
                          const HeaderList& headers = {}) {
  return HttpRequest(port, boost::beast::http::verb::get, target, headers);
}

// A TCP connection to 127.0.0.1:port for raw bytes, with bounded reads.
class RawConnection {
 public:
  explicit RawConnection(uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Writes all bytes; false when the connection refused them.
  bool Send(const std::string& bytes);
  // Everything the server sends until it closes the connection or `timeout` passes; `closed`
  // tells which.
  std::string ReadUntilClosed(std::chrono::milliseconds timeout, bool* closed);
  // True when the server closes (or resets) the connection within `timeout` (bytes sent by the
  // server before that are discarded).
  bool WaitForClose(std::chrono::milliseconds timeout);
  void Close();

 private:
  boost::asio::io_context context_;
  boost::asio::ip::tcp::socket socket_;
};

// A WebSocket client for the remote-control protocol. Not thread-safe: one thread uses one client.
class WsTestClient {
 public:
  struct Options {
    // Request target; the token query is appended unless `rawTarget` is set.
    std::string path = "/";
    // Used as the whole target when set (for tests of the token rules).
    std::optional<std::string> rawTarget = std::nullopt;
    std::optional<std::string> origin = std::nullopt;
    // Host header value; "127.0.0.1:<port>" when unset.
    std::optional<std::string> host = std::nullopt;
    std::chrono::milliseconds timeout = 5s;
  };

  // Connects to 127.0.0.1:port and performs the upgrade with "?token=<token>". Check
  // connected(): on a refused upgrade it is false and status() holds the HTTP status.
  WsTestClient(uint16_t port, const std::string& token, Options options);
  WsTestClient(uint16_t port, const std::string& token);
  ~WsTestClient();
  WsTestClient(const WsTestClient&) = delete;
  WsTestClient& operator=(const WsTestClient&) = delete;

  bool connected() const { return connected_; }
  // Status of the upgrade response (101 on success), 0 when none arrived.
  unsigned status() const { return status_; }
  // Body of a refused upgrade's response.
  const std::string& refusalBody() const { return refusal_body_; }
  const std::string& error() const { return error_; }

  // Seals `json` with the process-wide envelope and sends the carrier object as a text message.
  bool SendSealed(const std::string& json);
  // Sends one message as it is.
  bool SendText(const std::string& text);
  bool SendBinary(const std::string& bytes);
  // Writes bytes straight onto the TCP connection, outside any WebSocket frame.
  bool SendRawBytes(const std::string& bytes);

  // The next message as received, or nullopt when none arrives within `timeout` or the
  // connection ends. After a timeout the client is no longer usable.
  std::optional<std::string> ReceiveRaw(std::chrono::milliseconds timeout = 5s);
  // The next message opened from its envelope and parsed as an object; nullopt on timeout, end,
  // or a message that is not a sealed JSON object.
  std::optional<boost::json::object> Receive(std::chrono::milliseconds timeout = 5s);
  // The "type" of Receive(), or empty text.
  std::string ReceiveType(std::chrono::milliseconds timeout = 5s);
  // True when the server ends the connection (close frame, end of stream, reset) within
  // `timeout`; messages arriving first are skipped.
  bool WaitForClose(std::chrono::milliseconds timeout = 5s);

  // Close handshake, bounded by the client's timeout.
  void Close();
  // Drops the TCP connection without a close handshake, the way a crashed browser does.
  void Abort();

 private:
  using Stream = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
  bool RunUntil(bool& done, std::chrono::milliseconds timeout);

  boost::asio::io_context context_;
  Stream stream_;
  Options options_;
  bool connected_ = false;
  unsigned status_ = 0;
  std::string refusal_body_;
  std::string error_;
};

// The real server on a free loopback port, with a real WebSocketApiHandler, its accept loop on a
// thread of its own. The destructor stops it, joins the thread and waits (bounded) until every
// connection thread has finished.
class LiveServer {
 public:
  explicit LiveServer(RemoteWebServerSettings settings = {}, bool withHandler = true);
  ~LiveServer();
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  uint16_t port() const { return server_->port(); }
  const std::string& token() const { return server_->token(); }
  RemoteWebServer& server() { return *server_; }
  WebSocketApiHandler* handler() { return handler_.get(); }

  // Stops the server and joins the accept thread; later calls do nothing.
  void Stop();
  // Waits until no connection thread runs.
  bool WaitForIdle(std::chrono::milliseconds timeout = 10s);
  // Waits until exactly `count` connection threads run.
  bool WaitForConnections(int count, std::chrono::milliseconds timeout = 5s);

  // A client with this server's port and token.
  std::unique_ptr<WsTestClient> Connect(WsTestClient::Options options = {});

 private:
  boost::asio::io_context context_;
  std::shared_ptr<WebSocketApiHandler> handler_;
  std::shared_ptr<RemoteWebServer> server_;
  std::thread thread_;
  bool stopped_ = false;
};

}  // namespace orvconfig::testing
