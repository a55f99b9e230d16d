#include "server/stream_io.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/read.hpp>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace orvconfig::stream_io {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// One operation handed to the runner of a context. `done` and `result` are guarded by the
// runner's mutex.
struct Request {
  bool done = false;
  error_code result;
};

// Per-context coordination of the threads that want to drive the context, attached to the
// context as an Asio service so that it can be found from any socket or stream on it.
//
// Thread-safe. mutex_ guards running_ and every Request's fields; cv_ is signalled whenever a
// request completes or the runner role is given up. write_mutex_ is held for one complete
// message write. Lock order: write_mutex_, then mutex_.
class ContextRunner : public asio::execution_context::service {
 public:
  using key_type = ContextRunner;
  static inline asio::execution_context::id id;

  explicit ContextRunner(asio::execution_context& context) : service(context) {}

  // Starts `initiate` on the runner thread and blocks until it has called Complete for the
  // request it is given. `initiate` must either complete at once or start an asynchronous
  // operation whose handler completes.
  error_code Perform(asio::io_context& context,
                     std::function<void(const std::shared_ptr<Request>&)> initiate) {
    auto request = std::make_shared<Request>();
    std::unique_lock lock(mutex_);
    asio::post(context, [initiate = std::move(initiate), request] { initiate(request); });
    while (!request->done) {
      if (running_) {
        cv_.wait(lock);
        continue;
      }
      running_ = true;
      try {
        while (!request->done) {
          lock.unlock();
          if (context.stopped()) context.restart();
          context.run_one();
          lock.lock();
        }
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        running_ = false;
        cv_.notify_all();
        throw;
      }
      // Other callers may still have operations in flight; one of them takes over.
      running_ = false;
      cv_.notify_all();
    }
    return request->result;
  }

  // Called on the runner thread, never with mutex_ held.
  void Complete(Request& request, error_code result) {
    std::lock_guard lock(mutex_);
    request.done = true;
    request.result = result;
    cv_.notify_all();
  }

  std::mutex& write_mutex() { return write_mutex_; }

 private:
  void shutdown() override {}

  std::mutex write_mutex_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool running_ = false;
};

template <typename IoObject>
asio::io_context& ContextOf(IoObject& object) {
  auto executor = object.get_executor();
  auto* target = executor.template target<asio::io_context::executor_type>();
  if (target == nullptr) throw std::logic_error("stream I/O needs a socket on an io_context");
  return target->context();
}

// A time limit on one read: when it expires before the read completes, the socket is shut down
// so that the read fails, and the read reports timed_out instead of its own error. The request
// completes only after both the read's and the timer's handlers have run, so that no handler is
// left behind in the context (one destroyed with the context would destroy the timer during the
// context's shutdown). Used only on runner threads, which take turns under the runner's mutex.
class Deadline {
 public:
  Deadline(asio::io_context& context, ContextRunner& runner, std::shared_ptr<Request> request)
      : timer_(context), runner_(runner), request_(std::move(request)) {}

  template <typename Socket>
  static void Arm(const std::shared_ptr<Deadline>& self, Socket& socket,
                  std::chrono::steady_clock::duration limit) {
    self->timer_.expires_after(limit);
    // The socket is touched only while the read is still pending, so its owner still holds it.
    self->timer_.async_wait([self, &socket](error_code ec) {
      if (!ec && !self->read_finished_) {
        self->expired_ = true;
        error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      }
      self->HandlerDone();
    });
  }

  void ReadFinished(error_code result) {
    read_finished_ = true;
    result_ = expired_ ? error_code(asio::error::timed_out) : result;
    timer_.cancel();
    HandlerDone();
  }

 private:
  void HandlerDone() {
    if (--pending_handlers_ == 0) runner_.Complete(*request_, result_);
  }

  asio::steady_timer timer_;
  ContextRunner& runner_;
  const std::shared_ptr<Request> request_;
  int pending_handlers_ = 2;
  bool read_finished_ = false;
  bool expired_ = false;
  error_code result_;
};

}  // namespace

error_code ReadHttpRequest(asio::ip::tcp::socket& socket, boost::beast::flat_buffer& buffer,
                           HttpRequest& request, std::chrono::steady_clock::duration limit) {
  asio::io_context& context = ContextOf(socket);
  auto& runner = asio::use_service<ContextRunner>(context);
  return runner.Perform(context, [&](const std::shared_ptr<Request>& pending) {
    auto deadline = std::make_shared<Deadline>(context, runner, pending);
    Deadline::Arm(deadline, socket, limit);
    boost::beast::http::async_read(socket, buffer, request, [deadline](error_code ec, std::size_t) {
      deadline->ReadFinished(ec);
    });
  });
}

error_code ReadMessage(WebSocketStream& stream, boost::beast::flat_buffer& buffer,
                       std::chrono::steady_clock::duration idleLimit) {
  asio::io_context& context = ContextOf(stream);
  auto& runner = asio::use_service<ContextRunner>(context);
  return runner.Perform(context, [&](const std::shared_ptr<Request>& pending) {
    auto deadline = std::make_shared<Deadline>(context, runner, pending);
    Deadline::Arm(deadline, stream.next_layer(), idleLimit);
    stream.async_read(buffer,
                      [deadline](error_code ec, std::size_t) { deadline->ReadFinished(ec); });
  });
}

error_code WriteText(WebSocketStream& stream, std::string_view text) {
  asio::io_context& context = ContextOf(stream);
  auto& runner = asio::use_service<ContextRunner>(context);
  std::lock_guard writeLock(runner.write_mutex());
  return runner.Perform(context, [&](const std::shared_ptr<Request>& pending) {
    stream.text(true);
    stream.async_write(
        asio::buffer(text.data(), text.size()),
        [&runner, pending](error_code ec, std::size_t) { runner.Complete(*pending, ec); });
  });
}

void ShutdownSocket(WebSocketStream& stream) {
  asio::io_context& context = ContextOf(stream);
  auto& runner = asio::use_service<ContextRunner>(context);
  runner.Perform(context, [&](const std::shared_ptr<Request>& pending) {
    auto& socket = stream.next_layer();
    if (socket.is_open()) {
      error_code ignored;
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    }
    runner.Complete(*pending, {});
  });
}

}  // namespace orvconfig::stream_io
