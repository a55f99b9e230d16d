#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace orvconfig {

class WebSocketApiHandler;

// Time limits on idle peers, so that silent connections cannot keep the connection slots.
struct RemoteWebServerSettings {
  // A connection that has not sent one complete HTTP request within this time is closed.
  std::chrono::milliseconds requestTimeout{std::chrono::seconds(10)};
  // A WebSocket session that has received no complete message within this time is closed like a
  // broken one (the page pings every 15 seconds).
  std::chrono::milliseconds sessionIdleTimeout{std::chrono::seconds(60)};
};

// Host header value without its port: "[::1]:8080" gives "[::1]", "pc:8080" gives "pc", a value
// without a port is returned whole.
std::string_view StripHostPort(std::string_view host);

// The guard against DNS rebinding: true when `hostHeader` (port stripped) is an IPv4 literal, an
// IPv6 literal in brackets, "localhost", a name ending in ".localhost", `machineHostName` or
// `machineHostName` followed by ".local". Names compare without regard to ASCII case; an empty
// machine name matches nothing.
bool IsAllowedHost(std::string_view hostHeader, std::string_view machineHostName);

// The built-in web server: serves the remote-control page on "/", "/index.html" and
// "/remote-control.html", and hands WebSocket upgrades that carry the per-run token (and whose
// Origin matches their Host) to the WebSocketApiHandler. One port, all connections served to
// their end on detached threads of their own, at most kConnectionLimit at a time, one request
// per HTTP connection.
//
// Always owned through a shared pointer: every connection thread holds one.
//
// Thread-safe. Constant after construction: port_, token_, host_name_, settings_, handler_,
// connections_ (the pointer; its count has a lock of its own). stopping_ is atomic.
// Lock order: reading_mutex_, then a connection's stream locks (server/stream_io.h). run_mutex_
// guards run_active_ and the closing of the acceptor. The acceptor is used only by the thread in
// Run (or by Stop when Run is not running). Run runs on the server thread; Stop on another thread;
// connection threads call the handler.
class RemoteWebServer : public std::enable_shared_from_this<RemoteWebServer> {
 public:
  using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
  using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

  static constexpr int kConnectionLimit = 10;
  static constexpr const char* kServerHeader = "ORV-Remote-WebServer";
  static constexpr std::chrono::seconds kSessionStopWait{5};

  // Creates the token, keys the message envelope with it, and listens on address:port (port 0
  // picks a free port; port() tells which). Throws std::runtime_error: "Failed to generate
  // WebSocket token", "Acceptor open failed: ...", "Acceptor set_option failed: ...", "Acceptor
  // bind failed: ..." (also for a port in use) or "Acceptor listen failed: ...". `handler` may be
  // empty.
  RemoteWebServer(boost::asio::io_context& ioContext, const std::string& address, uint16_t port,
                  std::shared_ptr<WebSocketApiHandler> handler,
                  RemoteWebServerSettings settings = {});
  ~RemoteWebServer();
  RemoteWebServer(const RemoteWebServer&) = delete;
  RemoteWebServer& operator=(const RemoteWebServer&) = delete;

  // The accept loop; returns only after Stop. Call once.
  void Run();
  // Closes all WebSocket sessions, closes the listening socket so that Run returns, and waits
  // up to kSessionStopWait in all for the sessions to close and for every connection thread to
  // let go of the server (an HTTP exchange in progress finishes on its own thread). After a
  // timely return no connection thread touches the server, the handler or the shared state any
  // more, so the caller may tear them down. Later calls do nothing.
  void Stop();

  // The page with "__WS_PORT__" and "__WS_TOKEN__" replaced; empty when no page is embedded.
  std::string LoadHtmlPage() const;
  // Content-Type for a request target, by its ending.
  std::string ResolveContentType(const std::string& target) const;
  // Token and Origin check of an upgrade request; logs the reason of a refusal.
  bool IsWebSocketUpgradeAllowed(const HttpRequest& request) const;
  // Host header check of any request (IsAllowedHost with this machine's name); logs a refusal.
  bool IsRequestHostAllowed(const HttpRequest& request) const;
  // The complete answer to a request that is not a WebSocket upgrade, Content-Length included.
  HttpResponse BuildHttpResponse(const HttpRequest& request) const;

  uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  // Connection threads currently running.
  int32_t activeConnections() const;

 private:
  using Socket = boost::asio::ip::tcp::socket;

  // Each accepted socket lives on an I/O context of its own (see server/stream_io.h); the
  // context must outlive the socket and every stream made from it.
  void HandleConnection(std::shared_ptr<boost::asio::io_context> context, Socket socket);
  void HandleHttpRequest(Socket socket, HttpRequest& request);
  void HandleWebSocketSession(std::shared_ptr<boost::asio::io_context> context, Socket socket,
                              HttpRequest& request);
  HttpResponse MakeForbiddenResponse(unsigned version) const;
  // Needs run_mutex_ held or Run finished; logs a failure.
  void CloseAcceptor();

  // The owner's context. The server runs no I/O on it: the listener has a context of its own,
  // driven by Run, and so has every connection.
  boost::asio::io_context& io_context_;
  boost::asio::io_context accept_context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  // Counts connection threads until each has let go of everything it holds, this server
  // included; shared with the threads, so it outlives the server.
  struct ConnectionThreads {
    std::mutex mutex;
    std::condition_variable finished;
    int32_t running = 0;  // guarded by mutex
  };
  const std::shared_ptr<ConnectionThreads> connections_ = std::make_shared<ConnectionThreads>();
  // Sockets whose request is still being read, so that Stop can cut the reads short. Guarded by
  // reading_mutex_, which a connection thread takes to remove its socket before moving it on;
  // Stop holds it while it shuts the sockets down.
  std::mutex reading_mutex_;
  std::set<Socket*> reading_;
  const std::shared_ptr<WebSocketApiHandler> handler_;
  uint16_t port_;
  std::string token_;
  const RemoteWebServerSettings settings_;
  const std::string host_name_;

  std::mutex run_mutex_;
  // Guarded by run_mutex_: Run is inside its loop.
  bool run_active_ = false;
};

}  // namespace orvconfig
