/*
 * Sets up each test on SDL's dummy video driver and prepares the shared singleton and the AppState
 * record: monitors are read, the document is emptied, the primary monitor's position is stored and
 * a fresh user event type is registered, as AppInit would do. TearDown undoes this in an order
 * that keeps listeners from reaching the record while its panes go away, and it frees any queued
 * connection notice. The helpers read or replace document windows under the state's mutex (a
 * unique lock to write, a shared lock to read) and build synthetic SDL mouse and keyboard events
 * in window pixels.
 */
#pragma once

// Test-only: a fixture that runs the shell's main-thread code in the test process, on SDL's dummy
// video driver (one display, no OpenGL, so no background window) and the shared state singleton,
// which the panes write to. Included by test files; nothing here goes into the core library.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <vector>

#include "app/app_state.h"
#include "app/application.h"
#include "model/orv_config_state.h"
#include "model/screentype.h"
#include "model/windowspec.h"
#include "support/recorded_log.h"

namespace orvconfig::app::testing {

// A window's geometry in desktop pixels.
struct Rect {
  int x, y, width, height;
  // Defaulted comparison, so EXPECT_EQ on two rects compares all four fields.
  bool operator==(const Rect&) const = default;
};
// Googletest finds this overload by argument-dependent lookup and prints a failing rect as, for
// example, "(10, 20, 400 x 300)".
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

class ShellTest : public ::testing::Test {
 protected:
  using Mode = ORVConfigState::OperationMode;
  using Origin = ORVConfigState::StateChangeOrigin;
  using Level = spdlog::level::level_enum;

  void SetUp() override {
    // The hint has to be set before SDL_InitSubSystem, which picks the video driver when it
    // starts.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    state_ = &ORVConfigState::GetInstance();
    // The singleton may have been made by an earlier test before SDL ran; nothing else runs now.
    if (state_->monitors().empty()) state_->RefreshMonitors();
    ASSERT_FALSE(state_->monitors().empty());
    ResetDocument({});
    state_->requestQuit(false);
    app_.configState = state_;
    const std::vector<MonitorInfo>& monitors = state_->monitors();
    // When no monitor reports itself primary, find_if returns end and the stored index equals
    // monitors.size().
    app_.primaryMonitorIndex =
        static_cast<uint64_t>(std::find_if(monitors.begin(), monitors.end(),
                                           [](const MonitorInfo& m) { return m.isPrimary(); }) -
                              monitors.begin());
    // A fresh type for each test, as in AppInit; the flush then drops any event left over from an
    // earlier test, so none of them reaches AppEvent.
    app_.userEventType = SDL_RegisterEvents(1);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  void TearDown() override {
    // Listeners are unregistered first so that no callback stores into app_ while its panes are
    // destroyed; queued notices are then freed because each one owns a heap ConnectionNotice that
    // only AppEvent would otherwise delete.
    UnregisterListeners(&app_);
    for (ORV_Window& pane : app_.panes) pane.Destroy();
    app_.panes.clear();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, app_.userEventType, app_.userEventType) > 0) {
      delete static_cast<ConnectionNotice*>(event.user.data1);
    }
    state_->requestQuit(false);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  static WindowSpec Spec(const Rect& r, const ScreenType* type = ScreenType::ForIndex(0)) {
    // The last three arguments are always 0, nullopt and false, so tests only vary the type and
    // the geometry.
    return WindowSpec(type, r.x, r.y, r.width, r.height, 0, std::nullopt, false);
  }

  // Replaces the document's windows, clears the selection, interactive mode.
  void ResetDocument(const std::vector<Rect>& rects, Mode mode = Mode::Interactive) {
    std::unique_lock lock(state_->mutex());
    state_->config().windowSpecs().clear();
    for (const Rect& r : rects) state_->config().addWindowSpec(Spec(r));
    state_->setSelectedIndex(-1);
    state_->setOperationMode(mode);
  }

  void SetDocumentWindow(std::size_t index, const Rect& r) {
    std::unique_lock lock(state_->mutex());
    // Precondition: index < windowSpecs().size(); operator[] does no bounds check.
    state_->config().windowSpecs()[index] = Spec(r);
  }

  Rect DocumentWindow(std::size_t index) {
    std::shared_lock lock(state_->mutex());
    // at() throws std::out_of_range for a bad index, which fails the test.
    const WindowSpec& spec = state_->config().windowSpecs().at(index);
    return {spec.x(), spec.y(), spec.width(), spec.height()};
  }

  int Selected() {
    std::shared_lock lock(state_->mutex());
    return state_->selectedIndex();
  }
  void Select(int index) {
    std::unique_lock lock(state_->mutex());
    state_->setSelectedIndex(index);
  }

  static Rect PaneRect(const ORV_Window& pane) {
    Rect r{};
    // On failure the test records an error and the returned rect is whatever GetBounds left in r,
    // starting from all zeros.
    EXPECT_TRUE(pane.GetBounds(r.x, r.y, r.width, r.height));
    return r;
  }

  static SDL_Event Button(Uint32 type, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    // The pressed or released state follows the event type, so Button(SDL_MOUSEBUTTONUP, x, y)
    // yields a released left button.
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
  }
  static SDL_Event Motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    // The left-button mask makes the motion read as a drag.
    event.motion.state = SDL_BUTTON_LMASK;
    event.motion.x = x;
    event.motion.y = y;
    return event;
  }
  static SDL_Event Key(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    // Only the key code is set; scancode and modifiers stay zero.
    event.key.keysym.sym = key;
    return event;
  }

  ORVConfigState* state_ = nullptr;
  AppState app_;
  orvconfig::testing::RecordedLog log_;
};

}  // namespace orvconfig::app::testing
