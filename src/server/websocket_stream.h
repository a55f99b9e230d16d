#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace orvconfig {

// One browser session: a WebSocket over a plain TCP socket, used with blocking calls. Only the
// session's own connection thread reads from it; writes are serialised by the session's write
// lock in WebSocketApiHandler.
using WebSocketStream = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

}  // namespace orvconfig
