/*
 * Exercises the WebSocket API handler against a live server with real client sessions, checking
 * both what each session receives and what the handler logs. HandlerTest cases open clients
 * through LiveServer, send sealed or raw frames, and use a ping/pong round trip as a barrier
 * before inspecting the captured log. Other cases call the handler directly with a session whose
 * socket was never connected, to observe write failures, session registration, the per-session
 * write mutex and waiting for shutdown. The process-wide ORVConfigState and WebSocketSecurity
 * instances are shared by every case, so a case that edits the document clears it again at the
 * end.
 */
#include "server/websocket_api_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/json/serialize.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/orv_config_state.h"
#include "model/screentype.h"
#include "model/windowspec.h"
#include "server/json_fields.h"
#include "server/websocket_security.h"
#include "support/log_capture.h"
#include "support/ws_test_client.h"

namespace orvconfig {
namespace {

using namespace std::chrono_literals;
using orvconfig::testing::LiveServer;
using orvconfig::testing::LogCapture;
using orvconfig::testing::WsTestClient;

// Short aliases for the levels that the log assertions filter on.
constexpr auto kWarn = spdlog::level::warn;
constexpr auto kError = spdlog::level::err;

using Event = ORVConfigState::WebSocketConnectionEvent;

// Records the connection notifications the handler raises.
class ConnectionEvents {
 public:
  ConnectionEvents() {
    // The callback captures this, so it must be unregistered before the object dies; the
    // destructor does that with the returned handle.
    handle_ = ORVConfigState::GetInstance().RegisterWebSocketConnectionListener(
        [this](Event event, uint64_t sessions) {
          // The listener may be called from server threads while the test thread reads events(),
          // so both sides take the same mutex.
          std::lock_guard lock(mutex_);
          events_.emplace_back(event, sessions);
        });
  }
  ~ConnectionEvents() {
    ORVConfigState::GetInstance().UnregisterWebSocketConnectionListener(handle_);
  }
  // Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
  std::vector<std::pair<Event, uint64_t>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  // Handle returned by registration; it is only valid for the one unregister call in the
  // destructor.
  uint64_t handle_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::pair<Event, uint64_t>> events_;
};

// A live server with a real handler; `Open` returns a session that has already taken its two
// startup messages.
class HandlerTest : public ::testing::Test {
 protected:
  std::unique_ptr<WsTestClient> Open() {
    auto client = live_.Connect();
    // The checks use EXPECT rather than ASSERT because ASSERT cannot return a value from a
    // non-void helper; a failed connect still records the failure along with the client's error
    // text.
    EXPECT_TRUE(client->connected()) << client->error();
    EXPECT_EQ(client->ReceiveType(), "state");
    EXPECT_EQ(client->ReceiveType(), "types");
    return client;
  }

  // The session answers a ping, so it has handled everything sent before.
  static void ExpectAlive(WsTestClient& client) {
    ASSERT_TRUE(client.SendSealed(R"({"type":"ping"})"));
    EXPECT_EQ(client.ReceiveType(), "pong");
  }

  // Declared before live_, so it is constructed first and destroyed last, and therefore captures
  // the server's log lines from start-up through shutdown.
  LogCapture log_;
  LiveServer live_;
};

TEST_F(HandlerTest, NewSessionGetsStateThenTypesAndIsReported) {
  // Must be created before the first Open so that the Opened notifications are recorded.
  ConnectionEvents events;
  auto first = Open();
  auto second = Open();
  second->Close();
  // Each close is logged after its notification, so the record is complete once the line shows.
  ASSERT_TRUE(log_.WaitFor(spdlog::level::info, "WebSocket session closed (1 sessions remaining)"));
  first->Close();
  ASSERT_TRUE(log_.WaitFor(spdlog::level::info, "WebSocket session closed (0 sessions remaining)"));
  // Each notification carries the session count after the change: two opens give 1 and 2, then two
  // closes give 1 and 0.
  const std::vector<std::pair<Event, uint64_t>> expected = {
      {Event::Opened, 1}, {Event::Opened, 2}, {Event::Closed, 1}, {Event::Closed, 0}};
  EXPECT_EQ(events.events(), expected);
}

TEST_F(HandlerTest, HelloAndPingAreAnswered) {
  auto client = Open();
  // A hello from an already open session repeats the full start-up pair, in the same order as on
  // connect.
  ASSERT_TRUE(client->SendSealed(R"({"type":"hello"})"));
  EXPECT_EQ(client->ReceiveType(), "state");
  EXPECT_EQ(client->ReceiveType(), "types");
  ASSERT_TRUE(client->SendSealed(R"({"type":"ping","extra":1})"));
  const auto pong = client->Receive();
  ASSERT_TRUE(pong.has_value());
  // The extra field is neither echoed nor rejected: the reply is exactly the bare pong object.
  EXPECT_EQ(boost::json::serialize(*pong), R"({"type":"pong"})");
}

TEST_F(HandlerTest, UnknownCommandsAreLoggedAndNotAnswered) {
  auto client = Open();
  // The command type is matched exactly and must be a string: a capitalised name, a number, an
  // unknown name and a missing type field all count as unknown.
  const char* messages[] = {R"({"type":"Ping"})", R"({"type":7})",
                            R"({"type":"frobnicate","a":[1]})", R"({"kind":"ping"})"};
  for (const char* message : messages) {
    SCOPED_TRACE(message);
    ASSERT_TRUE(client->SendSealed(message));
    ExpectAlive(*client);  // the next message is the pong: nothing answered the unknown one
    // The warning quotes the whole decrypted message text, so each row expects exactly one line
    // ending in its own message.
    EXPECT_EQ(log_.Count(kWarn, std::string("Received unknown command: ") + message), 1)
        << log_.Dump();
  }
}

TEST_F(HandlerTest, BadFramesAreDroppedWithTheirWarning) {
  // A second instance keyed from a different seed stands in for a page from another run, whose
  // envelopes must fail authentication here.
  WebSocketSecurity otherRun;
  otherRun.SetKeyFromSeed(std::string(32, 'a'));
  const std::string sealedNumber = WebSocketSecurity::GetInstance().Encrypt("42");
  const std::string sealedGarbage = WebSocketSecurity::GetInstance().Encrypt("{not json");
  const std::string sealedArray = WebSocketSecurity::GetInstance().Encrypt(R"(["ping"])");
  const std::string sealedEmpty = WebSocketSecurity::GetInstance().Encrypt("");
  struct Row {
    std::string frame;
    std::string warning;  // empty: dropped without a log entry
  };
  // Rows cover three layers: whether the frame parses as JSON, whether it is an encrypted carrier
  // (the type is compared case-sensitively, so ENCRYPTED counts as unsealed), and whether the
  // envelope opens and its contents parse as a JSON object. Parsed frames that are not objects, at
  // either layer, are dropped without any log entry.
  const std::vector<Row> rows = {
      {R"({"type":"select","id":0})", "Ignoring non-obfuscated WebSocket message"},
      {R"({"type":"ping"})", "Ignoring non-obfuscated WebSocket message"},
      {R"({"type":"ENCRYPTED","envelope":")" + sealedNumber + "\"}",
       "Ignoring non-obfuscated WebSocket message"},
      {"not json at all", "Failed to parse incoming message"},
      {"", "Failed to parse incoming message"},
      {"[1,2]", ""},
      {"42", ""},
      {R"("encrypted")", ""},
      {R"({"type":"encrypted"})", "Failed to decrypt incoming WebSocket message"},
      {R"({"type":"encrypted","envelope":12})", "Failed to decrypt incoming WebSocket message"},
      {R"({"type":"encrypted","envelope":"zz"})", "Failed to decrypt incoming WebSocket message"},
      {R"({"type":"encrypted","envelope":")" + otherRun.Encrypt(R"({"type":"ping"})") + "\"}",
       "Failed to decrypt incoming WebSocket message"},
      {R"({"type":"encrypted","envelope":")" + sealedEmpty + "\"}",
       "Failed to decrypt incoming WebSocket message"},
      {R"({"type":"encrypted","envelope":")" + sealedGarbage + "\"}",
       "Failed to parse decrypted message"},
      {R"({"type":"encrypted","envelope":")" + sealedNumber + "\"}", ""},
      {R"({"type":"encrypted","envelope":")" + sealedArray + "\"}", ""},
  };
  auto client = Open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frame);
    // Cleared per row so that the count below covers only this frame and the ping that follows it.
    log_.Clear();
    // SendText sends the frame as given, without sealing, which is how unsealed and malformed
    // frames reach the handler.
    ASSERT_TRUE(client->SendText(row.frame));
    ExpectAlive(*client);
    const auto lines = log_.Lines();
    int warnings = 0;
    // Everything at warn or above is counted, so an unexpected error line would also make a row
    // fail.
    for (const auto& line : lines) warnings += line.level >= kWarn ? 1 : 0;
    if (row.warning.empty()) {
      EXPECT_EQ(warnings, 0) << log_.Dump();
    } else {
      EXPECT_EQ(warnings, 1) << log_.Dump();
      EXPECT_TRUE(log_.Has(kWarn, row.warning)) << log_.Dump();
    }
  }
}

TEST_F(HandlerTest, BinaryMessagesAreTreatedLikeText) {
  auto client = Open();
  // A hand-built carrier, so the sealed ping travels in a binary frame instead of through
  // SendSealed.
  boost::json::object carrier{
      {"type", "encrypted"},
      {"envelope", WebSocketSecurity::GetInstance().Encrypt(R"({"type":"ping"})")}};
  ASSERT_TRUE(client->SendBinary(boost::json::serialize(carrier)));
  EXPECT_EQ(client->ReceiveType(), "pong");
}

TEST_F(HandlerTest, StateChangeIsBroadcastOnceToEverySession) {
  auto first = Open();
  auto second = Open();
  // One change notification must produce one "state" message for each open session.
  ORVConfigState::GetInstance().NotifyStateChange(ORVConfigState::StateChangeOrigin::RemoteEdit);
  for (auto* client : {first.get(), second.get()}) {
    EXPECT_EQ(client->ReceiveType(), "state");
    ExpectAlive(*client);  // and no second copy came before the pong
  }
}

// A registered session whose connection is gone: every write to it fails.
struct DeadSession {
  // The stream owns a TCP socket that is never connected, so each write through it fails at once.
  DeadSession() : context(std::make_shared<boost::asio::io_context>()) {
    // The deleter captures the io_context, so it stays alive until the last owner of the stream,
    // which may be the handler, lets go of it, even though this struct destroys stream before
    // context.
    stream = std::shared_ptr<WebSocketStream>(
        new WebSocketStream(boost::asio::ip::tcp::socket(*context)),
        [keep = context](WebSocketStream* s) { delete s; });
  }
  std::shared_ptr<boost::asio::io_context> context;
  std::shared_ptr<WebSocketStream> stream;
};

TEST_F(HandlerTest, BroadcastReachesLiveSessionsWhenOneIsBroken) {
  auto live = Open();
  DeadSession dead;
  WebSocketApiHandler& handler = *live_.handler();
  // Registers the dead stream as if it had connected; the handler immediately tries to send it the
  // start-up pair.
  handler.OnSessionOpened(dead.stream);
  // Its "state" and "types" could not be written.
  EXPECT_EQ(log_.CountContaining(kError, "WebSocket write failed: "), 2) << log_.Dump();

  // A null exclusion sends to every registered session: the live one gets the note and the dead
  // one adds one broadcast failure to the log.
  handler.BroadcastJson(R"({"type":"note"})", nullptr);
  EXPECT_EQ(live->ReceiveType(), "note");
  EXPECT_EQ(log_.CountContaining(kError, "WebSocket broadcast failed: "), 1) << log_.Dump();

  // Excluding the dead session leaves no failure.
  log_.Clear();
  // Passing the dead stream as the excluded session skips it, so only the live session is written
  // to.
  handler.BroadcastJson(R"({"type":"note"})", dead.stream.get());
  EXPECT_EQ(live->ReceiveType(), "note");
  EXPECT_EQ(log_.CountContaining(kError, "WebSocket broadcast failed: "), 0);

  // A registered session has a write mutex, and repeated lookups return the same object.
  EXPECT_NE(handler.GetSessionWriteMutex(dead.stream.get()), nullptr);
  EXPECT_EQ(handler.GetSessionWriteMutex(dead.stream.get()),
            handler.GetSessionWriteMutex(dead.stream.get()));
  handler.OnSessionClosed(dead.stream);
  // Closing unregisters the session, after which the lookup returns null.
  EXPECT_EQ(handler.GetSessionWriteMutex(dead.stream.get()), nullptr);
  ExpectAlive(*live);
}

TEST_F(HandlerTest, BroadcastAfterAPeerVanishedReachesTheOthers) {
  auto vanished = Open();
  auto first = Open();
  auto second = Open();
  // Abort drops the connection without a close handshake, so the server finds out only through
  // failing I/O.
  vanished->Abort();
  for (int i = 0; i < 3; ++i) {
    ORVConfigState::GetInstance().NotifyStateChange(ORVConfigState::StateChangeOrigin::RemoteEdit);
    EXPECT_EQ(first->ReceiveType(), "state") << i;
    EXPECT_EQ(second->ReceiveType(), "state") << i;
  }
  // The vanished session must finally be unregistered, leaving the other two.
  EXPECT_TRUE(log_.WaitFor(spdlog::level::info, "WebSocket session closed (2 sessions remaining)"));
  ExpectAlive(*first);
  ExpectAlive(*second);
}

TEST(WebSocketApiHandlerWaitTest, WaitReturnsAtOnceWhenEmptyAndTimesOutWhileASessionStays) {
  LogCapture log;
  // Keys the process-wide instance before the handler writes to any session.
  WebSocketSecurity::Initialize("wait-test-token-0000000000000000");
  WebSocketApiHandler handler(0);
  // With no sessions registered, both waits succeed straight away, whatever the timeout.
  EXPECT_TRUE(handler.WaitForAllSessionsClosed(0s));
  EXPECT_TRUE(handler.WaitForAllSessionsClosed(10s));  // returns at once, nothing to wait for

  DeadSession dead;
  handler.OnSessionOpened(dead.stream);
  // A registered session that never closes makes the wait time out and return false.
  EXPECT_FALSE(handler.WaitForAllSessionsClosed(1s));
  // CloseAllSessions shuts a socket down only when it is open; the closed one stays registered.
  handler.CloseAllSessions();
  EXPECT_FALSE(handler.WaitForAllSessionsClosed(0s));

  // Unregisters from another thread after a delay, so the 10 s wait below must be woken by the
  // close rather than return immediately.
  std::thread closer([&] {
    std::this_thread::sleep_for(50ms);
    handler.OnSessionClosed(dead.stream);
  });
  EXPECT_TRUE(handler.WaitForAllSessionsClosed(10s));
  closer.join();
  // The final close logs a remaining count of zero.
  EXPECT_TRUE(log.Has(spdlog::level::info, "WebSocket session closed (0 sessions remaining)"));
}

TEST_F(HandlerTest, SessionsSendingWhileStateIsBroadcastReceiveEverything) {
  constexpr int kSessions = 4;
  constexpr int kPings = 40;
  constexpr int kChanges = 40;
  std::vector<std::unique_ptr<WsTestClient>> clients;
  for (int i = 0; i < kSessions; ++i) clients.push_back(Open());

  // Every thread spins on this flag, so the pings and the broadcasts overlap instead of running
  // one after another.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  // Each slot is written only by its own client thread and read only after join, so plain ints are
  // enough.
  std::vector<int> pongs(kSessions, 0);
  std::vector<int> states(kSessions, 0);
  for (int i = 0; i < kSessions; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      WsTestClient& client = *clients[i];
      for (int n = 0; n < kPings; ++n) {
        // All 40 pings go out before any reply is read; a failed send ends the thread, and its
        // counts then show up short.
        if (!client.SendSealed(R"({"type":"ping"})")) return;
      }
      // Pongs and state broadcasts arrive interleaved in any order; the loop runs until both
      // totals are reached.
      while (pongs[i] < kPings || states[i] < kChanges) {
        const std::string type = client.ReceiveType();
        if (type == "pong") {
          ++pongs[i];
        } else if (type == "state") {
          ++states[i];
        } else {
          // A timeout returns an empty type, so a lost message ends the loop and the shortfall
          // appears in the checks below.
          return;  // timed out or something unexpected
        }
      }
    });
  }
  threads.emplace_back([&] {
    while (!go) std::this_thread::yield();
    for (int n = 0; n < kChanges; ++n) {
      // 40 notifications give each session exactly 40 "state" messages, none merged or lost
      // despite the concurrent pong writes.
      ORVConfigState::GetInstance().NotifyStateChange(
          ORVConfigState::StateChangeOrigin::RemoteEdit);
    }
  });
  go = true;
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kSessions; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pongs[i], kPings);
    EXPECT_EQ(states[i], kChanges);
  }
  // Any logged error mentioning WebSocket, such as a failed write, fails the test.
  EXPECT_EQ(log_.CountContaining(kError, "WebSocket"), 0) << log_.Dump();
}

// Sessions open while another thread keeps moving a window. Whatever order a session's start-up
// messages and the broadcasts take, nothing comes between its "state" and "types", and the last
// "state" each session receives shows the document as it was left.
TEST_F(HandlerTest, EverySessionEndsOnTheLatestDocument) {
  ORVConfigState& state = ORVConfigState::GetInstance();
  {
    // The document is shared by all tests, so it is set up under its own mutex, with a single
    // window at x 0.
    std::unique_lock lock(state.mutex());
    state.config().windowSpecs() = {
        WindowSpec(ScreenType::ForIndex(0), 0, 0, 400, 400, 0, std::nullopt, false)};
  }
  constexpr int kMoves = 300;
  // Moves the window through x 1..300, notifying after each move; the final document has x 300.
  std::thread editor([&] {
    for (int left = 1; left <= kMoves; ++left) {
      {
        std::unique_lock lock(state.mutex());
        // Only the edit is made under the lock; the notification is sent after it has been
        // released.
        state.config().windowSpecs()[0].setX(left);
      }
      state.NotifyStateChange(ORVConfigState::StateChangeOrigin::RemoteEdit);
    }
  });
  std::vector<std::unique_ptr<WsTestClient>> clients;
  for (int i = 0; i < 5; ++i) {
    // Connect is used rather than Open, because the start-up pair may be interleaved with
    // broadcasts and is checked below instead.
    clients.push_back(live_.Connect());
    ASSERT_TRUE(clients.back()->connected());
  }
  editor.join();

  for (std::size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<boost::json::object> messages;
    // Drains each session until 500 ms pass with no message, by which time the editor has finished
    // and every broadcast has landed.
    while (std::optional<boost::json::object> message = clients[i]->Receive(500ms)) {
      messages.push_back(std::move(*message));
    }
    ASSERT_GE(messages.size(), 2u);
    // Whatever broadcasts arrived around the connection, the first two messages are the start-up
    // pair, in order.
    EXPECT_EQ(messages[0].at("type").as_string(), "state");
    EXPECT_EQ(messages[1].at("type").as_string(), "types");
    const boost::json::object* last = nullptr;
    for (const boost::json::object& message : messages) {
      if (message.at("type").as_string() == "state") last = &message;
    }
    // The window's x is reported as the left of the first display, so the last state must show
    // 300.
    EXPECT_EQ(last->at("displays").as_array().at(0).at("left").as_int64(), kMoves);
  }
  {
    // Empties the shared document so later tests start from no windows.
    std::unique_lock lock(state.mutex());
    state.config().windowSpecs().clear();
  }
}

}  // namespace
}  // namespace orvconfig
