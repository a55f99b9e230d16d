/*
 * Blocking test clients built on a private io_context. Each operation starts one async call whose
 * handler sets a local `done` flag and error code, then drives the context through RunBounded
 * until the flag is set or the deadline passes. HttpRequest uses a fresh connection per call.
 * RawConnection and WsTestClient keep one socket, and WsTestClient performs its upgrade in the
 * constructor. Messages are sealed and opened with the process-wide WebSocketSecurity. LiveServer
 * runs RemoteWebServer on a thread and polls its connection count.
 */
#include "support/ws_test_client.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <stdexcept>

#include "server/json_fields.h"
#include "server/websocket_security.h"

namespace orvconfig::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

tcp::endpoint Loopback(uint16_t port) { return {asio::ip::make_address_v4("127.0.0.1"), port}; }

std::string DefaultHost(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Compares byte by byte after tolower; the unsigned char cast keeps high bytes out of tolower's
// undefined negative range. "HOST" matches "Host"; different lengths never match.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Runs the context until `done` or the timeout; on a timeout closes `socket` so that the pending
// operation ends, and lets it finish. Returns whether `done` came in time.
bool RunBounded(asio::io_context& context, tcp::socket& socket, bool& done,
                std::chrono::milliseconds timeout) {
  // A context that ran out of work stays stopped, and run_one_until would then return at once
  // without restart.
  context.restart();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    // Zero handlers run with a stopped context means no work is left, so the loop breaks instead
    // of spinning until the deadline.
    if (context.run_one_until(deadline) == 0 && context.stopped()) break;
  }
  if (done) return true;
  error_code ignored;
  // Closing makes the pending operation complete with an error, and run() then executes its
  // handler. Handlers that capture the caller's locals by reference have therefore finished before
  // this returns.
  socket.close(ignored);
  context.restart();
  context.run();
  return false;
}

bool Connect(asio::io_context& context, tcp::socket& socket, uint16_t port,
             std::chrono::milliseconds timeout, error_code& ec) {
  bool done = false;
  socket.async_connect(Loopback(port), [&](error_code result) {
    ec = result;
    done = true;
  });
  if (!RunBounded(context, socket, done, timeout)) {
    // A timeout is reported as timed_out rather than the abort error the handler stored after the
    // close.
    ec = asio::error::timed_out;
    return false;
  }
  return !ec;
}

}  // namespace

// Linear scan; with duplicate names the first in server order wins.
std::optional<std::string> HttpResult::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

HttpResult HttpRequest(uint16_t port, http::verb method, const std::string& target,
                       const HeaderList& headers, std::chrono::milliseconds timeout) {
  HttpResult result;
  asio::io_context context;
  tcp::socket socket(context);
  error_code ec;
  if (!Connect(context, socket, port, timeout, ec)) {
    result.error = ec.message();
    return result;
  }

  // 11 is how Beast encodes HTTP/1.1.
  http::request<http::string_body> request{method, target, 11};
  bool hostGiven = false;
  // The default Host is added only when the caller gives none. insert appends rather than
  // replaces, so repeated caller headers all go out in order.
  for (const auto& [name, value] : headers) hostGiven |= EqualsIgnoreCase(name, "Host");
  if (!hostGiven) request.set(http::field::host, DefaultHost(port));
  for (const auto& [name, value] : headers) request.insert(name, value);
  request.prepare_payload();

  bool done = false;
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::async_write(socket, request, [&](error_code result, std::size_t) {
    if (result) {
      ec = result;
      done = true;
      return;
    }
    // The read starts only from the write's completion, so the response is read after the whole
    // request is sent; a write error skips the read.
    http::async_read(socket, buffer, response, [&](error_code readResult, std::size_t) {
      ec = readResult;
      done = true;
    });
  });
  // A single timeout bounds connect, write and read separately: connect has its own, and write
  // plus read share this one.
  if (!RunBounded(context, socket, done, timeout)) {
    result.error = "timed out";
    return result;
  }
  if (ec) {
    result.error = ec.message();
    return result;
  }
  result.status = response.result_int();
  result.body = response.body();
  for (const auto& field : response) {
    result.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  // keep_alive() is false when the response carries Connection: close.
  result.closeAnnounced = !response.keep_alive();
  return result;
}

// Unlike WsTestClient, a failed connect throws here, with a fixed 5 second limit.
RawConnection::RawConnection(uint16_t port) : socket_(context_) {
  error_code ec;
  if (!Connect(context_, socket_, port, 5s, ec)) {
    throw std::runtime_error("RawConnection: connect failed: " + ec.message());
  }
}

RawConnection::~RawConnection() { Close(); }

bool RawConnection::Send(const std::string& bytes) {
  bool done = false;
  error_code ec;
  asio::async_write(socket_, asio::buffer(bytes), [&](error_code result, std::size_t) {
    ec = result;
    done = true;
  });
  return RunBounded(context_, socket_, done, 5s) && !ec;
}

// Each round reads up to 4096 bytes with only the time left until the one deadline. Any read error
// (end of stream, reset) counts as a close. A timeout closes the socket, which ends the loop with
// `closed` still false.
std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds timeout, bool* closed) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  *closed = false;
  char chunk[4096];
  while (socket_.is_open()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    bool done = false;
    error_code ec;
    std::size_t count = 0;
    socket_.async_read_some(asio::buffer(chunk), [&](error_code result, std::size_t n) {
      ec = result;
      count = n;
      done = true;
    });
    if (!RunBounded(context_, socket_, done,
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now))) {
      break;
    }
    // Bytes are kept even from a read that ended in an error.
    received.append(chunk, count);
    if (ec) {
      *closed = true;
      break;
    }
  }
  return received;
}

bool RawConnection::WaitForClose(std::chrono::milliseconds timeout) {
  bool closed = false;
  ReadUntilClosed(timeout, &closed);
  return closed;
}

void RawConnection::Close() {
  error_code ignored;
  socket_.close(ignored);
}

WsTestClient::WsTestClient(uint16_t port, const std::string& token)
    : WsTestClient(port, token, Options{}) {}

WsTestClient::WsTestClient(uint16_t port, const std::string& token, Options options)
    : stream_(context_), options_(std::move(options)) {
  error_code ec;
  // A failed connect leaves status_ at 0 and connected_ false.
  if (!Connect(context_, stream_.next_layer(), port, options_.timeout, ec)) {
    error_ = ec.message();
    return;
  }
  if (options_.origin) {
    // The decorator adds Origin to the upgrade request only.
    stream_.set_option(websocket::stream_base::decorator(
        [origin = *options_.origin](websocket::request_type& request) {
          request.set(http::field::origin, origin);
        }));
  }
  // The token is appended unescaped: path "/" and token "abc" give "/?token=abc".
  const std::string target =
      options_.rawTarget ? *options_.rawTarget : options_.path + "?token=" + token;
  const std::string host = options_.host ? *options_.host : DefaultHost(port);
  websocket::response_type response;
  bool done = false;
  stream_.async_handshake(response, host, target, [&](error_code result) {
    ec = result;
    done = true;
  });
  if (!RunBounded(context_, stream_.next_layer(), done, options_.timeout)) {
    error_ = "handshake timed out";
    return;
  }
  // Status is read before checking the error, so a refused upgrade still reports its HTTP status,
  // such as 403, along with the body.
  status_ = response.result_int();
  if (ec) {
    error_ = ec.message();
    refusal_body_ = response.body();
    return;
  }
  connected_ = true;
}

WsTestClient::~WsTestClient() { Abort(); }

bool WsTestClient::RunUntil(bool& done, std::chrono::milliseconds timeout) {
  return RunBounded(context_, stream_.next_layer(), done, timeout);
}

bool WsTestClient::SendSealed(const std::string& json) {
  boost::json::object carrier;
  carrier["type"] = "encrypted";
  // The carrier {"type":"encrypted","envelope":…} has the shape Receive unpacks.
  carrier["envelope"] = WebSocketSecurity::GetInstance().Encrypt(json);
  return SendText(boost::json::serialize(carrier));
}

bool WsTestClient::SendText(const std::string& text) {
  bool done = false;
  error_code ec;
  // The message type is a stream setting that persists, so each send method sets its own before
  // writing.
  stream_.text(true);
  stream_.async_write(asio::buffer(text), [&](error_code result, std::size_t) {
    ec = result;
    done = true;
  });
  return RunUntil(done, options_.timeout) && !ec;
}

bool WsTestClient::SendBinary(const std::string& bytes) {
  bool done = false;
  error_code ec;
  stream_.binary(true);
  stream_.async_write(asio::buffer(bytes), [&](error_code result, std::size_t) {
    ec = result;
    done = true;
  });
  return RunUntil(done, options_.timeout) && !ec;
}

bool WsTestClient::SendRawBytes(const std::string& bytes) {
  bool done = false;
  error_code ec;
  // Writes to the TCP socket under the WebSocket stream, bypassing framing.
  asio::async_write(stream_.next_layer(), asio::buffer(bytes), [&](error_code result, std::size_t) {
    ec = result;
    done = true;
  });
  return RunUntil(done, options_.timeout) && !ec;
}

std::optional<std::string> WsTestClient::ReceiveRaw(std::chrono::milliseconds timeout) {
  // A client that never connected returns at once; an error or timeout here does not clear
  // connected_.
  if (!connected_) return std::nullopt;
  beast::flat_buffer buffer;
  bool done = false;
  error_code ec;
  stream_.async_read(buffer, [&](error_code result, std::size_t) {
    ec = result;
    done = true;
  });
  if (!RunUntil(done, timeout) || ec) return std::nullopt;
  return beast::buffers_to_string(buffer.data());
}

std::optional<boost::json::object> WsTestClient::Receive(std::chrono::milliseconds timeout) {
  const std::optional<std::string> raw = ReceiveRaw(timeout);
  if (!raw) return std::nullopt;
  error_code ec;
  const boost::json::value carrier = boost::json::parse(*raw, ec);
  if (ec || !carrier.is_object()) return std::nullopt;
  // Only carriers whose type is "encrypted" are opened; any other message yields nullopt.
  if (GetJsonString(carrier.get_object(), "type") != "encrypted") return std::nullopt;
  const std::string plaintext =
      WebSocketSecurity::GetInstance().Decrypt(GetJsonString(carrier.get_object(), "envelope"));
  const boost::json::value message = boost::json::parse(plaintext, ec);
  if (ec || !message.is_object()) return std::nullopt;
  return message.get_object();
}

std::string WsTestClient::ReceiveType(std::chrono::milliseconds timeout) {
  const std::optional<boost::json::object> message = Receive(timeout);
  return message ? GetJsonString(*message, "type") : std::string();
}

bool WsTestClient::WaitForClose(std::chrono::milliseconds timeout) {
  // A client that never connected counts as closed.
  if (!connected_) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    beast::flat_buffer buffer;
    bool done = false;
    error_code ec;
    // Read messages are discarded; a read error of any kind, including a close frame, counts as
    // the server ending the connection.
    stream_.async_read(buffer, [&](error_code result, std::size_t) {
      ec = result;
      done = true;
    });
    if (!RunUntil(done, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now))) {
      return false;
    }
    if (ec) {
      connected_ = false;
      return true;
    }
  }
}

void WsTestClient::Close() {
  if (!connected_) return;
  bool done = false;
  // The close handshake's outcome is ignored, and connected_ is cleared even if it timed out.
  stream_.async_close(websocket::close_code::normal, [&](error_code) { done = true; });
  RunUntil(done, options_.timeout);
  connected_ = false;
}

void WsTestClient::Abort() {
  // Closes the TCP socket directly, with no close frame; the destructor uses this as well.
  connected_ = false;
  error_code ignored;
  stream_.next_layer().close(ignored);
}

LiveServer::LiveServer(RemoteWebServerSettings settings, bool withHandler) {
  // Without a handler, handler_ stays null and null is what the server receives.
  if (withHandler) handler_ = std::make_shared<WebSocketApiHandler>(0);
  // Port 0 lets the server take a free port, which port() reports back.
  server_ = std::make_shared<RemoteWebServer>(context_, "127.0.0.1", 0, handler_, settings);
  // The lambda holds its own shared_ptr, so the server outlives anything the thread is still
  // doing.
  thread_ = std::thread([server = server_] { server->Run(); });
}

LiveServer::~LiveServer() {
  // WaitForIdle runs with its default limit after the join, and its result is ignored.
  Stop();
  WaitForIdle();
}

void LiveServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  server_->Stop();
  if (thread_.joinable()) thread_.join();
}

bool LiveServer::WaitForIdle(std::chrono::milliseconds timeout) {
  return WaitForConnections(0, timeout);
}

bool LiveServer::WaitForConnections(int count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polls every 5 ms for exact equality, so a count above `count` keeps waiting too.
  while (server_->activeConnections() != count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::unique_ptr<WsTestClient> LiveServer::Connect(WsTestClient::Options options) {
  return std::make_unique<WsTestClient>(port(), token(), std::move(options));
}

}  // namespace orvconfig::testing
