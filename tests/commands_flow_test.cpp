// The browser's commands end to end: sealed messages from real WebSocket clients through the real
// server and handler, against the process-wide state and preferences.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/orv_config.h"
#include "model/orv_config_state.h"
#include "model/preferences.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/ws_test_client.h"

namespace orvconfig {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace json = boost::json;
using testing::LiveServer;
using testing::LogCapture;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using testing::WsTestClient;

// The per-user directory of this test process, removed at exit. It must be in place before
// anything creates the preferences singleton, so that no test touches the real user's files.
const fs::path& ProcessConfigHome() {
  // A function-local static is built on the first call and reused by every later call, so all
  // tests in the process share one home directory.
  static const TempDir home;
  return home.path();
}

// "demo-dual.xml" as the program writes it.
constexpr const char* kDemoDualFile =
    "<network>\n  <port>9099</port>\n</network>\n<no_startup_texts/>\n"
    "<screen>\n  <index>0</index>\n  <left>80</left>\n  <top>80</top>\n  <width>520</width>\n"
    "  <height>520</height>\n  <border>10</border>\n  <borderless/>\n</screen>\n"
    "<screen>\n  <index>2</index>\n  <left>650</left>\n  <top>80</top>\n  <width>520</width>\n"
    "  <height>520</height>\n  <border>10</border>\n  <borderless/>\n</screen>\n";

// Each test gets a reset shared state, a listener that records every ConfigSaved event, and a live
// server started last. SetUp's order matters: the environment variable comes first, then the
// preferences check, the state reset, the listener, and the server.
class CommandsFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 1 overwrites any inherited value. It must come before the first
    // Preferences::GetInstance(), so that a singleton created by this call places its config
    // directory under the temporary home.
    setenv("XDG_CONFIG_HOME", ProcessConfigHome().c_str(), 1);
    Preferences& preferences = Preferences::GetInstance();
    // If another test created the singleton earlier under a different home, its directory does not
    // match, and the test is skipped rather than run against the real user's files.
    if (preferences.GetConfigDir() != ProcessConfigHome() / "orvconfig") {
      GTEST_SKIP() << "the preferences were created before this test could point them at "
                      "a temporary directory";
    }
    // Dropping the limit to 0 and then restoring it to 10 is relied on to give each test an empty
    // recent-files list. TemplateSaveAsAndFailedFileActions expects exactly one entry after its
    // single save.
    preferences.setMaxRecentFiles(0);
    preferences.setMaxRecentFiles(10);
    // The state is reset before the server starts, so the first "state" every page receives
    // describes a fresh document.
    ResetState();
    // The listener may be called on server threads while the test thread reads SavedCounts(), so
    // savedMutex_ guards the vector.
    connectionListener_ = ORVConfigState::GetInstance().RegisterWebSocketConnectionListener(
        [this](ORVConfigState::WebSocketConnectionEvent event, uint64_t count) {
          // Only ConfigSaved counts are kept. The tests compare them per save, for example {1}
          // after one save and {1, 1} after two.
          if (event == ORVConfigState::WebSocketConnectionEvent::ConfigSaved) {
            std::lock_guard lock(savedMutex_);
            savedCounts_.push_back(count);
          }
        });
    // The server is created last, so it serves the reset state and its saves already reach the
    // listener.
    live_ = std::make_unique<LiveServer>();
  }

  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the server first, then the listener, then the
    // state.
    live_.reset();
    ORVConfigState::GetInstance().UnregisterWebSocketConnectionListener(connectionListener_);
    ResetState();
  }

  // The shared state as a fresh program has it.
  static void ResetState() {
    // Every field a test can change is put back under the state's exclusive lock.
    ORVConfigState& state = ORVConfigState::GetInstance();
    {
      std::unique_lock lock(state.mutex());
      // A default ORVConfig has no displays. A selectedIndex of -1 means nothing is selected,
      // which the tests read back after {"select","id":-1}.
      state.config() = ORVConfig();
      state.setConfigPath("");
      state.setDirty(false);
      state.setSelectedIndex(-1);
      state.setOperationMode(ORVConfigState::OperationMode::Interactive);
    }
    // The quit flag is cleared after the lock is released. The quit tests leave it set, and the
    // next test expects it false again.
    state.requestQuit(false);
  }

  // A connected page that has taken its "state" and "types".
  std::unique_ptr<WsTestClient> Page() {
    // Each new connection first receives "state" and then "types". EXPECT is used rather than
    // ASSERT, so the page is still returned when these checks fail.
    auto page = live_->Connect();
    EXPECT_TRUE(page->connected()) << page->error();
    EXPECT_EQ(page->ReceiveType(), "state");
    EXPECT_EQ(page->ReceiveType(), "types");
    return page;
  }

  // Sends a ping and expects the pong as the very next message: nothing else was sent before it.
  static void ExpectNothingPending(WsTestClient& page) {
    // Messages on one session arrive in order, and commands are handled in turn. A pong that
    // arrives next therefore also means the earlier commands produced no message for this page.
    ASSERT_TRUE(page.SendSealed(R"({"type":"ping"})"));
    EXPECT_EQ(page.ReceiveType(), "pong");
  }

  // When no message arrives, it records a failure and returns an empty object. A caller's
  // following at() then throws, which ends that test as failed instead of reading garbage.
  static json::object ExpectMessage(WsTestClient& page, const std::string& type) {
    const std::optional<json::object> message = page.Receive();
    if (!message) {
      ADD_FAILURE() << "no message, expected " << type;
      return {};
    }
    // On a type mismatch, the whole message is printed to show what came instead.
    EXPECT_EQ(message->at("type").as_string(), type) << json::serialize(*message);
    return *message;
  }

  // Returns a copy, taken under the lock, so the caller can compare it without holding
  // savedMutex_.
  std::vector<uint64_t> SavedCounts() {
    std::lock_guard lock(savedMutex_);
    return savedCounts_;
  }

  // A fresh directory for each test, used for the files that are saved, loaded or listed.
  TempDir dir_;
  std::unique_ptr<LiveServer> live_;

 private:
  // The id from RegisterWebSocketConnectionListener, which TearDown needs to unregister the
  // callback.
  uint64_t connectionListener_ = 0;
  std::mutex savedMutex_;
  std::vector<uint64_t> savedCounts_;
};

TEST_F(CommandsFlowTest, EveryPageSeesEachEditAndOnlyTheRequesterGetsTypes) {
  auto a = Page();
  auto b = Page();

  // Both pages see the broadcast "state", but only the requester a is sent "types".
  ASSERT_TRUE(a->SendSealed(R"({"type":"add","displayType":1})"));
  for (WsTestClient* page : {a.get(), b.get()}) {
    const json::object state = ExpectMessage(*page, "state");
    EXPECT_EQ(state.at("displays").as_array().size(), 1u);
    EXPECT_EQ(state.at("selectedIndex").as_int64(), 0);
    EXPECT_TRUE(state.at("dirty").as_bool());
  }
  const json::object types = ExpectMessage(*a, "types");
  // Entry 1 of the types list becomes disabled once a display of type 1 exists. After the remove
  // below it is enabled again.
  EXPECT_TRUE(types.at("types").as_array()[1].at("disabled").as_bool());
  ExpectNothingPending(*b);

  // A negative left of -50 is accepted as given.
  ASSERT_TRUE(b->SendSealed(R"({"type":"geometry","id":0,"left":-50,"top":5,"width":300,)"
                            R"("height":200})"));
  for (WsTestClient* page : {a.get(), b.get()}) {
    const json::object display =
        ExpectMessage(*page, "state").at("displays").as_array()[0].as_object();
    EXPECT_EQ(display.at("left").as_int64(), -50);
    EXPECT_EQ(display.at("height").as_int64(), 200);
  }

  ASSERT_TRUE(a->SendSealed(R"({"type":"key","key":"ArrowRight","shift":true})"));
  // Shift+ArrowRight widens the selected display from 300 to 310. Here page b's copy is checked
  // first, then a's is drained.
  EXPECT_EQ(ExpectMessage(*b, "state").at("displays").as_array()[0].at("width").as_int64(), 310);
  ExpectMessage(*a, "state");

  // An id of -1 clears the selection, so the later ArrowUp has no target.
  ASSERT_TRUE(b->SendSealed(R"({"type":"select","id":-1})"));
  EXPECT_EQ(ExpectMessage(*a, "state").at("selectedIndex").as_int64(), -1);
  ExpectMessage(*b, "state");

  // Refused requests are not answered and broadcast nothing.
  for (const char* refused : {R"({"type":"select","id":1})", R"({"type":"add","displayType":1})",
                              R"({"type":"remove","id":"x"})", R"({"type":"key","key":"ArrowUp"})",
                              R"({"type":"geometry","id":0,"left":1})"}) {
    SCOPED_TRACE(refused);
    ASSERT_TRUE(a->SendSealed(refused));
    ExpectNothingPending(*a);
    ExpectNothingPending(*b);
  }

  // Removing the last display re-enables type 1 in the requester's "types". Page b gets only the
  // state.
  ASSERT_TRUE(a->SendSealed(R"({"type":"remove","id":0})"));
  EXPECT_TRUE(ExpectMessage(*a, "state").at("displays").as_array().empty());
  EXPECT_FALSE(ExpectMessage(*a, "types").at("types").as_array()[1].at("disabled").as_bool());
  ExpectMessage(*b, "state");
  ExpectNothingPending(*b);
}

TEST_F(CommandsFlowTest, TemplateSaveAsAndFailedFileActions) {
  auto page = Page();
  const std::string path = (dir_ / "cockpit.xml").string();

  // The template gives two displays with no path, and marks them dirty, because nothing has been
  // saved yet.
  ASSERT_TRUE(page->SendSealed(
      R"({"type":"action","action":"newFromTemplate","template":"demo-dual.xml"})"));
  json::object state = ExpectMessage(*page, "state");
  EXPECT_EQ(state.at("displays").as_array().size(), 2u);
  EXPECT_EQ(state.at("configPath").as_string(), "");
  EXPECT_TRUE(state.at("dirty").as_bool());
  ExpectMessage(*page, "types");

  json::object saveAs{{"type", "action"}, {"action", "saveAs"}, {"path", path}};
  // Save-as stores the path, clears dirty, and writes exactly kDemoDualFile.
  ASSERT_TRUE(page->SendSealed(json::serialize(saveAs)));
  state = ExpectMessage(*page, "state");
  EXPECT_EQ(state.at("configPath").as_string(), path);
  EXPECT_FALSE(state.at("dirty").as_bool());
  EXPECT_EQ(ReadFileBytes(path), kDemoDualFile);
  // The pong also tells that the command has finished: ConfigSaved follows the state broadcast.
  ExpectNothingPending(*page);
  EXPECT_EQ(SavedCounts(), std::vector<uint64_t>{1});

  // The saved file is offered among the recent files.
  ASSERT_TRUE(page->SendSealed(R"({"type":"hello"})"));
  ExpectMessage(*page, "state");
  const json::array recent = ExpectMessage(*page, "types").at("recentFiles").as_array();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].at("path").as_string(), path);
  EXPECT_TRUE(recent[0].at("exists").as_bool());

  // Failures change nothing and answer nothing.
  const std::string missing = (dir_ / "missing.xml").string();
  const std::string unwritable = (dir_ / "no-such-dir" / "x.xml").string();
  // Nothing is selected after the template, so this first "+" is dropped without a broadcast.
  // After selecting 0, the second "+" raises the border from 10 to 11.
  ASSERT_TRUE(page->SendSealed(R"({"type":"key","key":"+"})"));  // nothing selected: no change
  ASSERT_TRUE(page->SendSealed(R"({"type":"select","id":0})"));
  ExpectMessage(*page, "state");
  ASSERT_TRUE(page->SendSealed(R"({"type":"key","key":"+"})"));
  EXPECT_TRUE(ExpectMessage(*page, "state").at("dirty").as_bool());
  // The four requests fail for these reasons: a missing file, a directory that does not exist, an
  // unknown template, and a quit-save into that same missing directory.
  for (const json::object& request :
       {json::object{{"type", "action"}, {"action", "load"}, {"path", missing}},
        json::object{{"type", "action"}, {"action", "saveAs"}, {"path", unwritable}},
        json::object{{"type", "action"}, {"action", "newFromTemplate"}, {"template", "x.xml"}},
        json::object{{"type", "action"}, {"action", "quitSaveAs"}, {"path", unwritable}}}) {
    SCOPED_TRACE(json::serialize(request));
    ASSERT_TRUE(page->SendSealed(json::serialize(request)));
    ExpectNothingPending(*page);
  }
  // The failed quitSaveAs neither quits nor counts as a save.
  EXPECT_FALSE(ORVConfigState::GetInstance().quitRequested());
  EXPECT_EQ(SavedCounts(), std::vector<uint64_t>{1});
  ASSERT_TRUE(page->SendSealed(R"({"type":"hello"})"));
  state = ExpectMessage(*page, "state");
  EXPECT_EQ(state.at("configPath").as_string(), path);
  EXPECT_TRUE(state.at("dirty").as_bool());
  // The failures left the earlier edit in place: the path from save-as, dirty still set, and
  // border 11.
  EXPECT_EQ(state.at("displays").as_array()[0].at("border").as_int64(), 11);
  ExpectMessage(*page, "types");

  // A plain save writes the change to the same file.
  ASSERT_TRUE(page->SendSealed(R"({"type":"action","action":"save"})"));
  EXPECT_FALSE(ExpectMessage(*page, "state").at("dirty").as_bool());
  EXPECT_NE(ReadFileBytes(path).find("<border>11</border>"), std::string::npos);
  ExpectNothingPending(*page);
  EXPECT_EQ(SavedCounts(), (std::vector<uint64_t>{1, 1}));
}

TEST_F(CommandsFlowTest, LoadRuntimeOptionsAndFileListing) {
  auto a = Page();
  auto b = Page();
  const std::string path = (dir_ / "left.xml").string();
  // The file holds only a screen with index 3. Loading fills in the rest, and the test expects the
  // name "Right ND".
  WriteFileBytes(path, "<screen><index>3</index></screen>\n");

  ASSERT_TRUE(a->SendSealed(
      json::serialize(json::object{{"type", "action"}, {"action", "load"}, {"path", path}})));
  json::object state = ExpectMessage(*b, "state");
  EXPECT_EQ(state.at("configPath").as_string(), path);
  EXPECT_EQ(state.at("displays").as_array()[0].at("name").as_string(), "Right ND");
  ExpectMessage(*a, "state");
  // The loading page also gets "types"; the other page gets only "state".
  ExpectMessage(*a, "types");
  ExpectNothingPending(*b);

  ASSERT_TRUE(a->SendSealed(
      R"({"type":"action","action":"setRuntimeOption","option":"port","value":"9100"})"));
  EXPECT_EQ(ExpectMessage(*b, "state").at("port").as_int64(), 9100);
  ExpectMessage(*a, "state");
  // The same value again, and refused values, change nothing.
  for (const char* value : {"9100", "-1", "70000", R"("abc")"}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(a->SendSealed(
        std::string(R"({"type":"action","action":"setRuntimeOption","option":"port","value":)") +
        value + "}"));
    ExpectNothingPending(*b);
  }
  ASSERT_TRUE(a->SendSealed(
      R"({"type":"action","action":"setRuntimeOption","option":"allowPositionTuning",)"
      R"("value":true})"));
  EXPECT_TRUE(ExpectMessage(*b, "state").at("allowPositionTuning").as_bool());
  ExpectMessage(*a, "state");

  // Only the requesting page gets "fileList". The directory holds just left.xml, and cwd echoes
  // the requested path.
  ASSERT_TRUE(b->SendSealed(
      json::serialize(json::object{{"type", "fsList"}, {"path", dir_.path().string()}})));
  const json::object listing = ExpectMessage(*b, "fileList");
  EXPECT_EQ(listing.at("cwd").as_string(), dir_.path().string());
  ASSERT_EQ(listing.at("entries").as_array().size(), 1u);
  EXPECT_EQ(listing.at("entries").as_array()[0].at("name").as_string(), "left.xml");
  ExpectNothingPending(*a);
}

TEST_F(CommandsFlowTest, UnknownActionIsLoggedAsAnUnknownCommand) {
  // The capture starts before the page connects, so every line the handler logs during the test is
  // recorded.
  LogCapture log;
  auto page = Page();
  ASSERT_TRUE(page->SendSealed(R"({"type":"action","action":"frobnicate","path":"/x"})"));
  // An "action" without an "action" field is logged the same way as an unknown one. Both are
  // quoted with their raw JSON, and neither is answered.
  ASSERT_TRUE(page->SendSealed(R"({"type":"action"})"));
  ExpectNothingPending(*page);
  EXPECT_TRUE(log.Has(spdlog::level::warn,
                      R"(Received unknown command: {"type":"action","action":"frobnicate",)"
                      R"("path":"/x"})"))
      << log.Dump();
  EXPECT_TRUE(log.Has(spdlog::level::warn, R"(Received unknown command: {"type":"action"})"))
      << log.Dump();
}

TEST_F(CommandsFlowTest, QuitNowInInteractiveModeTellsEveryPageAndEndsTheProgram) {
  auto a = Page();
  auto b = Page();
  // In interactive mode every page is told to quit, with showReconnect false.
  ASSERT_TRUE(b->SendSealed(R"({"type":"action","action":"quitNow"})"));
  for (WsTestClient* page : {a.get(), b.get()}) {
    EXPECT_FALSE(ExpectMessage(*page, "quit").at("showReconnect").as_bool());
  }
  // The quit is requested after the message has gone out; the pong comes after both.
  ExpectNothingPending(*b);
  EXPECT_TRUE(ORVConfigState::GetInstance().quitRequested());
}

TEST_F(CommandsFlowTest, QuitNowInControllerModeClosesEverySessionAndKeepsRunning) {
  {
    // The mode is set before the pages connect, under the state's lock, as the handler reads it.
    std::unique_lock lock(ORVConfigState::GetInstance().mutex());
    ORVConfigState::GetInstance().setOperationMode(ORVConfigState::OperationMode::Controller);
  }
  auto a = Page();
  auto b = Page();
  ASSERT_TRUE(a->SendSealed(R"({"type":"action","action":"quitNow"})"));
  for (WsTestClient* page : {a.get(), b.get()}) {
    EXPECT_TRUE(ExpectMessage(*page, "quit").at("showReconnect").as_bool());
    // In controller mode each session is closed after its "quit" message, which carries
    // showReconnect true, and the process keeps serving.
    EXPECT_TRUE(page->WaitForClose());
  }
  EXPECT_FALSE(ORVConfigState::GetInstance().quitRequested());
  // The server still takes new pages.
  auto again = Page();
  ExpectNothingPending(*again);
}

TEST_F(CommandsFlowTest, QuitSaveWritesTheFileBeforeQuitting) {
  auto page = Page();
  const std::string path = (dir_ / "quit.xml").string();
  ASSERT_TRUE(page->SendSealed(
      R"({"type":"action","action":"newFromTemplate","template":"demo-dual.xml"})"));
  ExpectMessage(*page, "state");
  ExpectMessage(*page, "types");

  // Without a path the save fails, and the program stays.
  ASSERT_TRUE(page->SendSealed(R"({"type":"action","action":"quitSave"})"));
  ExpectNothingPending(*page);
  EXPECT_FALSE(ORVConfigState::GetInstance().quitRequested());

  ASSERT_TRUE(page->SendSealed(
      json::serialize(json::object{{"type", "action"}, {"action", "quitSaveAs"}, {"path", path}})));
  // The state broadcast, with dirty cleared, comes before the "quit" message, and the file is
  // written by then.
  EXPECT_FALSE(ExpectMessage(*page, "state").at("dirty").as_bool());
  EXPECT_FALSE(ExpectMessage(*page, "quit").at("showReconnect").as_bool());
  EXPECT_EQ(ReadFileBytes(path), kDemoDualFile);
  ExpectNothingPending(*page);
  EXPECT_TRUE(ORVConfigState::GetInstance().quitRequested());
}

}  // namespace
}  // namespace orvconfig
