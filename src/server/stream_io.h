#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <string_view>
#include <vector>

#include "server/websocket_stream.h"

// Blocking I/O on one connection, built from asynchronous operations so that it can be bounded in
// time and shared between threads.
//
// A WebSocket stream does not allow a blocking read on one thread while another thread writes to
// it, and Asio's blocking reads cannot be given a time limit. So every connection gets an I/O
// context of its own, and every operation on its socket or stream is started and completed by
// whichever thread is currently driving that context (the "runner"). A caller posts its
// operation to the context and blocks until it completes; when no thread is driving the context,
// the caller drives it itself until its own operation is done and then hands over to any other
// waiting caller. Since all operations are asynchronous, a runner is never stuck in one of them:
// a waiting session read does not hold up a broadcast write, and a write to a peer that does not
// read can still be cut off by ShutdownSocket.
//
// Thread-safe for calls on the same stream from any number of threads, with these limits: at
// most one thread reads (the connection's own thread), and no call is made from inside a
// completion handler. Streams and sockets must belong to an io_context (not another execution
// context); the context must outlive the stream.
namespace orvconfig::stream_io {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// Reads one HTTP request with the library's default limits (header block 8192 bytes, body 1 MiB).
// A request that is not complete within `limit` fails with boost::asio::error::timed_out, and the
// socket is shut down.
boost::system::error_code ReadHttpRequest(boost::asio::ip::tcp::socket& socket,
                                          boost::beast::flat_buffer& buffer, HttpRequest& request,
                                          std::chrono::steady_clock::duration limit);

// Reads one complete WebSocket message (all its frames) into `buffer`. When nothing completes a
// message within `idleLimit`, the socket is shut down and the result is
// boost::asio::error::timed_out. Only the session's own thread calls this.
boost::system::error_code ReadMessage(WebSocketStream& stream, boost::beast::flat_buffer& buffer,
                                      std::chrono::steady_clock::duration idleLimit);

// Writes `text` as one complete WebSocket text message. Writes to one stream are serialised here
// as well, so concurrent callers never interleave their frames.
boost::system::error_code WriteText(WebSocketStream& stream, std::string_view text);

// Writes `text` as one complete WebSocket text message to each stream (each at most once), all
// at the same time: every write is started before the first is waited for. Results in the
// streams' order. Holds every stream's write lock until all are done.
std::vector<boost::system::error_code> WriteTextToEach(const std::vector<WebSocketStream*>& streams,
                                                       std::string_view text);

// Shuts the TCP connection down in both directions if the socket is open, ignoring errors. A read
// or write in progress on the stream then fails.
void ShutdownSocket(WebSocketStream& stream);
void ShutdownSocket(boost::asio::ip::tcp::socket& socket);

}  // namespace orvconfig::stream_io
