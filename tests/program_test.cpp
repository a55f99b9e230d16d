// The whole program as a child process: SDL's dummy video driver (no OpenGL, so the program runs
// with its server only), a temporary per-user directory, a log file read back for its lines, and
// a real HTTP and WebSocket client speaking the sealed protocol.

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/orv_config.h"
#include "model/screentype.h"
#include "model/windowspec.h"
#include "server/websocket_security.h"
#include "support/child_program.h"
#include "support/temp_dir.h"

namespace orvconfig {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using asio::ip::tcp;
using testing::ChildExit;
using testing::ChildProgram;
using testing::TempDir;
using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A WebSocket client of the remote-control protocol: every message sealed with the envelope keyed
// by the page's token. Reads are bounded in time.
class ProtocolClient {
 public:
  bool Connect(uint16_t port, const std::string& token) {
    try {
      beast::get_lowest_layer(ws_).expires_after(10s);
      beast::get_lowest_layer(ws_).connect(
          tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
      ws_.handshake("127.0.0.1:" + std::to_string(port), "/?token=" + token);
      beast::get_lowest_layer(ws_).expires_never();
      security_.SetKeyFromSeed(token);
      return true;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "WebSocket connect failed: " << e.what();
      return false;
    }
  }

  // The next message, opened; empty on timeout or error.
  std::optional<boost::json::object> Read(std::chrono::seconds timeout = 20s) {
    beast::flat_buffer buffer;
    beast::error_code result = asio::error::would_block;
    beast::get_lowest_layer(ws_).expires_after(timeout);
    ws_.async_read(buffer, [&](beast::error_code ec, std::size_t) { result = ec; });
    io_.restart();
    io_.run();
    if (result) return std::nullopt;
    const boost::json::object carrier =
        boost::json::parse(beast::buffers_to_string(buffer.data())).as_object();
    const std::string plain =
        security_.Decrypt(std::string(carrier.at("envelope").as_string().c_str()));
    return boost::json::parse(plain).as_object();
  }

  // Reads until a message of `type` for which `accept` holds arrives.
  std::optional<boost::json::object> ReadUntil(
      const std::string& type,
      const std::function<bool(const boost::json::object&)>& accept = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<boost::json::object> message = Read();
      if (!message) return std::nullopt;
      if (message->at("type").as_string() == type && (!accept || accept(*message))) return message;
    }
    return std::nullopt;
  }

  void Send(const boost::json::object& message) {
    boost::json::object carrier;
    carrier["type"] = "encrypted";
    carrier["envelope"] = security_.Encrypt(boost::json::serialize(message));
    beast::get_lowest_layer(ws_).expires_after(10s);
    ws_.write(asio::buffer(boost::json::serialize(carrier)));
  }

  void Close() {
    beast::get_lowest_layer(ws_).expires_after(10s);
    beast::error_code ec;
    ws_.close(websocket::close_code::normal, ec);
  }

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_{io_};
  WebSocketSecurity security_;
};

// One run of the program with its own per-user directory and log file.
class ProgramTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args) {
    args.insert(args.end(), {"--log-file", LogPath().string()});
    child_.emplace(ORV_BINARY_PATH, args,
                   ChildProgram::Environment{{"SDL_VIDEODRIVER", "dummy"},
                                             {"XDG_CONFIG_HOME", (dir_ / "config").string()}},
                   dir_ / "stdout", dir_ / "stderr");
    ASSERT_TRUE(child_->started());
  }

  fs::path LogPath() const { return dir_ / "orvconfig.log"; }
  std::string Log() const { return ReadText(LogPath()); }
  bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }
  // The full text of a logged line at a level, e.g. "[info] Running in INTERACTIVE mode".
  bool LoggedLine(const std::string& level, const std::string& text) const {
    return Logged("] [" + level + "] " + text + "\n");
  }

  // The port the server listens on, from its log line.
  uint16_t WaitForPort() {
    static const std::regex kListening(R"(Remote server listening on http://0\.0\.0\.0:(\d+)/)");
    std::smatch match;
    std::string log;
    const bool found = WaitUntil([&] {
      log = Log();
      return std::regex_search(log, match, kListening);
    });
    EXPECT_TRUE(found) << log << ReadText(dir_ / "stderr");
    return found ? static_cast<uint16_t>(std::stoi(match[1].str())) : 0;
  }

  // GET `target`; returns the status and body.
  std::pair<int, std::string> Get(uint16_t port, const std::string& target) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(10s);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return {response.result_int(), response.body()};
  }

  std::string TokenFromPage(uint16_t port) {
    const auto [status, page] = Get(port, "/");
    EXPECT_EQ(status, 200);
    static const std::regex kToken(R"re("token": "([0-9a-f]{32})")re");
    std::smatch match;
    if (!std::regex_search(page, match, kToken)) {
      ADD_FAILURE() << "no token in the page";
      return {};
    }
    EXPECT_EQ(page.find("__WS_TOKEN__"), std::string::npos);
    return match[1].str();
  }

  ChildExit WaitForExit() {
    const std::optional<ChildExit> exit = child_->WaitForExit(60s);
    EXPECT_TRUE(exit.has_value()) << "still running; log:\n" << Log();
    if (exit.has_value() && !exit->exited) {
      ADD_FAILURE() << "ended by signal " << exit->signal << "; standard error:\n"
                    << ReadText(dir_ / "stderr") << "\nlog:\n" << Log();
    }
    return exit.value_or(ChildExit{});
  }

  TempDir dir_;
  std::optional<ChildProgram> child_;
};

TEST_F(ProgramTest, InteractiveServesThePageAndQuitsWhenTheLastSessionCloses) {
  Start({"-r", "-p", "0"});
  const uint16_t port = WaitForPort();
  ASSERT_NE(port, 0);
  const std::string token = TokenFromPage(port);
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(Get(port, "/index.html").first, 200);

  ProtocolClient client;
  ASSERT_TRUE(client.Connect(port, token));
  // No recent file in a fresh per-user directory: the template's window.
  const std::optional<boost::json::object> state = client.ReadUntil("state");
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->at("displays").as_array().size(), 1u);
  EXPECT_EQ(state->at("configPath").as_string(), "");
  client.Close();

  const ChildExit exit = WaitForExit();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.status, 0);
  const std::string lines[][2] = {
      {"info", "Running in INTERACTIVE mode"},
      {"info", "Command line: Remote mode enabled; UI will not be shown on startup."},
      {"info", "Attempting to load template: minimal.xml"},
      {"info", "Remote server listening on http://0.0.0.0:" + std::to_string(port) + "/"},
      {"info", "WebSocket connection closed in interactive mode (0 total active)"},
      {"info", "All WebSocket connections closed in interactive mode - quitting"},
  };
  for (const auto& [level, text] : lines) EXPECT_TRUE(LoggedLine(level, text)) << text;
  EXPECT_FALSE(Logged("Attempting to open browser"));
}

TEST_F(ProgramTest, APortInUseEndsStartUpWithStatusOne) {
  asio::io_context io;
  tcp::acceptor taken(io, tcp::endpoint(tcp::v4(), 0));
  const uint16_t port = taken.local_endpoint().port();

  Start({"-r", "-p", std::to_string(port)});
  const ChildExit exit = WaitForExit();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.status, 1);
  EXPECT_TRUE(Logged("] [error] Failed to start remote server: ")) << Log();
  EXPECT_FALSE(Logged("Remote server listening"));
}

TEST_F(ProgramTest, SigintAndSigtermQuitCleanly) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    fs::remove(LogPath());
    Start({"-r", "-p", "0"});
    ASSERT_NE(WaitForPort(), 0);
    child_->Signal(signal);
    const ChildExit exit = WaitForExit();
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.status, 0);
    EXPECT_TRUE(LoggedLine("info", "Quit requested - shutting down"));
  }
}

// Controller mode: a display program that records every start and waits to be stopped.
class ControllerProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    orvDir_ = dir_ / "orv";
    fs::create_directories(orvDir_);
    executable_ = orvDir_ / "orv.sh";
    std::ofstream(executable_) << "#!/bin/sh\n"
                               << "echo $$ >> '" << StartsPath().string() << "'\n"
                               << "exec sleep 600\n";
    fs::permissions(executable_, fs::perms::owner_all);

    ORVConfig document;
    document.addWindowSpec(
        WindowSpec(ScreenType::ForIndex(0), 10, 20, 300, 200, 0, std::nullopt, false));
    document.addWindowSpec(
        WindowSpec(ScreenType::ForIndex(1), 400, 20, 300, 200, 0, std::nullopt, false));
    ASSERT_TRUE(document.saveToXmlFile((orvDir_ / "ORV_config.xml").string()));
  }

  fs::path StartsPath() const { return dir_ / "starts.txt"; }
  std::vector<pid_t> Starts() const {
    std::vector<pid_t> pids;
    std::istringstream in(ReadText(StartsPath()));
    for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  }
  static bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

  void TearDown() override {
    // Whatever happened, no display program outlives the test.
    for (pid_t pid : Starts()) ::kill(pid, SIGKILL);
  }

  fs::path orvDir_;
  fs::path executable_;
};

TEST_F(ControllerProgramTest, ASaveRestartsTheDisplayProgramAndSigtermStopsEverything) {
  Start({"-p", "0", "-e", executable_.string()});
  const uint16_t port = WaitForPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(WaitUntil([&] { return Starts().size() == 1; }));

  ProtocolClient client;
  ASSERT_TRUE(client.Connect(port, TokenFromPage(port)));
  // The document is loaded for the first connection and sent although no window can be made.
  const auto loaded = client.ReadUntil("state", [](const boost::json::object& state) {
    return state.at("displays").as_array().size() == 2;
  });
  ASSERT_TRUE(loaded.has_value()) << Log();
  EXPECT_EQ(loaded->at("configPath").as_string(), (orvDir_ / "ORV_config.xml").string());
  EXPECT_TRUE(LoggedLine("error", "Failed to create background window"));

  boost::json::object save;
  save["type"] = "action";
  save["action"] = "save";
  client.Send(save);
  ASSERT_TRUE(WaitUntil([&] { return Starts().size() == 2; })) << Log();
  ASSERT_TRUE(WaitUntil([&] {
    return LoggedLine("info", "ORV process restarted successfully - raising window for 5 seconds");
  })) << Log();
  const std::vector<pid_t> starts = Starts();
  EXPECT_FALSE(Alive(starts[0]));
  EXPECT_TRUE(Alive(starts[1]));

  // Closing the last session only hides the UI in controller mode.
  client.Close();
  ASSERT_TRUE(WaitUntil([&] {
    return LoggedLine("info", "All WebSocket connections closed in controller mode - hiding UI");
  }));
  EXPECT_FALSE(child_->WaitForExit(200ms).has_value());

  child_->Signal(SIGTERM);
  const ChildExit exit = WaitForExit();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.status, 0);
  EXPECT_TRUE(LoggedLine("info", "Stopping ORV process and monitoring"));
  EXPECT_FALSE(Alive(starts[1]));
  EXPECT_EQ(Starts().size(), 2u);
}

// Under a virtual X server with software OpenGL the program draws for real. It logs every frame it
// draws at debug level, so frames are counted rather than timed: requests with a made-up Host
// header leave marker lines ("Rejected request ...") between which the frame lines are counted
// once the program has ended.
class DrawingProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // Xvfb picks a free display and writes its number to standard output.
    xvfb_.emplace("/usr/bin/Xvfb",
                  std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x1024x24",
                                           "-nolisten", "tcp"},
                  ChildProgram::Environment{}, dir_ / "xvfb.out", dir_ / "xvfb.err");
    ASSERT_TRUE(WaitUntil([&] {
      return ReadText(dir_ / "xvfb.out").find('\n') != std::string::npos;
    })) << ReadText(dir_ / "xvfb.err");
    const std::string out = ReadText(dir_ / "xvfb.out");
    display_ = ":" + out.substr(0, out.find('\n'));
  }

  void StartDrawing(std::vector<std::string> args) {
    args.insert(args.end(), {"--log-file", LogPath().string(), "--log-level", "debug"});
    // In sanitised builds the drawing program runs inside Mesa's software GL, whose modules are
    // unloaded before the leak check, so what they keep cannot even be named in a suppression.
    // Leaks of our own code are checked by the other whole-program runs and the GUI tests.
    child_.emplace(
        ORV_BINARY_PATH, args,
        ChildProgram::Environment{{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
                                  {"SDL_VIDEODRIVER", "x11"},
                                  {"DISPLAY", display_},
                                  {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                  {"XDG_CONFIG_HOME", (dir_ / "config").string()}},
        dir_ / "stdout", dir_ / "stderr");
    ASSERT_TRUE(child_->started());
  }

  void Mark(uint16_t port, const std::string& name) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(10s);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request(http::verb::get, "/", 11);
    request.set(http::field::host, name);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    EXPECT_EQ(response.result_int(), 403);
    ASSERT_TRUE(WaitUntil([&] { return Logged("'" + name + "'"); }));
  }

  // Frame lines logged between the two markers.
  int FramesBetween(const std::string& from, const std::string& to) const {
    const std::string log = Log();
    const std::size_t begin = log.find("'" + from + "'");
    const std::size_t end = log.find("'" + to + "'");
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    if (begin == std::string::npos || end == std::string::npos || end < begin) return -1;
    static const std::regex kFrame(R"(\] \[debug\] Frame \d+ drawn\n)");
    return static_cast<int>(
        std::distance(std::sregex_iterator(log.begin() + static_cast<std::ptrdiff_t>(begin),
                                           log.begin() + static_cast<std::ptrdiff_t>(end), kFrame),
                      std::sregex_iterator()));
  }

  std::optional<ChildProgram> xvfb_;
  std::string display_;
};

TEST_F(DrawingProgramTest, AnIdleLoopDrawsNothingAndARemoteEditDrawsAFrame) {
  StartDrawing({"-r", "-p", "0"});
  const uint16_t port = WaitForPort();
  ASSERT_NE(port, 0);
  // The first frame, and any drawn for window-manager or pointer-enter events of the new window,
  // come first: settled once a 300 ms stretch after the first frame has none. Each marker line is
  // logged at warning level, which flushes the frame lines before it.
  bool settled = false;
  for (int i = 0; i < 100 && !settled; ++i) {
    const std::string mark = "settle-" + std::to_string(i) + ".example";
    Mark(port, mark);
    settled = i > 0 && Logged("] [debug] Frame 1 drawn\n") &&
              FramesBetween("settle-" + std::to_string(i - 1) + ".example", mark) == 0;
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(settled) << Log();

  Mark(port, "idle-start.example");
  std::this_thread::sleep_for(1s);
  Mark(port, "idle-end.example");

  ProtocolClient client;
  ASSERT_TRUE(client.Connect(port, TokenFromPage(port)));
  ASSERT_TRUE(client.ReadUntil("types").has_value());
  Mark(port, "edit-start.example");
  boost::json::object geometry;
  geometry["type"] = "geometry";
  geometry["id"] = 0;
  geometry["left"] = 200;
  geometry["top"] = 150;
  geometry["width"] = 400;
  geometry["height"] = 300;
  client.Send(geometry);
  ASSERT_TRUE(client.ReadUntil("state").has_value());
  std::this_thread::sleep_for(500ms);
  Mark(port, "edit-end.example");

  client.Close();
  const ChildExit exit = WaitForExit();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.status, 0);

  EXPECT_EQ(FramesBetween("idle-start.example", "idle-end.example"), 0) << Log();
  EXPECT_EQ(FramesBetween("edit-start.example", "edit-end.example"), 1) << Log();
  static const std::regex kTotals(R"(Main loop: (\d+) iterations, (\d+) frames drawn)");
  std::smatch totals;
  const std::string log = Log();
  ASSERT_TRUE(std::regex_search(log, totals, kTotals));
  EXPECT_GT(std::stoul(totals[1].str()), std::stoul(totals[2].str()) + 10);
}

}  // namespace
}  // namespace orvconfig
