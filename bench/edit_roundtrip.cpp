// End-to-end figures of the real program: start-up time to the first served page, resident
// memory, CPU use while idle, and the round trip of a "geometry" edit to every open session.
//
// Usage: edit_roundtrip --binary PATH [--edits N] [--rate PER_SECOND] [--idle-seconds S]
//
// Starts `PATH -r -p <free port>` with SDL's dummy video driver and a fresh per-user directory,
// polls "/" until it answers 200, reads the token from the page, then opens first one and then
// ten WebSocket sessions. One session sends N edits at the given rate (each moves window 0 to a
// new left edge); every session records when each resulting "state" arrives. An edit's round
// trip is the time from its sending until the last session (the sender included) has its state.
// All sessions run on one client thread; a message is only time-stamped on arrival and opened
// after the run, so the client adds as little as possible to the figures.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/json_fields.h"
#include "server/websocket_security.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "edit_roundtrip: %s\n", what.c_str());
  std::exit(1);
}

uint16_t FreePort() {
  asio::io_context context;
  tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// One GET on a fresh connection; status 0 when there is no answer (not listening yet).
std::pair<unsigned, std::string> Get(uint16_t port, const std::string& target) {
  try {
    asio::io_context context;
    tcp::socket socket(context);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return {response.result_int(), response.body()};
  } catch (const std::exception&) {
    return {0, {}};
  }
}

class Child {
 public:
  Child(const std::string& binary, uint16_t port, const std::filesystem::path& dir) {
    const std::string portText = std::to_string(port);
    std::vector<std::string> args = {binary, "-r", "-p", portText};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["SDL_VIDEODRIVER"] = "dummy";
    env["XDG_CONFIG_HOME"] = (dir / "config").string();
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) Die("cannot start " + binary + ": " + std::strerror(rc));
  }
  ~Child() { Stop(); }

  pid_t pid() const { return pid_; }

  // Waits for the program to end on its own, then signals it.
  void Stop() {
    if (pid_ <= 0) return;
    for (int sig : {0, SIGTERM, SIGKILL}) {
      if (sig != 0) kill(pid_, sig);
      const auto deadline = Clock::now() + 5s;
      while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return;
        }
        std::this_thread::sleep_for(10ms);
      }
    }
  }

  // Resident memory in KiB (VmRSS).
  long RssKiB() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
  }

  // User plus system CPU time in clock ticks.
  long CpuTicks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold spaces) start after the last ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) {
        stime = std::stol(field);
        break;
      }
    }
    return utime + stime;
  }

 private:
  pid_t pid_ = -1;
};

double IdleCpuPercent(const Child& child, double seconds) {
  const long before = child.CpuTicks();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const long ticks = child.CpuTicks() - before;
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed;
}

struct Arrival {
  Clock::time_point at;
  std::string text;
};

// One WebSocket session driven asynchronously on the shared client context.
class Session {
 public:
  Session(asio::io_context& context, uint16_t port, const std::string& token)
      : stream_(context) {
    stream_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    stream_.next_layer().set_option(tcp::no_delay(true));
    stream_.handshake("127.0.0.1:" + std::to_string(port), "/?token=" + token);
    stream_.text(true);
  }

  void StartReading() {
    stream_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
      if (ec) return;
      arrivals_.push_back({Clock::now(), beast::buffers_to_string(buffer_.data())});
      buffer_.consume(buffer_.size());
      StartReading();
    });
  }

  // Queues one message; writes go out one at a time in order.
  void Send(std::string text) {
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) WriteNext();
  }

  void Close() {
    beast::error_code ignored;
    stream_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.next_layer().close(ignored);
  }

  std::vector<Arrival>& arrivals() { return arrivals_; }

 private:
  void WriteNext() {
    stream_.async_write(asio::buffer(queue_.front()), [this](beast::error_code ec, std::size_t) {
      if (ec) Die("write failed: " + ec.message());
      queue_.pop_front();
      if (!queue_.empty()) WriteNext();
    });
  }

  websocket::stream<tcp::socket> stream_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::vector<Arrival> arrivals_;
};

std::string Sealed(const std::string& json) {
  boost::json::object carrier;
  carrier["type"] = "encrypted";
  carrier["envelope"] = orvconfig::WebSocketSecurity::GetInstance().Encrypt(json);
  return boost::json::serialize(carrier);
}

// Left edge of window 0 in a sealed "state" message, or nothing.
std::optional<int64_t> StateLeft(const std::string& text) {
  boost::system::error_code ec;
  const boost::json::value carrier = boost::json::parse(text, ec);
  if (ec || !carrier.is_object()) return std::nullopt;
  const std::string plain = orvconfig::WebSocketSecurity::GetInstance().Decrypt(
      orvconfig::GetJsonString(carrier.get_object(), "envelope"));
  const boost::json::value message = boost::json::parse(plain, ec);
  if (ec || !message.is_object()) return std::nullopt;
  const boost::json::object& object = message.get_object();
  if (orvconfig::GetJsonString(object, "type") != "state") return std::nullopt;
  const boost::json::value* displays = object.if_contains("displays");
  if (displays == nullptr || !displays->is_array() || displays->get_array().empty()) {
    return std::nullopt;
  }
  const boost::json::value& first = displays->get_array().front();
  if (!first.is_object() || !first.get_object().contains("left")) return std::nullopt;
  return first.get_object().at("left").to_number<int64_t>();
}

struct Figures {
  double p50 = 0, p99 = 0, max = 0;
  std::size_t measured = 0, lost = 0;
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t index = std::min(values.size() - 1,
                                     static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[index];
}

// The first session sends; all of them are measured. The sessions stay open afterwards: in
// interactive mode the program quits when its last session closes.
Figures RunEdits(asio::io_context& context, const std::vector<Session*>& all, int edits,
                 double rate, int64_t base) {
  for (Session* session : all) session->arrivals().clear();
  if (context.stopped()) context.restart();

  std::vector<Clock::time_point> sentAt(static_cast<std::size_t>(edits));
  asio::steady_timer timer(context);
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  // The sessions' start-up messages and the program's reaction to the new sessions first.
  const auto start = Clock::now() + 300ms;
  int next = 0;
  std::function<void()> tick = [&] {
    timer.expires_at(start + period * next);
    timer.async_wait([&](beast::error_code ec) {
      if (ec) return;
      const int64_t left = base + next;
      const std::string message = Sealed(
          R"({"type":"geometry","id":0,"left":)" + std::to_string(left) +
          R"(,"top":100,"width":640,"height":480})");
      sentAt[static_cast<std::size_t>(next)] = Clock::now();
      all.front()->Send(message);
      if (++next < edits) tick();
    });
  };
  tick();
  // Run until every edit has gone and the last one had time to come back.
  context.run_until(start + period * edits + 1s);

  // Arrival of each edit's state per session.
  std::vector<std::vector<std::optional<Clock::time_point>>> arrived(
      all.size(), std::vector<std::optional<Clock::time_point>>(static_cast<std::size_t>(edits)));
  for (std::size_t s = 0; s < all.size(); ++s) {
    for (const Arrival& arrival : all[s]->arrivals()) {
      const std::optional<int64_t> left = StateLeft(arrival.text);
      if (!left || *left < base || *left >= base + edits) continue;
      auto& slot = arrived[s][static_cast<std::size_t>(*left - base)];
      if (!slot) slot = arrival.at;
    }
  }
  Figures figures;
  std::vector<double> latencies;
  const int warmUp = std::min(10, edits / 10);
  for (int i = warmUp; i < edits; ++i) {
    double worst = 0;
    bool complete = true;
    for (std::size_t s = 0; s < all.size(); ++s) {
      const auto& at = arrived[s][static_cast<std::size_t>(i)];
      if (!at) {
        complete = false;
        break;
      }
      worst = std::max(worst, std::chrono::duration<double, std::milli>(*at - sentAt[static_cast<std::size_t>(i)]).count());
    }
    if (complete) {
      latencies.push_back(worst);
    } else {
      ++figures.lost;
    }
  }
  if (latencies.empty()) Die("no edit came back to every session");
  figures.measured = latencies.size();
  figures.p50 = Percentile(latencies, 0.50);
  figures.p99 = Percentile(latencies, 0.99);
  figures.max = *std::max_element(latencies.begin(), latencies.end());
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary;
  int edits = 600;
  double rate = 120;
  double idleSeconds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--binary") binary = argv[i + 1];
    else if (option == "--edits") edits = std::atoi(argv[i + 1]);
    else if (option == "--rate") rate = std::atof(argv[i + 1]);
    else if (option == "--idle-seconds") idleSeconds = std::atof(argv[i + 1]);
    else Die("unknown option " + option);
  }
  if (binary.empty() || edits < 1 || rate <= 0) {
    Die("usage: edit_roundtrip --binary PATH [--edits N] [--rate PER_SECOND] [--idle-seconds S]");
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "orv-roundtrip-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Die("mkdtemp failed");
  const std::filesystem::path dir(pattern);
  const uint16_t port = FreePort();

  const auto launched = Clock::now();
  Child child(binary, port, dir);
  std::string page;
  while (true) {
    auto [status, body] = Get(port, "/");
    if (status == 200) {
      page = std::move(body);
      break;
    }
    if (Clock::now() - launched > 30s) Die("no page within 30 s; see " + dir.string());
    std::this_thread::sleep_for(1ms);
  }
  const double startupMs = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
  std::this_thread::sleep_for(200ms);
  const long rssStartup = child.RssKiB();
  const double idleCpu = IdleCpuPercent(child, idleSeconds);

  static const std::regex kToken(R"re("token": "([0-9a-f]{32})")re");
  std::smatch match;
  if (!std::regex_search(page, match, kToken)) Die("no token in the page");
  const std::string token = match[1].str();
  orvconfig::WebSocketSecurity::Initialize(token);

  asio::io_context context;
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<Session*> open;
  const auto openSessions = [&](std::size_t count) {
    while (open.size() < count) {
      sessions.push_back(std::make_unique<Session>(context, port, token));
      sessions.back()->StartReading();
      open.push_back(sessions.back().get());
    }
  };
  openSessions(1);
  const Figures one = RunEdits(context, open, edits, rate, 10000);
  openSessions(10);
  const Figures ten = RunEdits(context, open, edits, rate, 20000);
  const long rssAfter = child.RssKiB();
  for (Session* session : open) session->Close();
  context.poll();

  std::printf("start-up to first page:        %.1f ms\n", startupMs);
  std::printf("resident memory after start-up: %.1f MiB\n", rssStartup / 1024.0);
  std::printf("idle CPU (%.0f s, no session):   %.2f %% of a core\n", idleSeconds, idleCpu);
  for (const auto& [label, f] : {std::pair{"1 session ", one}, std::pair{"10 sessions", ten}}) {
    std::printf("edit round trip, %s:   p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu edits at %.0f/s, %zu incomplete)\n",
                label, f.p50, f.p99, f.max, f.measured, rate, f.lost);
  }
  std::printf("resident memory after edits:   %.1f MiB\n", rssAfter / 1024.0);

  child.Stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
