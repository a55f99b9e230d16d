/*
 * Tests the web server at two levels. Pure functions and the request-building methods are called
 * directly on a server that listens but never runs its accept loop. The LiveServer tests run the
 * real accept loop and talk to it over sockets through test clients. LogCapture records spdlog
 * output, so many checks are on the exact warnings and info lines the server emits. Construction
 * tests cover bind failures and Stop before Run; the live tests cover one request per connection,
 * upgrade checks, what Stop waits for, the connection limit and both idle timeouts.
 */
#include "server/remote_web_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/beast/http/verb.hpp>
#include <cctype>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/ws_test_client.h"

namespace orvconfig {
namespace {

using namespace std::chrono_literals;
using orvconfig::testing::HttpGet;
using orvconfig::testing::LiveServer;
using orvconfig::testing::LogCapture;
using orvconfig::testing::RawConnection;
using orvconfig::testing::WsTestClient;
using ::testing::HasSubstr;
using ::testing::Not;
namespace http = boost::beast::http;

// The spdlog levels that the log assertions filter on.
constexpr auto kWarn = spdlog::level::warn;
constexpr auto kError = spdlog::level::err;
constexpr auto kInfo = spdlog::level::info;

// Traces: "[::1]:8080" starts with a bracket, so everything through "]" is kept. "a:b:c" has a
// second colon, so it is taken as an unbracketed IPv6 form and returned whole. ":8080" has its
// only colon at position 0, giving empty text. "[::1" has no closing bracket and comes back
// unchanged.
TEST(StripHostPortTest, DropsOnlyThePort) {
  const std::pair<const char*, const char*> rows[] = {
      {"pc:8080", "pc"},
      {"pc", "pc"},
      {"[::1]:8080", "[::1]"},
      {"[::1]", "[::1]"},
      {"::1", "::1"},
      {"[::1", "[::1"},
      {"", ""},
      {"1.2.3.4:80", "1.2.3.4"},
      {":8080", ""},
      {"a:b:c", "a:b:c"},
  };
  for (const auto& [host, expected] : rows) {
    SCOPED_TRACE(host);
    EXPECT_EQ(StripHostPort(host), expected);
  }
}

TEST(IsAllowedHostTest, AcceptsLiteralsLoopbackNamesAndThisMachine) {
  struct Row {
    const char* host;
    const char* machine;
    bool allowed;
  };
  const Row rows[] = {
      {"127.0.0.1:8080", "cockpit", true},
      {"127.0.0.1", "cockpit", true},
      {"192.168.1.20:8080", "cockpit", true},
      {"[::1]:8080", "cockpit", true},
      {"[::1]", "cockpit", true},
      {"[fe80::1]:80", "cockpit", true},
      {"localhost", "cockpit", true},
      {"LocalHost:8080", "cockpit", true},
      {"panel.localhost:8080", "cockpit", true},
      {"PANEL.LOCALHOST", "cockpit", true},
      {"cockpit:8080", "cockpit", true},
      {"COCKPIT", "cockpit", true},
      {"cockpit.local:8080", "Cockpit", true},
      {"Cockpit.LOCAL", "cockpit", true},
      // Refused.
      {"", "cockpit", false},
      {":8080", "cockpit", false},
      {"evil.example", "cockpit", false},
      {"evil.example:8080", "cockpit", false},
      {"localhost.evil.example", "cockpit", false},
      {"xlocalhost", "cockpit", false},
      {"127.0.0.1.evil.example", "cockpit", false},
      {"cockpit.evil.example", "cockpit", false},
      {"cockpit.localdomain", "cockpit", false},
      {"cockpitx.local", "cockpit", false},
      {"xcockpit", "cockpit", false},
      {".local", "", false},
      {"1.2.3", "cockpit", false},
      {"256.1.1.1", "cockpit", false},
      {"::1", "cockpit", false},
      {"[::1", "cockpit", false},
      {"[]", "cockpit", false},
      {"[not-an-address]:80", "cockpit", false},
      {"[127.0.0.1]", "cockpit", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.host) + " on " + row.machine);
    EXPECT_EQ(IsAllowedHost(row.host, row.machine), row.allowed);
  }
}

// A server that listens but whose accept loop never runs: enough for the request-building parts.
class RequestHandlingTest : public ::testing::Test {
 protected:
  // Builds an HTTP/1.1 request (version 11) with a Host header; an empty host argument stands for
  // the server's own loopback address and real port, which passes the Host check.
  RemoteWebServer::HttpRequest Request(http::verb method, const std::string& target,
                                       const std::string& host = "") {
    RemoteWebServer::HttpRequest request{method, target, 11};
    request.set(http::field::host,
                host.empty() ? "127.0.0.1:" + std::to_string(server_->port()) : host);
    return request;
  }

  // Declared first so that it is in place before the server's constructor logs, which the token
  // test relies on.
  LogCapture log_;
  boost::asio::io_context context_;
  // Port 0 lets the system pick a free port, and port() reports it; a null handler is allowed.
  std::shared_ptr<RemoteWebServer> server_ =
      std::make_shared<RemoteWebServer>(context_, "127.0.0.1", 0, nullptr);
};

// The token is 16 random bytes written as 32 lower-case hex digits. Three more servers on the same
// context must give four distinct tokens in the set; those three are plain objects, which works
// only because Run never runs on them. The info line comes from the constructor's call to
// WebSocketSecurity::Initialize.
TEST_F(RequestHandlingTest, TokenIs32LowerCaseHexDigitsAndDiffersPerServer) {
  const std::string& token = server_->token();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_TRUE(std::all_of(token.begin(), token.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  std::set<std::string> tokens{token};
  for (int i = 0; i < 3; ++i) {
    RemoteWebServer other(context_, "127.0.0.1", 0, nullptr);
    tokens.insert(other.token());
  }
  EXPECT_EQ(tokens.size(), 4u);
  EXPECT_TRUE(log_.Has(kInfo, "WebSocket payload obfuscation initialized (per-boot key)"));
}

// ReplaceAll replaces every occurrence of each placeholder; the checks need an embedded page, its
// real port and token, and no placeholder left over.
TEST_F(RequestHandlingTest, PageCarriesPortAndTokenAndNoPlaceholder) {
  const std::string page = server_->LoadHtmlPage();
  ASSERT_FALSE(page.empty());
  EXPECT_THAT(page, HasSubstr(server_->token()));
  EXPECT_THAT(page, HasSubstr(std::to_string(server_->port())));
  EXPECT_THAT(page, Not(HasSubstr("__WS_PORT__")));
  EXPECT_THAT(page, Not(HasSubstr("__WS_TOKEN__")));
}

// BuildHttpResponse looks only at the target, never the method, so POST, HEAD and DELETE get the
// full page too. Content-Length must match the body because prepare_payload sets it. The log is
// cleared for each row so that the target line checked is that row's own.
TEST_F(RequestHandlingTest, PageTargetsGetThePageWhateverTheMethod) {
  const http::verb methods[] = {http::verb::get, http::verb::post, http::verb::head,
                                http::verb::delete_};
  for (const char* target : {"/", "/index.html", "/remote-control.html"}) {
    for (http::verb method : methods) {
      SCOPED_TRACE(std::string(target) + " " + std::string(http::to_string(method)));
      log_.Clear();
      const auto response = server_->BuildHttpResponse(Request(method, target));
      EXPECT_EQ(response.result(), http::status::ok);
      EXPECT_EQ(response[http::field::content_type], "text/html; charset=utf-8");
      EXPECT_EQ(response[http::field::server], "ORV-Remote-WebServer");
      EXPECT_FALSE(response.keep_alive());
      EXPECT_EQ(response[http::field::content_length], std::to_string(response.body().size()));
      EXPECT_EQ(response.body(), server_->LoadHtmlPage());
      EXPECT_TRUE(log_.Has(kInfo, std::string("Received HTTP request for target: ") + target));
    }
  }
}

// Targets are compared as exact strings, so a query string, a different case, a trailing slash, a
// path that would normalise to the page, and the empty target all miss.
TEST_F(RequestHandlingTest, OtherTargetsAreNotFound) {
  for (const char* target :
       {"/index.html?x=1", "/INDEX.HTML", "/Index.html", "/?token=abc", "/remote-control.html/",
        "/app.js", "/style.css", "", "*", "//", "/../index.html"}) {
    SCOPED_TRACE(target);
    const auto response = server_->BuildHttpResponse(Request(http::verb::get, target));
    EXPECT_EQ(response.result(), http::status::not_found);
    EXPECT_EQ(response[http::field::content_type], "text/plain; charset=utf-8");
    EXPECT_EQ(response[http::field::server], "ORV-Remote-WebServer");
    EXPECT_EQ(response.body(), "404 - Not Found");
    EXPECT_FALSE(response.keep_alive());
  }
}

// A refused Host returns before the target is logged, so no "Received HTTP request" line appears.
// A request with no Host header reads as empty text, which IsAllowedHost refuses.
TEST_F(RequestHandlingTest, UnexpectedHostIsForbidden) {
  const struct {
    const char* host;
    bool allowed;
  } rows[] = {
      {"evil.example", false},  {"evil.example:8080", false}, {"localhost.evil.example", false},
      {"localhost:1234", true}, {"10.0.0.5:8080", true},      {"[::1]:8080", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host);
    log_.Clear();
    const auto response = server_->BuildHttpResponse(Request(http::verb::get, "/", row.host));
    if (row.allowed) {
      EXPECT_EQ(response.result(), http::status::ok);
      continue;
    }
    EXPECT_EQ(response.result(), http::status::forbidden);
    EXPECT_EQ(response.body(), "403 - Forbidden");
    EXPECT_EQ(response[http::field::server], "ORV-Remote-WebServer");
    EXPECT_FALSE(response.keep_alive());
    EXPECT_TRUE(log_.Has(
        kWarn, std::string("Rejected request with unexpected Host header '") + row.host + "'"));
    EXPECT_EQ(log_.CountContaining(kInfo, "Received HTTP request"), 0);
  }
  RemoteWebServer::HttpRequest noHost{http::verb::get, "/", 11};
  EXPECT_EQ(server_->BuildHttpResponse(noHost).result(), http::status::forbidden);
}

// Endings are matched case-sensitively. "/" is the one target without an extension that gets HTML,
// and a query after ".html" hides the ending.
TEST_F(RequestHandlingTest, ContentTypeFollowsTheTargetEnding) {
  const std::pair<const char*, const char*> rows[] = {
      {"/", "text/html; charset=utf-8"},
      {"/index.html", "text/html; charset=utf-8"},
      {"/a/b.html", "text/html; charset=utf-8"},
      {"/app.js", "application/javascript; charset=utf-8"},
      {"/style.css", "text/css; charset=utf-8"},
      {"/INDEX.HTML", "text/plain; charset=utf-8"},
      {"/index.html?x=1", "text/plain; charset=utf-8"},
      {"/x.json", "text/plain; charset=utf-8"},
      {"", "text/plain; charset=utf-8"},
  };
  for (const auto& [target, expected] : rows) {
    SCOPED_TRACE(target);
    EXPECT_EQ(server_->ResolveContentType(target), expected);
  }
}

// The token is read from the first query piece that starts with "token=" and compared byte for
// byte. A repeated key therefore counts only when the right value comes first, and the upper-case
// form passes only when it equals the token, as it would for a token of digits alone. The Origin
// loses its scheme and path and is then compared with the Host header as exact text, so a case
// difference or "null" never matches; with no Origin header that check is skipped.
TEST_F(RequestHandlingTest, UpgradeNeedsTheExactTokenAndAMatchingOrigin) {
  const std::string t = server_->token();
  std::string upper = t;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::string tokenWarning = "Rejected WebSocket upgrade: missing or invalid token";
  struct Row {
    std::string target;
    std::string origin;  // empty: no Origin header
    std::string host;
    bool allowed;
    std::string warning;
  };
  const std::vector<Row> rows = {
      {"/?token=" + t, "", "127.0.0.1:8080", true, ""},
      {"/?a=1&token=" + t + "&b=2", "", "127.0.0.1:8080", true, ""},
      {"/anything?token=" + t, "", "127.0.0.1:8080", true, ""},
      {"/?token=" + t + "&token=x", "", "127.0.0.1:8080", true, ""},
      {"/?token=x&token=" + t, "", "127.0.0.1:8080", false, tokenWarning},
      {"/", "", "127.0.0.1:8080", false, tokenWarning},
      {"/?token=", "", "127.0.0.1:8080", false, tokenWarning},
      {"/?token=" + t.substr(0, 31), "", "127.0.0.1:8080", false, tokenWarning},
      {"/?token=" + t + "0", "", "127.0.0.1:8080", false, tokenWarning},
      {"/?token=" + upper, "", "127.0.0.1:8080", upper == t, upper == t ? "" : tokenWarning},
      {"/?Token=" + t, "", "127.0.0.1:8080", false, tokenWarning},
      {"/?xtoken=" + t, "", "127.0.0.1:8080", false, tokenWarning},
      {"/token=" + t, "", "127.0.0.1:8080", false, tokenWarning},
      {"/?token=" + t, "http://localhost:8080", "localhost:8080", true, ""},
      {"/?token=" + t, "http://localhost:8080/page/x", "localhost:8080", true, ""},
      {"/?token=" + t, "localhost:8080", "localhost:8080", true, ""},
      {"/?token=" + t, "http://localhost:8080", "127.0.0.1:8080", false,
       "Rejected WebSocket upgrade: Origin 'localhost:8080' does not match Host '127.0.0.1:8080'"},
      {"/?token=" + t, "http://LOCALHOST:8080", "localhost:8080", false,
       "Rejected WebSocket upgrade: Origin 'LOCALHOST:8080' does not match Host 'localhost:8080'"},
      {"/?token=" + t, "null", "127.0.0.1:8080", false,
       "Rejected WebSocket upgrade: Origin 'null' does not match Host '127.0.0.1:8080'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target + " origin=" + row.origin + " host=" + row.host);
    log_.Clear();
    RemoteWebServer::HttpRequest request{http::verb::get, row.target, 11};
    request.set(http::field::host, row.host);
    if (!row.origin.empty()) request.set(http::field::origin, row.origin);
    EXPECT_EQ(server_->IsWebSocketUpgradeAllowed(request), row.allowed);
    if (row.warning.empty()) {
      EXPECT_EQ(log_.CountContaining(kWarn, "Rejected"), 0);
    } else {
      EXPECT_TRUE(log_.Has(kWarn, row.warning)) << log_.Dump();
    }
  }
}

// Each row fails at bind: the busy port on loopback, the busy port on the wildcard address, and an
// address this machine does not hold. Setting reuse_address does not let the second server take
// the busy port. The message must carry the system's reason after the prefix.
TEST(RemoteWebServerConstructionTest, BindFailureThrowsAndListensNowhere) {
  boost::asio::io_context context;
  auto first = std::make_shared<RemoteWebServer>(context, "127.0.0.1", 0, nullptr);
  const uint16_t busyPort = first->port();
  struct Row {
    const char* address;
    uint16_t port;
  };
  // 192.0.2.1 is reserved for documentation: never an address of this machine.
  const Row rows[] = {{"127.0.0.1", busyPort}, {"0.0.0.0", busyPort}, {"192.0.2.1", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.address) + ":" + std::to_string(row.port));
    try {
      RemoteWebServer second(context, row.address, row.port, nullptr);
      ADD_FAILURE() << "constructor did not throw";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), ::testing::StartsWith("Acceptor bind failed: "));
      EXPECT_GT(std::string(e.what()).size(), std::string("Acceptor bind failed: ").size());
    }
  }
  // The port in use still belongs to the first server, and nothing else took a port.
  EXPECT_EQ(first->port(), busyPort);
}

// With Stop called before Run, run_active_ is false, so Stop closes the acceptor itself; Run then
// sees stopping_ and returns at once. The check expects status 0, which no HTTP reply carries.
TEST(RemoteWebServerConstructionTest, ClosedPortListensNowhereAfterStop) {
  boost::asio::io_context context;
  auto server = std::make_shared<RemoteWebServer>(context, "127.0.0.1", 0, nullptr);
  const uint16_t port = server->port();
  server->Stop();
  server->Run();  // returns at once after Stop
  EXPECT_EQ(HttpGet(port, "/").status, 0u);
}

// --- Over the wire ---

class LiveServerTest : public ::testing::Test {
 protected:
  LogCapture log_;
};

// Each HttpGet opens its own connection, since the server answers once and closes with keep-alive
// off and the close announced. A POST gets the same page, and a foreign Host header gets 403 over
// the wire as well.
TEST_F(LiveServerTest, ServesThePageAndClosesAfterOneResponse) {
  LiveServer live;
  const auto result = HttpGet(live.port(), "/");
  ASSERT_EQ(result.status, 200u) << result.error;
  EXPECT_EQ(result.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(result.Header("Server"), "ORV-Remote-WebServer");
  EXPECT_EQ(result.Header("Content-Length"), std::to_string(result.body.size()));
  EXPECT_TRUE(result.closeAnnounced);
  EXPECT_THAT(result.body, HasSubstr(live.token()));
  EXPECT_THAT(result.body, HasSubstr(std::to_string(live.port())));
  EXPECT_THAT(result.body, Not(HasSubstr("__WS_TOKEN__")));

  const auto missing = HttpGet(live.port(), "/INDEX.HTML");
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.body, "404 - Not Found");

  const auto posted = orvconfig::testing::HttpRequest(live.port(), http::verb::post, "/");
  EXPECT_EQ(posted.status, 200u);
  EXPECT_EQ(posted.body, result.body);

  const auto rebound = HttpGet(live.port(), "/", {{"Host", "attacker.example:8080"}});
  EXPECT_EQ(rebound.status, 403u);
  EXPECT_EQ(rebound.body, "403 - Forbidden");
}

// Both requests go out in one write. The server reads one request, answers it and ends the
// connection, so exactly one 404 must come back before the close.
TEST_F(LiveServerTest, SecondRequestOnTheSameConnectionIsNotAnswered) {
  LiveServer live;
  RawConnection connection(live.port());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(live.port()) + "\r\n";
  ASSERT_TRUE(connection.Send("GET /missing HTTP/1.1\r\n" + host + "\r\n" +
                              "GET /missing HTTP/1.1\r\n" + host + "\r\n"));
  bool closed = false;
  const std::string received = connection.ReadUntilClosed(5s, &closed);
  EXPECT_TRUE(closed);
  size_t responses = 0;
  for (size_t pos = received.find("HTTP/1.1 404"); pos != std::string::npos;
       pos = received.find("HTTP/1.1 404", pos + 1)) {
    ++responses;
  }
  EXPECT_EQ(responses, 1u) << received;
}

// Rows with empty options get 101, and a 101 session's first message is "state". rawTarget
// replaces the whole target, so the token can be left out or made wrong. "origin of another host"
// sends a localhost Origin while Host keeps the client's own value, so the reduced Origin differs.
// The Host check runs first, so the rebound row logs only the Host warning; the two token warnings
// come from the "no token" and "wrong token" rows.
TEST_F(LiveServerTest, UpgradeOverTheWireFollowsTokenOriginAndHost) {
  LiveServer live;
  const std::string hostPort = "localhost:" + std::to_string(live.port());
  struct Row {
    const char* name;
    WsTestClient::Options options;
    unsigned status;
  };
  const std::string t = live.token();
  const std::vector<Row> rows = {
      {"token", {}, 101},
      {"token on any path", {.path = "/ws/anything"}, 101},
      {"no token", {.rawTarget = "/"}, 403},
      {"wrong token", {.rawTarget = "/?token=" + std::string(32, '0')}, 403},
      {"matching origin", {.origin = "http://" + hostPort, .host = hostPort}, 101},
      {"origin of another host", {.origin = "http://" + hostPort}, 403},
      {"null origin", {.origin = "null"}, 403},
      {"rebound name", {.origin = "http://evil.example", .host = "evil.example"}, 403},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto client = live.Connect(row.options);
    EXPECT_EQ(client->status(), row.status) << client->error();
    EXPECT_EQ(client->connected(), row.status == 101);
    if (row.status == 403) {
      EXPECT_EQ(client->refusalBody(), "403 - Forbidden");
    } else {
      EXPECT_EQ(client->ReceiveType(), "state");
      client->Close();
    }
  }
  EXPECT_EQ(log_.Count(kWarn, "Rejected WebSocket upgrade: missing or invalid token"), 2);
  EXPECT_EQ(log_.Count(kWarn, "Rejected request with unexpected Host header 'evil.example'"), 1);
}

// Stop first closes the sessions through the handler and waits for them, then closes the acceptor
// and waits for the connection threads. By its return both clients see the close, both
// session-closed lines are logged, the thread count is zero and the port no longer answers.
TEST_F(LiveServerTest, StopClosesOpenSessionsAndReturns) {
  LiveServer live;
  auto first = live.Connect();
  auto second = live.Connect();
  for (auto* client : {first.get(), second.get()}) {
    ASSERT_TRUE(client->connected());
    EXPECT_EQ(client->ReceiveType(), "state");
    EXPECT_EQ(client->ReceiveType(), "types");
  }
  const uint16_t port = live.port();
  live.Stop();  // joins the accept thread, so Run has returned
  EXPECT_TRUE(first->WaitForClose());
  EXPECT_TRUE(second->WaitForClose());
  // Every session thread has finished, last line included, by the time Stop returns.
  EXPECT_TRUE(log_.Has(kInfo, "WebSocket session closed (1 sessions remaining)")) << log_.Dump();
  EXPECT_TRUE(log_.Has(kInfo, "WebSocket session closed (0 sessions remaining)"));
  EXPECT_FALSE(log_.Has(kWarn, "Timed out waiting for WebSocket sessions to close"));
  // No session is left open, so a zero wait must already report true.
  EXPECT_EQ(live.handler()->WaitForAllSessionsClosed(0s), true);
  EXPECT_EQ(live.server().activeConnections(), 0);
  EXPECT_EQ(HttpGet(port, "/").status, 0u);
}

// The program quits as soon as the last browser has gone and then tears down the shared state:
// the thread of that session must be done with it once Stop has returned.
TEST_F(LiveServerTest, StopWaitsForTheThreadOfASessionClosedByItsBrowser) {
  LiveServer live;
  auto client = live.Connect();
  ASSERT_TRUE(client->connected());
  EXPECT_EQ(client->ReceiveType(), "state");
  // The client closes before Stop, so the session thread may still be logging and letting go of
  // the server; Stop's wait on the connection count must cover that, so no timeout warning may
  // appear.
  client->Close();
  live.Stop();
  EXPECT_EQ(live.server().activeConnections(), 0);
  EXPECT_TRUE(log_.Has(kInfo, "WebSocket session closed (0 sessions remaining)")) << log_.Dump();
  EXPECT_EQ(log_.CountContaining(kWarn, "Timed out waiting for"), 0);
}

// Browsers keep spare connections open without a request; they must not hold up the program's
// exit (the request limit, 10 s, is longer than Stop's wait).
TEST_F(LiveServerTest, StopEndsConnectionsThatSentNoRequest) {
  LiveServer live;
  RawConnection silent(live.port());
  RawConnection halfSent(live.port());
  // The request lacks its final blank line, so this read stays pending just like the silent one.
  ASSERT_TRUE(halfSent.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  // Both connection threads are counted before Stop shuts down the sockets being read.
  // HandleConnection returns without logging once stopping_ is set, so cutting the reads short
  // logs no error.
  ASSERT_TRUE(live.WaitForConnections(2));
  live.Stop();
  EXPECT_EQ(live.server().activeConnections(), 0);
  EXPECT_EQ(log_.CountContaining(kWarn, "Timed out waiting for"), 0) << log_.Dump();
  EXPECT_EQ(log_.CountContaining(kError, "Connection handling failed"), 0) << log_.Dump();
  EXPECT_TRUE(silent.WaitForClose(1s));
  EXPECT_TRUE(halfSent.WaitForClose(1s));
}

// Ten sessions take every slot. The eleventh socket is accepted and closed at once without being
// read, so its request gets no answer and the client sees only the close. Closing one session
// frees its slot once its thread has ended, and a normal request then succeeds.
TEST_F(LiveServerTest, EleventhConnectionIsClosedUnansweredUntilASlotFrees) {
  LiveServer live;
  std::vector<std::unique_ptr<WsTestClient>> sessions;
  for (int i = 0; i < RemoteWebServer::kConnectionLimit; ++i) {
    sessions.push_back(live.Connect());
    ASSERT_TRUE(sessions.back()->connected()) << i;
  }
  ASSERT_TRUE(live.WaitForConnections(10));

  RawConnection eleventh(live.port());
  ASSERT_TRUE(eleventh.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  bool closed = false;
  EXPECT_EQ(eleventh.ReadUntilClosed(5s, &closed), "");
  EXPECT_TRUE(closed);
  EXPECT_TRUE(log_.WaitFor(kWarn, "Connection limit (10) reached, rejecting new connection"));

  sessions.front()->Close();
  ASSERT_TRUE(live.WaitForConnections(9));
  EXPECT_EQ(HttpGet(live.port(), "/").status, 200u);
}

// With a 300 ms request limit, the ten silent connections and the one half-sent request each time
// out in the request read, are logged at info as routine, and free their slots, so a new request
// gets through afterwards.
TEST_F(LiveServerTest, SilentConnectionsAreClosedAndFreeTheirSlots) {
  LiveServer live(RemoteWebServerSettings{.requestTimeout = 300ms});
  std::vector<std::unique_ptr<RawConnection>> idlers;
  for (int i = 0; i < RemoteWebServer::kConnectionLimit; ++i) {
    idlers.push_back(std::make_unique<RawConnection>(live.port()));
  }
  ASSERT_TRUE(live.WaitForConnections(10));
  // A half-sent request counts as silence too.
  ASSERT_TRUE(idlers.front()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));

  for (auto& idler : idlers) EXPECT_TRUE(idler->WaitForClose(5s));
  EXPECT_TRUE(live.WaitForIdle(5s));
  EXPECT_EQ(HttpGet(live.port(), "/").status, 200u);
  EXPECT_GE(log_.Count(kInfo, "Closed a connection that sent no request within 300 ms"), 10)
      << log_.Dump();
}

// sessionIdleTimeout limits the wait for each complete message. The silent client times out after
// 400 ms and its read error ends the session. The pinging one sends every 100 ms for about 1.2 s,
// three limits in all, and stays open.
TEST_F(LiveServerTest, SilentSessionIsClosedLikeABrokenOneWhilePingsKeepOneOpen) {
  LiveServer live(RemoteWebServerSettings{.sessionIdleTimeout = 400ms});
  auto silent = live.Connect();
  auto pinging = live.Connect();
  for (auto* client : {silent.get(), pinging.get()}) {
    ASSERT_TRUE(client->connected());
    EXPECT_EQ(client->ReceiveType(), "state");
    EXPECT_EQ(client->ReceiveType(), "types");
  }
  // Three idle limits long, with a ping every quarter of one.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(pinging->SendSealed(R"({"type":"ping"})")) << i;
    ASSERT_EQ(pinging->ReceiveType(), "pong") << i;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(silent->WaitForClose(5s));
  // A timed-out session read is logged as an error, unlike a timed-out request read, and the
  // session-closed line shows the pinging session still counted.
  EXPECT_TRUE(log_.WaitFor(kError, "WebSocket read failed: Connection timed out"));
  EXPECT_TRUE(log_.WaitFor(kInfo, "WebSocket session closed (1 sessions remaining)"));
  ASSERT_TRUE(pinging->SendSealed(R"({"type":"ping"})"));
  EXPECT_EQ(pinging->ReceiveType(), "pong");
}

}  // namespace
}  // namespace orvconfig
