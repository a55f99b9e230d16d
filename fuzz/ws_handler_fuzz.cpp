// The incoming-message path of the WebSocket handler: carrier parsing, opening the envelope and
// the dispatch of every command against the live shared state, on a real session.
//
// The harness opens one real WebSocket connection over loopback at start-up: the program's end is
// registered with a real WebSocketApiHandler (so replies and broadcasts are sealed and written),
// and a thread at the other end reads and drops whatever arrives. Each input then goes straight
// into HandleIncomingText on the fuzzer's thread, so a fault is reported with the input's stack.
//
// Input: the first byte picks the form of the rest, which is split at line feeds into messages
// handled in order (so that a sequence of edits can meet, e.g. a geometry then a key):
//   'R'        each line is sent as it is (carrier parsing, envelope failures)
//   otherwise  each line is a plaintext that the harness seals with the session key, so that it
//              reaches the dispatcher.
// The document is reset to a small fixed one before every input. File actions work inside a
// scratch directory: the harness refuses action paths with a directory separator and puts the
// others under that directory (the program may write any file its user can reach, and the
// fuzzer's user may be root).

#include <stdlib.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "model/orv_config_state.h"
#include "model/screentype.h"
#include "server/json_fields.h"
#include "server/state_messages.h"
#include "server/websocket_api_handler.h"
#include "server/websocket_security.h"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using orvconfig::ORVConfigState;

struct Harness {
  asio::io_context client_context;
  websocket::stream<tcp::socket> client{client_context};
  std::shared_ptr<asio::io_context> server_context = std::make_shared<asio::io_context>();
  std::shared_ptr<orvconfig::WebSocketStream> session;
  orvconfig::WebSocketApiHandler handler{0};
  std::thread drain;
  std::filesystem::path work;

  Harness() {
    tcp::acceptor acceptor(*server_context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const tcp::endpoint endpoint = acceptor.local_endpoint();
    std::thread connect([this, endpoint] {
      client.next_layer().connect(endpoint);
      client.handshake("127.0.0.1", "/");
    });
    tcp::socket socket(*server_context);
    acceptor.accept(socket);
    session = std::make_shared<orvconfig::WebSocketStream>(std::move(socket));
    session->accept();
    connect.join();
    drain = std::thread([this] {
      boost::beast::flat_buffer buffer;
      boost::system::error_code ec;
      while (!ec) {
        buffer.consume(buffer.size());
        client.read(buffer, ec);
      }
    });
    handler.OnSessionOpened(session);
  }
};

Harness* harness = nullptr;

void ResetDocument() {
  ORVConfigState& state = ORVConfigState::GetInstance();
  {
    std::unique_lock lock(state.mutex());
    orvconfig::ORVConfig document;
    document.setUdpPort(49000);
    for (int i = 0; i < 3; ++i) {
      document.addWindowSpec(orvconfig::WindowSpec(orvconfig::ScreenType::ForIndex(i + 1),
                                                   100 * i, 50 * i, 400, 300, 2, std::nullopt,
                                                   false));
    }
    state.config() = std::move(document);
    state.setConfigPath((harness->work / "doc.xml").string());
    state.setSelectedIndex(-1);
    state.setDirty(false);
  }
  state.requestQuit(false);
}

// File actions stay inside the scratch directory: a path of an "action" that holds a directory
// separator refuses the input (nullopt); any other non-blank path is taken relative to the
// scratch directory. Everything else passes unchanged.
std::optional<std::string> ConfineToScratch(const std::string& plaintext) {
  boost::system::error_code ec;
  boost::json::value message = boost::json::parse(plaintext, ec);
  if (ec || !message.is_object()) return plaintext;
  boost::json::object& object = message.get_object();
  if (orvconfig::GetJsonString(object, "type") != "action") return plaintext;
  boost::json::value* path = object.if_contains("path");
  if (path == nullptr || !path->is_string()) return plaintext;
  const std::string value(path->get_string());
  if (value.find_first_of("/\\") != std::string::npos) return std::nullopt;
  if (value.find_first_not_of(" \t\n\r") == std::string::npos) return plaintext;
  *path = (harness->work / value).string();
  return boost::json::serialize(message);
}

std::string Seal(const std::string& plaintext) {
  boost::json::object carrier;
  carrier["type"] = "encrypted";
  carrier["envelope"] = orvconfig::WebSocketSecurity::GetInstance().Encrypt(plaintext);
  return boost::json::serialize(carrier);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvconfig::fuzz::QuietLogging();
  const std::filesystem::path& scratch = orvconfig::fuzz::ScratchDir();
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  std::filesystem::create_directories(scratch / "work");
  orvconfig::WebSocketSecurity::Initialize("fuzz-session-token");
  // Never deleted: the drain thread and the handler stay until the process ends.
  harness = new Harness();
  harness->work = scratch / "work";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool raw = data[0] == 'R';
  std::vector<std::string> lines;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (true) {
    const std::size_t end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (!raw) {
    for (std::string& line : lines) {
      const std::optional<std::string> confined = ConfineToScratch(line);
      if (!confined) return -1;
      line = Seal(*confined);
    }
  }

  ResetDocument();
  for (const std::string& text : lines) harness->handler.HandleIncomingText(*harness->session, text);

  // Whatever the commands did, the document still makes both snapshot messages.
  ORV_FUZZ_CHECK(!harness->handler.BuildStateMessage().empty());
  ORV_FUZZ_CHECK(!harness->handler.BuildTypesMessage().empty());
  return 0;
}
