#include "server/stream_io.h"

#include <algorithm>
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
#include <vector>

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

  // Hands `initiate` to whichever thread drives the context next; Wait completes it. `initiate`
  // must either complete at once or start an asynchronous operation whose handler completes.
  std::shared_ptr<Request> Start(asio::io_context& context,
                                 std::function<void(const std::shared_ptr<Request>&)> initiate) {
    auto request = std::make_shared<Request>();
    asio::post(context, [initiate = std::move(initiate), request] { initiate(request); });
    return request;
  }

  // Blocks until `request` has been completed, driving the context itself while no other thread
  // does.
  error_code Wait(asio::io_context& context, const std::shared_ptr<Request>& request) {
    std::unique_lock lock(mutex_);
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

  error_code Perform(asio::io_context& context,
                     std::function<void(const std::shared_ptr<Request>&)> initiate) {
    return Wait(context, Start(context, std::move(initiate)));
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

namespace {

// Starts one text message on the stream's runner; the caller holds the runner's write lock.
std::shared_ptr<Request> StartWrite(asio::io_context& context, ContextRunner& runner,
                                    WebSocketStream& stream, std::string_view text) {
  return runner.Start(context, [&stream, &runner, text](const std::shared_ptr<Request>& pending) {
    stream.text(true);
    stream.async_write(
        asio::buffer(text.data(), text.size()),
        [&runner, pending](error_code ec, std::size_t) { runner.Complete(*pending, ec); });
  });
}

}  // namespace

error_code WriteText(WebSocketStream& stream, std::string_view text) {
  asio::io_context& context = ContextOf(stream);
  auto& runner = asio::use_service<ContextRunner>(context);
  std::lock_guard writeLock(runner.write_mutex());
  return runner.Wait(context, StartWrite(context, runner, stream, text));
}

std::vector<error_code> WriteTextToEach(const std::vector<WebSocketStream*>& streams,
                                        std::string_view text) {
  struct Target {
    asio::io_context* context;
    ContextRunner* runner;
    std::shared_ptr<Request> request;
  };
  std::vector<Target> targets;
  targets.reserve(streams.size());
  for (WebSocketStream* stream : streams) {
    asio::io_context& context = ContextOf(*stream);
    targets.push_back({&context, &asio::use_service<ContextRunner>(context), nullptr});
  }
  // The write locks are taken in address order, so that two calls with overlapping streams never
  // wait for each other crosswise.
  std::vector<ContextRunner*> lockOrder;
  for (const Target& target : targets) lockOrder.push_back(target.runner);
  std::sort(lockOrder.begin(), lockOrder.end());
  lockOrder.erase(std::unique(lockOrder.begin(), lockOrder.end()), lockOrder.end());
  std::vector<std::unique_lock<std::mutex>> writeLocks;
  writeLocks.reserve(lockOrder.size());
  for (ContextRunner* runner : lockOrder) writeLocks.emplace_back(runner->write_mutex());

  // Every write is started before the first is waited for: each stream's own thread does its
  // part while the others do theirs.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    targets[i].request = StartWrite(*targets[i].context, *targets[i].runner, *streams[i], text);
  }
  std::vector<error_code> results;
  results.reserve(targets.size());
  for (const Target& target : targets) {
    results.push_back(target.runner->Wait(*target.context, target.request));
  }
  return results;
}

void ShutdownSocket(asio::ip::tcp::socket& socket) {
  asio::io_context& context = ContextOf(socket);
  auto& runner = asio::use_service<ContextRunner>(context);
  runner.Perform(context, [&](const std::shared_ptr<Request>& pending) {
    if (socket.is_open()) {
      error_code ignored;
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    }
    runner.Complete(*pending, {});
  });
}

void ShutdownSocket(WebSocketStream& stream) { ShutdownSocket(stream.next_layer()); }

}  // namespace orvconfig::stream_io
