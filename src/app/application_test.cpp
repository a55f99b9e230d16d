/*
 * These tests call the shell functions directly on a fixture-provided AppState and document,
 * without RunMainLoop. MainLoopTest sets pendingStateChange by hand and calls AppIterate or
 * AppEvent to check pane rebuilds, in-place updates, key routing and mouse offsets.
 * ConnectionNoticeTest registers the connection listener, notifies from another thread, then
 * drains SDL's queue through AppEvent as the loop would. ControllerShellTest builds a second
 * AppState with a fake launcher and clock that shares the fixture's document, and feeds notices
 * straight into HandleConnectionNotice.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/app_test_fixture.h"
#include "app/pane_set.h"
#include "model/orv_config.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/ws_test_client.h"

namespace orvconfig::app {
namespace {

namespace fs = std::filesystem;
using ConnectionEvent = ORVConfigState::WebSocketConnectionEvent;
using testing::Rect;

class MainLoopTest : public testing::ShellTest {
 protected:
  // Stores the origin in the same int32 encoding the state listener uses, where 0 means nothing is
  // pending.
  void Pending(Origin origin) { app_.pendingStateChange.store(static_cast<int32_t>(origin)); }
};

TEST_F(MainLoopTest, StructureRebuildsRemoteEditUpdatesInPlaceLocalPaneDoesNothing) {
  ResetDocument({{100, 100, 200, 200}, {600, 100, 200, 200}});
  Pending(Origin::Structure);
  // Cleared so the check below shows that the Structure change itself asked for a redraw.
  app_.needsRedraw.store(false);
  ASSERT_EQ(AppIterate(&app_), AppResult::Continue);
  ASSERT_EQ(app_.panes.size(), 2u);
  EXPECT_EQ(app_.pendingStateChange.load(), 0);
  // Without a background window nothing is drawn, and the redraw stays pending.
  EXPECT_TRUE(app_.needsRedraw.load());
  EXPECT_EQ(app_.framesDrawn, 0u);

  // A drag under way on pane 0 survives an in-place update, not a rebuild.
  RouteMouseEvent(&app_, Button(SDL_MOUSEBUTTONDOWN, 200, 200), 200, 200);
  ASSERT_TRUE(app_.panes[0].IsDragging());
  // Only window 1 changes, so the in-place update has to reach pane 1 without disturbing pane 0's
  // drag.
  SetDocumentWindow(1, {610, 120, 150, 160});
  Pending(Origin::RemoteEdit);
  ASSERT_EQ(AppIterate(&app_), AppResult::Continue);
  EXPECT_TRUE(app_.panes[0].IsDragging());
  EXPECT_EQ(PaneRect(app_.panes[1]), (Rect{610, 120, 150, 160}));

  // LocalPane and "nothing pending" leave the panes alone.
  SetDocumentWindow(1, {0, 0, 50, 50});
  // The document now differs from pane 1, so an unchanged pane rect below proves that neither pass
  // applied it.
  for (Origin origin : {Origin::LocalPane, static_cast<Origin>(0)}) {
    Pending(origin);
    ASSERT_EQ(AppIterate(&app_), AppResult::Continue);
    EXPECT_TRUE(app_.panes[0].IsDragging());
    EXPECT_EQ(PaneRect(app_.panes[1]), (Rect{610, 120, 150, 160}));
  }

  // A RemoteEdit after the window count changed rebuilds (ending the drag).
  {
    // The document is written under the state's exclusive lock, as the command-line setters also
    // do.
    std::unique_lock lock(state_->mutex());
    state_->config().addWindowSpec(Spec({10, 10, 40, 40}));
  }
  Pending(Origin::RemoteEdit);
  ASSERT_EQ(AppIterate(&app_), AppResult::Continue);
  ASSERT_EQ(app_.panes.size(), 3u);
  EXPECT_FALSE(app_.panes[0].IsDragging());
  // The rebuild picks up the {0,0,50,50} for window 1 that the LocalPane and empty passes left
  // unapplied.
  EXPECT_EQ(PaneRect(app_.panes[1]), (Rect{0, 0, 50, 50}));
}

TEST_F(MainLoopTest, AFailedRebuildEndsTheLoopWithFailure) {
  ResetDocument({{100, 100, 200, 200}});
  // -1 cast to uint64_t gives the largest value, an index no monitor has, so the Structure rebuild
  // fails.
  app_.primaryMonitorIndex = static_cast<uint64_t>(-1);
  Pending(Origin::Structure);
  EXPECT_EQ(AppIterate(&app_), AppResult::Failure);
}

TEST_F(MainLoopTest, QuitIsSeenAtTheEndOfTheNextIteration) {
  // AppEvent only logs and requests the quit; Success comes from the following AppIterate, not
  // from the event.
  EXPECT_EQ(AppIterate(&app_), AppResult::Continue);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(AppEvent(&app_, &quit), AppResult::Continue);
  EXPECT_TRUE(log_.Has(Level::info, "Quit requested - shutting down"));
  EXPECT_EQ(AppIterate(&app_), AppResult::Success);
}

TEST_F(MainLoopTest, KeysGoOnlyToTheSelectedPaneWhenTheIndexIsValid) {
  ResetDocument({{100, 100, 200, 200}, {600, 100, 200, 200}});
  ASSERT_EQ(RebuildPanes(&app_), AppResult::Continue);
  const SDL_Event right = Key(SDLK_RIGHT);
  // With two panes, -1, 2 (one past the end) and 7 are all invalid selections. The key still marks
  // a redraw but moves no window.
  for (int selected : {-1, 2, 7}) {
    SCOPED_TRACE(selected);
    Select(selected);
    app_.needsRedraw.store(false);
    AppEvent(&app_, &right);
    EXPECT_TRUE(app_.needsRedraw.load());
    EXPECT_EQ(DocumentWindow(0), (Rect{100, 100, 200, 200}));
    EXPECT_EQ(DocumentWindow(1), (Rect{600, 100, 200, 200}));
  }
  Select(1);
  AppEvent(&app_, &right);
  EXPECT_EQ(DocumentWindow(0), (Rect{100, 100, 200, 200}));
  // SDLK_RIGHT moves the selected pane 10 pixels right, so x goes from 600 to 610.
  EXPECT_EQ(DocumentWindow(1), (Rect{610, 100, 200, 200}));
}

TEST_F(MainLoopTest, MouseEventsAreShiftedByTheBackgroundOrigin) {
  ResetDocument({{-200, 100, 100, 100}});
  ASSERT_EQ(RebuildPanes(&app_), AppResult::Continue);
  // A background window starting left of the primary monitor: window pixel 150 is desktop -150.
  app_.background.x = -300;
  app_.background.y = 50;
  // Window (150,100) plus origin (-300,50) is desktop (-150,150), inside the pane spanning x
  // -200..-100 and y 100..200.
  const SDL_Event press = Button(SDL_MOUSEBUTTONDOWN, 150, 100);
  AppEvent(&app_, &press);
  EXPECT_EQ(Selected(), 0);
  EXPECT_TRUE(app_.panes[0].IsDragging());
  // Puts the background window back to its default so the made-up origin does not outlive this
  // test.
  app_.background = BackgroundWindow{};
}

TEST_F(MainLoopTest, StateListenerKeepsTheLastOriginAndIgnoresLocalPane) {
  RegisterStateListener(&app_);
  // LocalPane is dropped, and later origins overwrite earlier ones, so Structure followed by
  // RemoteEdit leaves RemoteEdit.
  state_->NotifyStateChange(Origin::LocalPane);
  EXPECT_EQ(app_.pendingStateChange.load(), 0);
  state_->NotifyStateChange(Origin::Structure);
  state_->NotifyStateChange(Origin::RemoteEdit);
  state_->NotifyStateChange(Origin::LocalPane);
  EXPECT_EQ(app_.pendingStateChange.load(), static_cast<int32_t>(Origin::RemoteEdit));

  // After the gate is closed, nothing reaches the record.
  UnregisterListeners(&app_);
  // Cleared first, so any write that got past the closed gate would show up as nonzero.
  app_.pendingStateChange.store(0);
  state_->NotifyStateChange(Origin::Structure);
  EXPECT_EQ(app_.pendingStateChange.load(), 0);
}

// A drag on a pane, fed through the shell's event handling, reaches every browser: the pane
// writes the document and notifies, the server's handler broadcasts the new "state".
TEST_F(MainLoopTest, ADragOnAPaneSendsTheNewStateToEverySession) {
  ResetDocument({{100, 100, 200, 200}, {600, 100, 200, 200}});
  ASSERT_EQ(RebuildPanes(&app_), AppResult::Continue);
  orvconfig::testing::LiveServer live;
  std::vector<std::unique_ptr<orvconfig::testing::WsTestClient>> sessions;
  for (int i = 0; i < 2; ++i) {
    sessions.push_back(live.Connect());
    ASSERT_TRUE(sessions.back()->connected()) << sessions.back()->error();
    // Each new session first gets "state" and then "types". Both are consumed here so the loop
    // below sees only what the drag caused.
    ASSERT_EQ(sessions.back()->ReceiveType(), "state");
    ASSERT_EQ(sessions.back()->ReceiveType(), "types");
  }

  for (const SDL_Event& event : {Button(SDL_MOUSEBUTTONDOWN, 200, 200), Motion(260, 230),
                                 Button(SDL_MOUSEBUTTONUP, 260, 230)}) {
    AppEvent(&app_, &event);
  }
  // The drag from (200,200) to (260,230) moves window 0 by (+60,+30), from (100,100) to (160,130).
  ASSERT_EQ(DocumentWindow(0), (Rect{160, 130, 200, 200}));

  // Every message after the drag's last one shows the final geometry; the last arrives within
  // the client's time limit.
  for (auto& session : sessions) {
    boost::json::object last;
    while (true) {
      // Each wait lasts at most one second. An empty result ends the loop, so last holds the final
      // message received.
      std::optional<boost::json::object> message = session->Receive(std::chrono::seconds(1));
      if (!message) break;
      EXPECT_EQ(message->at("type").as_string(), "state");
      last = std::move(*message);
    }
    ASSERT_FALSE(last.empty());
    const boost::json::object& window = last.at("displays").as_array().at(0).as_object();
    EXPECT_EQ(window.at("left").as_int64(), 160);
    EXPECT_EQ(window.at("top").as_int64(), 130);
    // The drag's press selected pane 0, and the broadcast carries that selection.
    EXPECT_EQ(last.at("selectedIndex").as_int64(), 0);
  }
}

// Connection notices travel through SDL's queue from any thread.
class ConnectionNoticeTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    RegisterConnectionListener(&app_);
  }

  // Handles every queued event as the loop would.
  void DrainEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) AppEvent(&app_, &event);
  }

  void NotifyFromAnotherThread(ConnectionEvent event, uint64_t sessions) {
    // The lambda captures by reference; join() returns before event and sessions go out of scope.
    std::thread([&] { state_->NotifyWebSocketConnectionChange(event, sessions); }).join();
  }
};

TEST_F(ConnectionNoticeTest, InteractiveModeQuitsWhenTheLastSessionCloses) {
  NotifyFromAnotherThread(ConnectionEvent::Opened, 1);
  NotifyFromAnotherThread(ConnectionEvent::Opened, 2);
  NotifyFromAnotherThread(ConnectionEvent::ConfigSaved, 2);
  NotifyFromAnotherThread(ConnectionEvent::Closed, 1);
  DrainEvents();
  // The opens and the save log nothing in interactive mode, so the close leaving one session is
  // the only line.
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{
                              "WebSocket connection closed in interactive mode (1 total active)"});
  EXPECT_FALSE(state_->quitRequested());

  // Only the close that leaves 0 sessions requests the quit, and the next iteration then returns
  // Success.
  NotifyFromAnotherThread(ConnectionEvent::Closed, 0);
  DrainEvents();
  EXPECT_TRUE(
      log_.Has(Level::info, "WebSocket connection closed in interactive mode (0 total active)"));
  EXPECT_TRUE(
      log_.Has(Level::info, "All WebSocket connections closed in interactive mode - quitting"));
  EXPECT_TRUE(state_->quitRequested());
  EXPECT_EQ(AppIterate(&app_), AppResult::Success);
}

TEST_F(ConnectionNoticeTest, AUserEventWithoutANoticeIsIgnored) {
  // A user event of the shell's type with no notice attached is dropped without any log line.
  SDL_Event event{};
  event.type = app_.userEventType;
  EXPECT_EQ(AppEvent(&app_, &event), AppResult::Continue);
  EXPECT_TRUE(log_.Lines().empty());
}

// A launcher that starts nothing and reports what it was asked.
class FakeProcess final : public platform::Process {
 public:
  int64_t id() const override { return 4711; }
  platform::ProcessState QueryState() override {
    // Reports running until Terminate or Kill marks the process ended.
    return ended_ ? platform::ProcessState::kExited : platform::ProcessState::kRunning;
  }
  void Terminate() override { ended_ = true; }
  void Kill() override { ended_ = true; }
  void WaitForExit(std::chrono::milliseconds) override {}

 private:
  bool ended_ = false;
};

class FakeLauncher final : public platform::ProcessLauncher {
 public:
  platform::LaunchResult Launch(const std::string&, const std::string&) override {
    ++launches;
    // A failed launch hands back no process object.
    if (!succeed) return {nullptr, 2};
    return {std::make_unique<FakeProcess>(), 0};
  }
  bool succeed = true;
  int launches = 0;
};

class FakeClock final : public platform::Clock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepFor(std::chrono::milliseconds duration) override {
    // Uses real time, but each sleep is capped at 5 ms so controller waits stay short.
    std::this_thread::sleep_for(std::min(duration, std::chrono::milliseconds(5)));
  }
};

// Controller mode with a fake display program in a directory of its own.

class ControllerShellTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A second record with the fake launcher and clock. It shares the fixture's document, monitor
    // index and user event type, and starts hidden like a controller with no session.
    controllerState_ = std::make_unique<AppState>(ORVControllerTimings{}, launcher_, clock_);
    AppState& app = *controllerState_;
    app.configState = state_;
    app.primaryMonitorIndex = app_.primaryMonitorIndex;
    app.userEventType = app_.userEventType;
    app.uiVisible = false;
    // A real file with owner permissions is written so SetExecutablePath gets an existing
    // executable path; the fake launcher never runs it.
    const fs::path executable = orvDir_ / "orv";
    orvconfig::testing::WriteFileBytes(executable, "#!/bin/sh\n");
    fs::permissions(executable, fs::perms::owner_all);
    ASSERT_TRUE(app.controller.SetExecutablePath(executable.string(), *state_));
  }
  void TearDown() override {
    // The panes belong to this second record, so they are destroyed before the record and before
    // the fixture's own tear-down.
    for (ORV_Window& pane : controllerState_->panes) pane.Destroy();
    controllerState_.reset();
    ShellTest::TearDown();
  }

  AppState& app() { return *controllerState_; }

  orvconfig::testing::TempDir orvDir_;
  FakeLauncher launcher_;
  FakeClock clock_;
  std::unique_ptr<AppState> controllerState_;
};

TEST_F(ControllerShellTest, ASaveRestartsTheDisplayProgramAndStartsTheRaisePeriod) {
  HandleConnectionNotice(&app(), {ConnectionEvent::ConfigSaved, 1});
  EXPECT_EQ(launcher_.launches, 1);
  EXPECT_TRUE(app().raiseActive);
  // raiseUntil is about now plus kRaisePeriod (5 s), so the time left falls in (4 s, 5 s].
  const auto left = app().raiseUntil - std::chrono::steady_clock::now();
  EXPECT_GT(left, std::chrono::seconds(4));
  EXPECT_LE(left, std::chrono::seconds(5));
  EXPECT_TRUE(
      log_.Has(Level::info, "Config file saved - restarting ORV process in controller mode"));
  EXPECT_TRUE(
      log_.Has(Level::info, "ORV process restarted successfully - raising window for 5 seconds"));

  // The second launch fails, so raiseActive stays false and an error is logged instead.
  launcher_.succeed = false;
  HandleConnectionNotice(&app(), {ConnectionEvent::ConfigSaved, 1});
  EXPECT_EQ(launcher_.launches, 2);
  EXPECT_FALSE(app().raiseActive);
  EXPECT_TRUE(log_.Has(Level::err,
                       "Failed to restart ORV process after config save - old process may still "
                       "be running"));
}

TEST_F(ControllerShellTest, TheFirstConnectionLoadsTheDisplayProgramsFileEvenWithoutAWindow) {
  ORVConfig document;
  document.addWindowSpec(Spec({321, 0, 100, 100}));
  ASSERT_TRUE(document.saveToXmlFile((orvDir_ / "ORV_config.xml").string()));

  // The display program's file next to the executable is loaded into the document on the first
  // connection, even though creating the background window fails.
  HandleConnectionNotice(&app(), {ConnectionEvent::Opened, 1});
  EXPECT_TRUE(app().uiVisible);
  EXPECT_EQ(DocumentWindow(0), (Rect{321, 0, 100, 100}));
  EXPECT_TRUE(
      log_.Has(Level::info, "WebSocket connection opened in controller mode (1 total active)"));
  EXPECT_TRUE(log_.Has(Level::info, "First connection - initializing background and renderer"));
  // The dummy video driver has no OpenGL.
  EXPECT_TRUE(log_.Has(Level::err, "Failed to create background window"));

  // The UI stays visible while one session remains; only a close leaving 0 hides it.
  HandleConnectionNotice(&app(), {ConnectionEvent::Closed, 1});
  EXPECT_TRUE(app().uiVisible);
  HandleConnectionNotice(&app(), {ConnectionEvent::Closed, 0});
  EXPECT_FALSE(app().uiVisible);
  EXPECT_TRUE(
      log_.Has(Level::info, "All WebSocket connections closed in controller mode - hiding UI"));
}

TEST_F(ControllerShellTest, HiddenUiDestroysThePanesInTheNextIteration) {
  ResetDocument({{100, 100, 200, 200}}, Mode::Controller);
  ASSERT_EQ(RebuildPanes(&app()), AppResult::Continue);
  app().uiVisible = true;
  EXPECT_EQ(AppIterate(&app()), AppResult::Continue);
  EXPECT_EQ(app().panes.size(), 1u);

  app().uiVisible = false;
  EXPECT_EQ(AppIterate(&app()), AppResult::Continue);
  EXPECT_TRUE(app().panes.empty());
  EXPECT_TRUE(log_.Has(Level::info, "Hiding UI - destroying panes until next connection"));
  log_.Clear();
  // With the panes already gone, a further hidden iteration logs nothing, so the hiding message
  // appears once.
  EXPECT_EQ(AppIterate(&app()), AppResult::Continue);
  EXPECT_TRUE(log_.Lines().empty());
}

}  // namespace
}  // namespace orvconfig::app
