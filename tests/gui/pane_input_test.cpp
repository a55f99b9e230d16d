// Feeds SDL events through panes' HandleEvent and checks the shared document, the selection,
// the dirty flag and the LocalPane notifications.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "gui/gui_support.h"
#include "model/orv_config_state.h"
#include "panes/orv_window.h"

namespace orvconfig {
namespace {

using Origin = ORVConfigState::StateChangeOrigin;

// Fills both the union's type and button.type, and derives the pressed state from the event type,
// so HandleEvent sees a consistent SDL event.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event event{};
  event.type = type;
  event.button.type = type;
  event.button.button = button;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = x;
  event.button.y = y;
  return event;
}

// Only absolute coordinates are set; xrel, yrel and the button state stay zero.
SDL_Event Motion(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  return event;
}

// The repeat parameter marks auto-repeated keys, which the Tab and arrow tests treat differently.
SDL_Event Key(SDL_Keycode key, Uint16 mod = KMOD_NONE, bool repeat = false,
              Uint32 type = SDL_KEYDOWN) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.sym = key;
  event.key.keysym.mod = mod;
  return event;
}

SDL_Event Text(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.type = SDL_TEXTINPUT;
  // Copying at most size - 1 bytes into a zeroed event always leaves the text terminated.
  std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
  return event;
}

// A document of three windows with a pane for each; every notification is recorded together
// with whether the document lock was free at that moment.
class PaneInputTest : public testing::Test {
 protected:
  // The three windows have borders 0, 2 and 0. Windows 0 and 1 have screen types 0 and 1, and
  // window 2 has none. All panes are created on the first monitor, so at least one monitor must
  // exist.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gui::StartVideo(&error)) << error;
    ORVConfigState& state = ORVConfigState::GetInstance();
    const MonitorInfo* monitor = &state.monitors().at(0);
    const std::vector<WindowSpec> specs = {
        WindowSpec(ScreenType::ForIndex(0), 100, 100, 200, 100, 0, std::nullopt, false),
        WindowSpec(ScreenType::ForIndex(1), 400, 100, 100, 35, 2, std::nullopt, false),
        WindowSpec(nullptr, 100, 300, 300, 300, 0, std::nullopt, false),
    };
    {
      std::unique_lock lock(state.mutex());
      state.config().windowSpecs() = specs;
      state.setSelectedIndex(-1);
      state.setDirty(false);
    }
    for (std::size_t i = 0; i < specs.size(); ++i) {
      // Pane i is created for document entry i, so the indexes of panes_ and windowSpecs() match.
      ASSERT_TRUE(panes_.emplace_back().CreateDisplay(monitor, specs[i], i));
    }
    // try_lock succeeds only if nobody holds the state's mutex. A failure means the notification
    // came while the document was locked, and TearDown checks that this never happens.
    listener_ = state.RegisterStateChangeListener([this, &state](Origin origin) {
      origins_.push_back(origin);
      if (state.mutex().try_lock()) {
        state.mutex().unlock();
      } else {
        notified_under_lock_ = true;
      }
    });
  }

  void TearDown() override {
    ORVConfigState& state = ORVConfigState::GetInstance();
    // The listener is removed before the panes are destroyed, so the teardown records nothing.
    state.UnregisterStateChangeListener(listener_);
    for (ORV_Window& pane : panes_) pane.Destroy();
    std::unique_lock lock(state.mutex());
    state.config().windowSpecs().clear();
    state.setSelectedIndex(-1);
    state.setDirty(false);
    EXPECT_FALSE(notified_under_lock_);
  }

  // Returns a copy taken under a shared lock, so callers can read it after the lock is gone.
  static WindowSpec Doc(std::size_t i) {
    ORVConfigState& state = ORVConfigState::GetInstance();
    std::shared_lock lock(state.mutex());
    return state.config().windowSpecs().at(i);
  }
  static int Selected() {
    ORVConfigState& state = ORVConfigState::GetInstance();
    std::shared_lock lock(state.mutex());
    return state.selectedIndex();
  }
  static bool Dirty() {
    ORVConfigState& state = ORVConfigState::GetInstance();
    std::shared_lock lock(state.mutex());
    return state.dirty();
  }
  static void Select(int index) {
    ORVConfigState& state = ORVConfigState::GetInstance();
    std::unique_lock lock(state.mutex());
    state.setSelectedIndex(index);
  }

  // Expects both the document entry and the pane's copy at this geometry.
  void ExpectGeometry(std::size_t i, int x, int y, int w, int h) {
    SCOPED_TRACE(testing::Message() << "window " << i);
    const WindowSpec doc = Doc(i);
    EXPECT_EQ(doc.x(), x);
    EXPECT_EQ(doc.y(), y);
    EXPECT_EQ(doc.width(), w);
    EXPECT_EQ(doc.height(), h);
    int px = 0, py = 0, pw = 0, ph = 0;
    ASSERT_TRUE(panes_[i].GetBounds(px, py, pw, ph));
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, y);
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, h);
  }

  std::vector<ORV_Window> panes_;
  std::vector<Origin> origins_;
  bool notified_under_lock_ = false;
  uint64_t listener_ = 0;
};

// (200, 150) lies inside window 0, which spans (100, 100) to (300, 200), and away from its edges,
// so the press selects window 0 and starts a move.
TEST_F(PaneInputTest, DragMovesTheWindow) {
  ORV_Window& pane = panes_[0];
  pane.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 200, 150));
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(pane.dragMode(), DragMode::Move);
  EXPECT_FALSE(Dirty());  // selecting alone does not change the document
  ASSERT_EQ(origins_.size(), 1u);

  // The move is relative to the press. A delta of (+30, -20) moves the window to (130, 80); later,
  // (-500, 900) gives (100-700, 100+750) = (-600, 850).
  pane.HandleEvent(Motion(230, 130));
  ExpectGeometry(0, 130, 80, 200, 100);
  EXPECT_TRUE(Dirty());
  // The mouse leaves the pane; the drag goes on, and the release out there ends it.
  pane.HandleEvent(Motion(-500, 900));
  ExpectGeometry(0, -600, 850, 200, 100);
  pane.HandleEvent(MouseButton(SDL_MOUSEBUTTONUP, -500, 900));
  EXPECT_FALSE(pane.IsDragging());
  pane.HandleEvent(Motion(0, 0));
  ExpectGeometry(0, -600, 850, 200, 100);
  // Down, two drag motions, up: one notification per change, all of them LocalPane.
  EXPECT_EQ(origins_, std::vector<Origin>(3, Origin::LocalPane));
  ExpectGeometry(1, 400, 100, 100, 35);
}

TEST_F(PaneInputTest, LeftEdgeDragStopsAtThirtyPixels) {
  ORV_Window& pane = panes_[1];  // 100 x 35 at (400, 100): bands 5 pixels wide
  // x = 402 lies in the 5-pixel left band. The drag keeps the right edge at 500: moving by +90
  // would leave a width of 10, so the width clamps to 30 at x = 470, and vertical motion is
  // ignored.
  pane.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 402, 117));
  ASSERT_EQ(pane.dragMode(), DragMode::ResizeLeft);
  pane.HandleEvent(Motion(492, 117));
  ExpectGeometry(1, 470, 100, 30, 35);
  pane.HandleEvent(Motion(600, 140));
  ExpectGeometry(1, 470, 100, 30, 35);
  // An unchanged position is still written (and announced).
  const std::size_t before = origins_.size();
  pane.HandleEvent(Motion(600, 140));
  EXPECT_EQ(origins_.size(), before + 1);
  // A delta of -50 from the press gives x = 350 and width 150.
  pane.HandleEvent(Motion(352, 117));
  ExpectGeometry(1, 350, 100, 150, 35);
}

TEST_F(PaneInputTest, OtherButtonsNeitherSelectNorDrag) {
  for (Uint8 button : {Uint8{SDL_BUTTON_RIGHT}, Uint8{SDL_BUTTON_MIDDLE}}) {
    SCOPED_TRACE(static_cast<int>(button));
    // The right and middle buttons neither select nor start a drag, so the following motion only
    // hovers.
    panes_[2].HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 250, 450, button));
    panes_[2].HandleEvent(Motion(300, 500));
  }
  EXPECT_EQ(Selected(), -1);
  EXPECT_FALSE(panes_[2].IsDragging());
  EXPECT_TRUE(origins_.empty());
  ExpectGeometry(2, 100, 300, 300, 300);
}

TEST_F(PaneInputTest, InactiveOrEmptyPanesIgnoreEvents) {
  // A pane that was never created, and one that has been destroyed, both drop mouse and key
  // events.
  ORV_Window idle;
  idle.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 200, 150));
  panes_[0].Destroy();
  panes_[0].HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 200, 150));
  panes_[0].HandleEvent(Key(SDLK_TAB));
  EXPECT_EQ(Selected(), -1);
  EXPECT_TRUE(origins_.empty());
}

TEST_F(PaneInputTest, CursorFollowsTheZone) {
  ORV_Window& pane = panes_[2];  // 300 x 300 at (100, 300): bands 15 pixels
  struct Row {
    int x, y;
  };
  auto cursorAt = [&pane](Row r) {
    pane.HandleEvent(Motion(r.x, r.y));
    return SDL_GetCursor();
  };
  // The cursor is compared by pointer. Left and right share a cursor, as do top-left and
  // bottom-right, while top-right and the inner zone each differ.
  SDL_Cursor* move = cursorAt({250, 450});
  SDL_Cursor* left = cursorAt({105, 450});
  SDL_Cursor* right = cursorAt({395, 450});
  SDL_Cursor* top = cursorAt({250, 305});
  SDL_Cursor* topLeft = cursorAt({105, 305});
  SDL_Cursor* bottomRight = cursorAt({395, 595});
  SDL_Cursor* topRight = cursorAt({395, 305});
  EXPECT_NE(move, nullptr);
  EXPECT_EQ(left, right);
  EXPECT_EQ(topLeft, bottomRight);
  for (SDL_Cursor* other : {left, top, topLeft, topRight}) EXPECT_NE(move, other);
  EXPECT_NE(left, top);
  EXPECT_NE(topLeft, topRight);
  // While dragging, the cursor of the drag stays wherever the mouse goes.
  pane.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 105, 450));
  EXPECT_EQ(cursorAt({250, 450}), left);
  EXPECT_EQ(origins_.size(), 2u);
}

TEST_F(PaneInputTest, TabCyclesTheSelection) {
  struct Row {
    const char* name;
    int selected;
    Uint16 mod;
    bool repeat;
    int expected;
  };
  // Tab moves to the next index and Shift+Tab to the previous one, both wrapping among 3 windows.
  // Auto-repeated Tab is ignored, and selecting never marks the document dirty.
  const Row rows[] = {
      {"Tab from the last", 2, KMOD_NONE, false, 0},
      {"Tab from the first", 0, KMOD_NONE, false, 1},
      {"Shift+Tab from the first", 0, KMOD_LSHIFT, false, 2},
      {"right Shift+Tab", 1, KMOD_RSHIFT, false, 0},
      {"auto-repeated Tab", 1, KMOD_NONE, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Select(row.selected);
    origins_.clear();
    panes_[static_cast<std::size_t>(row.selected)].HandleEvent(Key(SDLK_TAB, row.mod, row.repeat));
    EXPECT_EQ(Selected(), row.expected);
    EXPECT_EQ(origins_.size(), row.repeat ? 0u : 1u);
  }
  EXPECT_FALSE(Dirty());
  // Key-up is ignored.
  Select(0);
  panes_[0].HandleEvent(Key(SDLK_TAB, KMOD_NONE, false, SDL_KEYUP));
  EXPECT_EQ(Selected(), 0);
}

TEST_F(PaneInputTest, ArrowKeysNudgeTheSelectedWindow) {
  struct Row {
    const char* name;
    SDL_Keycode key;
    Uint16 mod;
    bool repeat;
    int x, y, w, h;
  };
  // Window 1 starts at (400, 100), 100 x 35; each row applies to the previous row's result.
  const Row rows[] = {
      {"Right", SDLK_RIGHT, KMOD_NONE, false, 410, 100, 100, 35},
      {"Ctrl+Right", SDLK_RIGHT, KMOD_LCTRL, false, 411, 100, 100, 35},
      {"Left, auto-repeat", SDLK_LEFT, KMOD_NONE, true, 401, 100, 100, 35},
      {"Down", SDLK_DOWN, KMOD_NONE, false, 401, 110, 100, 35},
      {"Up with right Ctrl", SDLK_UP, KMOD_RCTRL, false, 401, 109, 100, 35},
      {"Shift+Right", SDLK_RIGHT, KMOD_LSHIFT, false, 401, 109, 110, 35},
      {"Shift+Left", SDLK_LEFT, KMOD_RSHIFT, false, 401, 109, 100, 35},
      {"Shift+Ctrl+Down", SDLK_DOWN, KMOD_LSHIFT | KMOD_LCTRL, false, 401, 109, 100, 36},
      {"Shift+Up stops at 30", SDLK_UP, KMOD_LSHIFT, false, 401, 109, 100, 30},
      {"other key", SDLK_a, KMOD_NONE, false, 401, 109, 100, 30},
  };
  Select(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    panes_[1].HandleEvent(Key(row.key, row.mod, row.repeat));
    ExpectGeometry(1, row.x, row.y, row.w, row.h);
  }
  EXPECT_TRUE(Dirty());
  // Ten rows minus the ignored key "a" give 9 notifications. The clamped Shift+Up still counts.
  EXPECT_EQ(origins_.size(), 9u);

  // A pane that is not the selected one ignores them.
  panes_[0].HandleEvent(Key(SDLK_RIGHT));
  ExpectGeometry(0, 100, 100, 200, 100);
}

TEST_F(PaneInputTest, PlusAndMinusChangeTheBorder) {
  Select(1);
  // "+" raises border 2 to 3 in both the document and the pane's spec. The text "x+" is not
  // exactly "+", so it is ignored and sends no notification.
  panes_[1].HandleEvent(Text("+"));
  EXPECT_EQ(Doc(1).border(), 3);
  EXPECT_EQ(panes_[1].spec()->border(), 3);
  panes_[1].HandleEvent(Text("x+"));
  EXPECT_EQ(Doc(1).border(), 3);
  EXPECT_EQ(origins_.size(), 1u);

  // At border 0, "-" changes nothing but still marks the document and announces it.
  Select(0);
  {
    ORVConfigState& state = ORVConfigState::GetInstance();
    std::unique_lock lock(state.mutex());
    state.setDirty(false);
  }
  origins_.clear();
  panes_[0].HandleEvent(Text("-"));
  EXPECT_EQ(Doc(0).border(), 0);
  EXPECT_TRUE(Dirty());
  EXPECT_EQ(origins_, std::vector<Origin>{Origin::LocalPane});
  // Text reaches only the selected pane's window.
  panes_[1].HandleEvent(Text("+"));
  EXPECT_EQ(Doc(1).border(), 3);
}

TEST_F(PaneInputTest, ShrunkenDocumentLeavesOnlyThePaneCopyChanged) {
  {
    ORVConfigState& state = ORVConfigState::GetInstance();
    std::unique_lock lock(state.mutex());
    // The document now has 2 entries while pane 2 is still selected. The nudge moves only the
    // pane's copy from 100 to 110, and entries 0 and 1 are left alone.
    state.config().windowSpecs().pop_back();
    state.setSelectedIndex(2);
  }
  panes_[2].HandleEvent(Key(SDLK_RIGHT));
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(panes_[2].GetBounds(x, y, w, h));
  EXPECT_EQ(x, 110);
  ExpectGeometry(0, 100, 100, 200, 100);
  ExpectGeometry(1, 400, 100, 100, 35);
}

}  // namespace
}  // namespace orvconfig
