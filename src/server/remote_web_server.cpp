#include "server/remote_web_server.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/system/system_error.hpp>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "embedded_assets.h"
#include "platform/host_name.h"
#include "server/stream_io.h"
#include "server/websocket_api_handler.h"
#include "server/websocket_security.h"
#include "server/websocket_stream.h"

namespace orvconfig {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::string_view kPortPlaceholder = "__WS_PORT__";
constexpr std::string_view kTokenPlaceholder = "__WS_TOKEN__";
constexpr const char* kTextPlain = "text/plain; charset=utf-8";

void ReplaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
  size_t pos = 0;
  while ((pos = text.find(placeholder, pos)) != std::string::npos) {
    text.replace(pos, placeholder.size(), value);
    pos += value.size();
  }
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view HeaderValue(const RemoteWebServer::HttpRequest& request, http::field field) {
  const auto it = request.find(field);
  if (it == request.end()) return {};
  return std::string_view(it->value().data(), it->value().size());
}

// The token presented in the query: the rest of the first "&"-separated piece after the first
// "?" that begins with "token=", taken literally; empty when there is none.
std::string_view PresentedToken(std::string_view target) {
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = target.substr(question + 1);
  constexpr std::string_view kKey = "token=";
  while (true) {
    const size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (piece.substr(0, kKey.size()) == kKey) return piece.substr(kKey.size());
    if (amp == std::string_view::npos) return {};
    query.remove_prefix(amp + 1);
  }
}

// Compares every byte whatever the position of the first difference, so that the time taken does
// not tell an attacker how much of a guessed token was right.
bool ConstantTimeEquals(std::string_view presented, std::string_view expected) {
  if (presented.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  }
  return difference == 0;
}

std::string ReduceOrigin(std::string_view origin) {
  const size_t scheme = origin.find("://");
  if (scheme != std::string_view::npos) origin.remove_prefix(scheme + 3);
  const size_t slash = origin.find('/');
  if (slash != std::string_view::npos) origin = origin.substr(0, slash);
  return std::string(origin);
}

std::string MakeToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
    throw std::runtime_error("Failed to generate WebSocket token");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * sizeof(bytes));
  for (unsigned char byte : bytes) {
    token.push_back(kDigits[byte >> 4]);
    token.push_back(kDigits[byte & 0x0f]);
  }
  return token;
}

// The stream owns the connection's I/O context through its deleter, so the context goes only
// after the stream, whoever releases the stream last.
std::shared_ptr<WebSocketStream> MakeSessionStream(std::shared_ptr<asio::io_context> context,
                                                   tcp::socket socket) {
  return std::shared_ptr<WebSocketStream>(
      new WebSocketStream(std::move(socket)),
      [context = std::move(context)](WebSocketStream* stream) { delete stream; });
}

}  // namespace

std::string_view StripHostPort(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return close == std::string_view::npos ? host : host.substr(0, close + 1);
  }
  const size_t colon = host.find(':');
  // More than one colon is an unbracketed IPv6 address, which a Host header may not carry.
  if (colon == std::string_view::npos || host.find(':', colon + 1) != std::string_view::npos) {
    return host;
  }
  return host.substr(0, colon);
}

bool IsAllowedHost(std::string_view hostHeader, std::string_view machineHostName) {
  const std::string_view host = StripHostPort(hostHeader);
  if (host.empty()) return false;
  error_code ec;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    asio::ip::make_address_v6(std::string(host.substr(1, host.size() - 2)), ec);
    return !ec;
  }
  asio::ip::make_address_v4(std::string(host), ec);
  if (!ec) return true;
  if (EqualsIgnoreCase(host, "localhost") || EndsWithIgnoreCase(host, ".localhost")) return true;
  if (machineHostName.empty()) return false;
  if (EqualsIgnoreCase(host, machineHostName)) return true;
  return host.size() == machineHostName.size() + 6 &&
         EqualsIgnoreCase(host.substr(0, machineHostName.size()), machineHostName) &&
         EndsWithIgnoreCase(host, ".local");
}

RemoteWebServer::RemoteWebServer(asio::io_context& ioContext, const std::string& address,
                                 uint16_t port, std::shared_ptr<WebSocketApiHandler> handler,
                                 RemoteWebServerSettings settings)
    : io_context_(ioContext),
      acceptor_(accept_context_),
      handler_(std::move(handler)),
      port_(port),
      token_(MakeToken()),
      settings_(settings),
      host_name_(platform::GetHostName()) {
  WebSocketSecurity::Initialize(token_);

  error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  if (ec) throw std::runtime_error("Acceptor bind failed: invalid address '" + address + "'");
  const tcp::endpoint endpoint(ip, port);

  acceptor_.open(endpoint.protocol(), ec);
  if (ec) throw std::runtime_error("Acceptor open failed: " + ec.message());
  acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (ec) throw std::runtime_error("Acceptor set_option failed: " + ec.message());
  acceptor_.bind(endpoint, ec);
  if (ec) throw std::runtime_error("Acceptor bind failed: " + ec.message());
  acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("Acceptor listen failed: " + ec.message());

  // Port 0 asks the system for a free port; the page must carry the real one.
  if (port_ == 0) port_ = acceptor_.local_endpoint().port();
}

RemoteWebServer::~RemoteWebServer() = default;

void RemoteWebServer::Run() {
  {
    std::lock_guard lock(run_mutex_);
    if (stopping_) return;
    run_active_ = true;
  }
  while (true) {
    // Declared before the socket, so that it is destroyed after it.
    auto context = std::make_shared<asio::io_context>(1);
    tcp::socket socket(*context);
    error_code ec;
    bool accepted = false;
    acceptor_.async_accept(socket, [&](error_code result) {
      ec = result;
      accepted = true;
    });
    accept_context_.restart();
    while (!accepted) accept_context_.run_one();

    if (ec) {
      if (stopping_) break;
      spdlog::error("Accept failed: {}", ec.message());
      continue;
    }
    if (activeConnections() >= kConnectionLimit) {
      spdlog::warn("Connection limit ({}) reached, rejecting new connection", kConnectionLimit);
      socket.close(ec);
      continue;
    }
    // Replies are small and often come in pairs; without this the second one waits for the
    // peer's delayed acknowledgement.
    socket.set_option(tcp::no_delay(true), ec);

    // Members are destroyed in reverse order: the (moved-from) socket before its context. A
    // lambda's captures would give no such promise.
    struct Connection {
      std::shared_ptr<RemoteWebServer> server;
      std::shared_ptr<asio::io_context> context;
      tcp::socket socket;
    };
    auto connection =
        std::make_unique<Connection>(Connection{shared_from_this(), context, std::move(socket)});
    {
      std::lock_guard lock(connections_->mutex);
      ++connections_->running;
    }
    try {
      std::thread([connection = std::move(connection), threads = connections_]() mutable {
        connection->server->HandleConnection(connection->context, std::move(connection->socket));
        // Everything goes before the count does (the server too, when the owner has let go of
        // it already): once Stop has seen the count reach zero, the owner may end the process.
        connection.reset();
        // OpenSSL's per-thread state (the random generator that made the session's IVs) would
        // otherwise be freed only as the thread ends, which may be after the process has begun
        // to exit.
        OPENSSL_thread_stop();
        std::lock_guard lock(threads->mutex);
        --threads->running;
        threads->finished.notify_all();
      }).detach();
    } catch (const std::exception& e) {
      std::lock_guard lock(connections_->mutex);
      --connections_->running;
      spdlog::error("Connection handling failed: {}", e.what());
    }
  }

  std::lock_guard lock(run_mutex_);
  run_active_ = false;
  // A close that Stop handed over while this loop was still running.
  accept_context_.restart();
  accept_context_.poll();
}

void RemoteWebServer::Stop() {
  if (stopping_.exchange(true)) return;
  const auto deadline = std::chrono::steady_clock::now() + kSessionStopWait;
  if (handler_) {
    handler_->CloseAllSessions();
    if (!handler_->WaitForAllSessionsClosed(kSessionStopWait)) {
      spdlog::warn("Timed out waiting for WebSocket sessions to close");
    }
  }
  {
    std::lock_guard lock(run_mutex_);
    if (run_active_) {
      // The acceptor belongs to the thread in Run; closing it there ends its pending accept.
      asio::post(accept_context_, [this] { CloseAcceptor(); });
    } else {
      CloseAcceptor();
    }
  }
  // Connections still waiting for their request (a browser's spare ones) end now.
  {
    std::lock_guard lock(reading_mutex_);
    for (Socket* socket : reading_) stream_io::ShutdownSocket(*socket);
  }
  // A closed session's thread still logs and lets go of the server after the handler has
  // counted it out.
  std::unique_lock lock(connections_->mutex);
  if (!connections_->finished.wait_until(lock, deadline,
                                         [this] { return connections_->running == 0; })) {
    spdlog::warn("Timed out waiting for {} connection threads to finish", connections_->running);
  }
}

int32_t RemoteWebServer::activeConnections() const {
  std::lock_guard lock(connections_->mutex);
  return connections_->running;
}

void RemoteWebServer::CloseAcceptor() {
  if (!acceptor_.is_open()) return;
  error_code ec;
  acceptor_.close(ec);
  if (ec) spdlog::warn("Acceptor close during Stop: {}", ec.message());
}

std::string RemoteWebServer::LoadHtmlPage() const {
  if (kRemoteControlHtmlSize == 0) return {};
  std::string page(reinterpret_cast<const char*>(kRemoteControlHtml), kRemoteControlHtmlSize);
  ReplaceAll(page, kPortPlaceholder, std::to_string(port_));
  ReplaceAll(page, kTokenPlaceholder, token_);
  return page;
}

std::string RemoteWebServer::ResolveContentType(const std::string& target) const {
  if (EndsWith(target, ".html") || target == "/") return "text/html; charset=utf-8";
  if (EndsWith(target, ".js")) return "application/javascript; charset=utf-8";
  if (EndsWith(target, ".css")) return "text/css; charset=utf-8";
  return kTextPlain;
}

bool RemoteWebServer::IsWebSocketUpgradeAllowed(const HttpRequest& request) const {
  const std::string_view target(request.target().data(), request.target().size());
  if (token_.empty() || !ConstantTimeEquals(PresentedToken(target), token_)) {
    spdlog::warn("Rejected WebSocket upgrade: missing or invalid token");
    return false;
  }
  const std::string_view origin = HeaderValue(request, http::field::origin);
  if (origin.empty()) return true;
  const std::string reduced = ReduceOrigin(origin);
  const std::string_view host = HeaderValue(request, http::field::host);
  if (reduced != host) {
    spdlog::warn("Rejected WebSocket upgrade: Origin '{}' does not match Host '{}'", reduced, host);
    return false;
  }
  return true;
}

bool RemoteWebServer::IsRequestHostAllowed(const HttpRequest& request) const {
  const std::string_view host = HeaderValue(request, http::field::host);
  if (IsAllowedHost(host, host_name_)) return true;
  spdlog::warn("Rejected request with unexpected Host header '{}'", host);
  return false;
}

RemoteWebServer::HttpResponse RemoteWebServer::MakeForbiddenResponse(unsigned version) const {
  HttpResponse response{http::status::forbidden, version};
  response.set(http::field::server, kServerHeader);
  response.set(http::field::content_type, kTextPlain);
  response.keep_alive(false);
  response.body() = "403 - Forbidden";
  response.prepare_payload();
  return response;
}

RemoteWebServer::HttpResponse RemoteWebServer::BuildHttpResponse(const HttpRequest& request) const {
  if (!IsRequestHostAllowed(request)) return MakeForbiddenResponse(request.version());

  const std::string target(request.target().data(), request.target().size());
  spdlog::info("Received HTTP request for target: {}", target);

  HttpResponse response{http::status::ok, request.version()};
  response.set(http::field::server, kServerHeader);
  response.keep_alive(false);
  if (target == "/" || target == "/index.html" || target == "/remote-control.html") {
    std::string page = LoadHtmlPage();
    if (!page.empty()) {
      response.set(http::field::content_type, ResolveContentType(target));
      response.body() = std::move(page);
    } else {
      response.result(http::status::internal_server_error);
      response.set(http::field::content_type, kTextPlain);
      response.body() = "Failed to load remote-control.html";
    }
  } else {
    response.result(http::status::not_found);
    response.set(http::field::content_type, kTextPlain);
    response.body() = "404 - Not Found";
  }
  response.prepare_payload();
  return response;
}

void RemoteWebServer::HandleConnection(std::shared_ptr<asio::io_context> context, Socket socket) {
  try {
    boost::beast::flat_buffer buffer;
    HttpRequest request;
    {
      std::lock_guard lock(reading_mutex_);
      // Stop has run already: nothing new is read.
      if (stopping_) return;
      reading_.insert(&socket);
    }
    const error_code ec =
        stream_io::ReadHttpRequest(socket, buffer, request, settings_.requestTimeout);
    {
      std::lock_guard lock(reading_mutex_);
      reading_.erase(&socket);
    }
    if (stopping_) return;
    // Browsers open spare connections ahead of need and leave them silent; closing those is
    // routine, not a failure.
    if (ec == asio::error::timed_out) {
      spdlog::info("Closed a connection that sent no request within {} ms",
                   settings_.requestTimeout.count());
      return;
    }
    if (ec) throw boost::system::system_error(ec);
    if (websocket::is_upgrade(request)) {
      HandleWebSocketSession(std::move(context), std::move(socket), request);
    } else {
      HandleHttpRequest(std::move(socket), request);
    }
  } catch (const boost::system::system_error& e) {
    spdlog::error("Connection handling failed: {}", e.code().message());
  } catch (const std::exception& e) {
    spdlog::error("Connection handling failed: {}", e.what());
  }
}

void RemoteWebServer::HandleHttpRequest(Socket socket, HttpRequest& request) {
  HttpResponse response = BuildHttpResponse(request);
  http::write(socket, response);
}

void RemoteWebServer::HandleWebSocketSession(std::shared_ptr<asio::io_context> context,
                                             Socket socket, HttpRequest& request) {
  if (!IsRequestHostAllowed(request) || !IsWebSocketUpgradeAllowed(request)) {
    HttpResponse response = MakeForbiddenResponse(request.version());
    error_code ignored;
    http::write(socket, response, ignored);
    return;
  }

  const std::shared_ptr<WebSocketStream> stream =
      MakeSessionStream(std::move(context), std::move(socket));
  stream->accept(request);

  try {
    if (handler_) handler_->OnSessionOpened(stream);
    boost::beast::flat_buffer buffer;
    while (true) {
      buffer.consume(buffer.size());
      const error_code ec = stream_io::ReadMessage(*stream, buffer, settings_.sessionIdleTimeout);
      if (ec == websocket::error::closed) break;
      if (ec) {
        spdlog::error("WebSocket read failed: {}", ec.message());
        break;
      }
      const std::string text = boost::beast::buffers_to_string(buffer.data());
      if (handler_) handler_->HandleIncomingText(*stream, text);
    }
  } catch (...) {
    // A command handler failed; the session still leaves the registry, so that Stop and the
    // last-session rule never wait for a thread that is gone.
    if (handler_) handler_->OnSessionClosed(stream);
    throw;
  }
  if (handler_) handler_->OnSessionClosed(stream);
}

}  // namespace orvconfig
