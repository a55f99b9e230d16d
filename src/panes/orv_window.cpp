/*
 * Turns SDL input into edits of one document window entry. The pane keeps a copy of that
 * WindowSpec and the entry's index, and every edit goes through WriteBack, which changes both
 * under the exclusive document lock, marks the document dirty and notifies listeners once the lock
 * is released. A left-button press selects the pane and records the start position and geometry;
 * each later motion recomputes the geometry from that record, so a drag depends on the press
 * coming first. The six system cursors are created in CreateDisplay, handed over by TakeFrom and
 * freed by ReleaseCursors.
 */
#include "panes/orv_window.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace orvconfig {

namespace {

// Marks a pane with no document entry; it is the same value the header gives specIndex_ by
// default.
constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

using Origin = ORVConfigState::StateChangeOrigin;
using Action = WindowSpec::KeyboardAction;

// Mouse travel since the drag began, truncated toward zero into int range.
int TruncatedDelta(double delta) {
  // Truncating and clamping before the cast keeps the conversion in int range: -3.7 gives -3, and
  // 3e10 gives the int maximum.
  constexpr double kMin = std::numeric_limits<int>::min();
  constexpr double kMax = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::trunc(delta), kMin, kMax));
}

// Whether the document's selected index is this pane's entry; reads under the shared lock.
bool IsSelected(std::size_t index) {
  ORVConfigState& state = ORVConfigState::GetInstance();
  std::shared_lock lock(state.mutex());
  const int selected = state.selectedIndex();
  // A negative selection means none; it is rejected before the unsigned comparison, so it can
  // never convert into a match.
  return index != kNoIndex && selected >= 0 && static_cast<std::size_t>(selected) == index;
}

}  // namespace

ORV_Window::~ORV_Window() { ReleaseCursors(); }

ORV_Window::ORV_Window(ORV_Window&& other) noexcept { TakeFrom(other); }

ORV_Window& ORV_Window::operator=(ORV_Window&& other) noexcept {
  if (this != &other) {
    // The target's own cursors are freed before TakeFrom overwrites the pointers, so none is lost;
    // a self-move changes nothing.
    ReleaseCursors();
    TakeFrom(other);
  }
  return *this;
}

void ORV_Window::TakeFrom(ORV_Window& other) noexcept {
  spec_ = std::move(other.spec_);
  specIndex_ = other.specIndex_;
  active_ = other.active_;
  dragMode_ = other.dragMode_;
  dragStartMouseX_ = other.dragStartMouseX_;
  dragStartMouseY_ = other.dragStartMouseY_;
  dragStartX_ = other.dragStartX_;
  dragStartY_ = other.dragStartY_;
  dragStartWidth_ = other.dragStartWidth_;
  dragStartHeight_ = other.dragStartHeight_;
  cursorDefault_ = std::exchange(other.cursorDefault_, nullptr);
  cursorPointer_ = std::exchange(other.cursorPointer_, nullptr);
  cursorEW_ = std::exchange(other.cursorEW_, nullptr);
  cursorNS_ = std::exchange(other.cursorNS_, nullptr);
  cursorNWSE_ = std::exchange(other.cursorNWSE_, nullptr);
  cursorNESW_ = std::exchange(other.cursorNESW_, nullptr);
  // The source is left Empty, so it neither takes events nor frees the cursors it handed over.
  other.spec_.reset();
  other.specIndex_ = kNoIndex;
  other.active_ = false;
  other.dragMode_ = DragMode::None;
}

bool ORV_Window::CreateDisplay(const MonitorInfo* monitor, const WindowSpec& spec,
                               std::size_t index) {
  // Returning before any assignment leaves a pane that was already set up with its spec, index and
  // cursors.
  if (monitor == nullptr) return false;
  spec_ = spec;
  specIndex_ = index;
  active_ = true;
  // Cursors held from an earlier CreateDisplay are replaced, not leaked.
  ReleaseCursors();
  cursorDefault_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  cursorPointer_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  cursorEW_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE);
  cursorNS_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS);
  cursorNWSE_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE);
  cursorNESW_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENESW);
  const ScreenType* type = spec.screenType();
  spdlog::info("Virtual pane created: {} at ({}, {}) size {}x{}",
               type != nullptr ? type->displayName() : std::string_view("Unnamed"), spec.x(),
               spec.y(), spec.width(), spec.height());
  return true;
}

void ORV_Window::UpdateGeometry(const WindowSpec& spec) {
  // The index, active flag and cursors stay; an Empty pane stays Empty.
  if (spec_.has_value()) *spec_ = spec;
}

void ORV_Window::Destroy() {
  // Afterwards the pane matches a default-constructed one, which HandleEvent's first check turns
  // away.
  ReleaseCursors();
  spec_.reset();
  specIndex_ = kNoIndex;
  active_ = false;
  dragMode_ = DragMode::None;
}

void ORV_Window::ReleaseCursors() {
  // Looping over pointers to the members lets one step both free a cursor and null its member, so
  // a second call frees nothing.
  for (SDL_Cursor** cursor :
       {&cursorDefault_, &cursorPointer_, &cursorEW_, &cursorNS_, &cursorNWSE_, &cursorNESW_}) {
    if (*cursor != nullptr) {
      SDL_FreeCursor(*cursor);
      *cursor = nullptr;
    }
  }
}

bool ORV_Window::GetBounds(int& x, int& y, int& width, int& height) const {
  if (!spec_.has_value()) return false;
  x = spec_->x();
  y = spec_->y();
  width = spec_->width();
  height = spec_->height();
  return true;
}

bool ORV_Window::ContainsPoint(double x, double y) const {
  if (!spec_.has_value()) return false;
  // The far edges in 64 bits: document values are unchecked and must not overflow.
  const double left = spec_->x();
  const double top = spec_->y();
  const double right = static_cast<double>(int64_t{spec_->x()} + spec_->width());
  const double bottom = static_cast<double>(int64_t{spec_->y()} + spec_->height());
  // Example: x -50 and width 200 give left -50 and right 150, so 149.999 is inside and 150 is not.
  return x >= left && x < right && y >= top && y < bottom;
}

DragMode ORV_Window::GetDragModeForMousePos(double localX, double localY) const {
  if (!spec_.has_value()) return DragMode::None;
  return HitZone(spec_->width(), spec_->height(), localX, localY);
}

void ORV_Window::HandleEvent(const SDL_Event& event) {
  // A default, destroyed or moved-from pane fails these checks and drops every event.
  if (!active_ || !spec_.has_value() || specIndex_ == kNoIndex) return;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKeyEvent(event.key);
      break;
    case SDL_TEXTINPUT:
      HandleTextInputEvent(event.text);
      break;
    case SDL_MOUSEMOTION:
      HandleMouseMotionEvent(event.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      HandleMouseButtonEvent(event.button);
      break;
    default:
      break;
  }
}

template <typename Change>
void ORV_Window::WriteBack(const Change& change) {
  ORVConfigState& state = ORVConfigState::GetInstance();
  {
    std::unique_lock lock(state.mutex());
    // The copy changes first, so the pane shows the edit even when its document entry is gone.
    change(*spec_);
    std::vector<WindowSpec>& specs = state.config().windowSpecs();
    // The list may have shrunk since the panes were built; the next rebuild drops this pane.
    if (specIndex_ < specs.size()) change(specs[specIndex_]);
    state.setDirty(true);
  }
  // Listeners take locks of their own, so they run after the document lock is released.
  state.NotifyStateChange(Origin::LocalPane);
}

void ORV_Window::HandleKeyEvent(const SDL_KeyboardEvent& event) {
  // Key-up events are dropped; arrow keys act on auto-repeat, Tab only on the first press.
  if (event.type != SDL_KEYDOWN || !spec_.has_value()) return;
  const SDL_Keycode key = event.keysym.sym;
  const bool shift = (event.keysym.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;

  // Tab is handled before the selection check, so it works on whichever pane receives it.
  if (key == SDLK_TAB && event.repeat == 0) {
    ORVConfigState& state = ORVConfigState::GetInstance();
    {
      std::unique_lock lock(state.mutex());
      const int64_t n = static_cast<int64_t>(state.config().windowSpecs().size());
      // An empty list leaves the selection alone and sends no notification.
      if (n == 0) return;
      const int64_t s = state.selectedIndex();
      // Wrapping in 64 bits maps any selection, even -1, into 0..n-1: with n 4, Shift from 0 gives
      // 3, and plain Tab from -1 gives 0 and from 3 gives 0.
      const int64_t next = shift ? s + n - 1 : s + 1;
      state.setSelectedIndex(static_cast<int>(((next % n) + n) % n));
    }
    state.NotifyStateChange(Origin::LocalPane);
    return;
  }

  // Moves and resizes touch only the selected pane, whatever pane HandleEvent was called on.
  if (!IsSelected(specIndex_)) return;
  // Ctrl picks the fine step: Right moves by +10, Ctrl+Right by +1, and Shift+Ctrl+Left passes
  // ResizeWidth with -1.
  const int step = ctrl ? 1 : 10;
  Action action;
  int delta;
  switch (key) {
    case SDLK_RIGHT:
      action = shift ? Action::ResizeWidth : Action::MoveX;
      delta = step;
      break;
    case SDLK_LEFT:
      action = shift ? Action::ResizeWidth : Action::MoveX;
      delta = -step;
      break;
    case SDLK_DOWN:
      action = shift ? Action::ResizeHeight : Action::MoveY;
      delta = step;
      break;
    case SDLK_UP:
      action = shift ? Action::ResizeHeight : Action::MoveY;
      delta = -step;
      break;
    default:
      return;
  }
  WriteBack([action, delta](WindowSpec& spec) { spec.applyKeyboardAction(action, delta); });
}

void ORV_Window::HandleTextInputEvent(const SDL_TextInputEvent& event) {
  if (!spec_.has_value() || !IsSelected(specIndex_)) return;
  int delta = 0;
  // Only the first character decides; all other text is ignored.
  if (event.text[0] == '+') {
    delta = 1;
  } else if (event.text[0] == '-') {
    delta = -1;
  } else {
    return;
  }
  WriteBack([delta](WindowSpec& spec) { spec.applyKeyboardAction(Action::ResizeBorder, delta); });
}

void ORV_Window::HandleMouseButtonEvent(const SDL_MouseButtonEvent& event) {
  // Other buttons neither select the pane nor end a drag.
  if (event.button != SDL_BUTTON_LEFT || !spec_.has_value()) return;
  if (event.type == SDL_MOUSEBUTTONUP) {
    // Release writes nothing; the last motion already stored the geometry.
    dragMode_ = DragMode::None;
    return;
  }
  if (event.type != SDL_MOUSEBUTTONDOWN) return;

  ORVConfigState& state = ORVConfigState::GetInstance();
  {
    // The press selects this pane first; listeners hear of it after the lock is dropped, as in
    // WriteBack.
    std::unique_lock lock(state.mutex());
    state.setSelectedIndex(static_cast<int>(specIndex_));
  }
  state.NotifyStateChange(Origin::LocalPane);

  // Pane-local position: a press at (-45, 22) on a pane at (-50, 20) is (5, 2), the top-left
  // corner zone of a 200x100 pane.
  const float localX = static_cast<float>(event.x) - static_cast<float>(spec_->x());
  const float localY = static_cast<float>(event.y) - static_cast<float>(spec_->y());
  dragMode_ = GetDragModeForMousePos(localX, localY);
  // These start values stay fixed for the whole drag; motion adds the total travel to them instead
  // of summing small steps.
  dragStartMouseX_ = event.x;
  dragStartMouseY_ = event.y;
  dragStartX_ = spec_->x();
  dragStartY_ = spec_->y();
  dragStartWidth_ = spec_->width();
  dragStartHeight_ = spec_->height();
}

void ORV_Window::HandleMouseMotionEvent(const SDL_MouseMotionEvent& event) {
  if (!spec_.has_value()) return;
  if (dragMode_ == DragMode::None) {
    // Without a drag, motion only sets the hover cursor for the zone under the mouse.
    const float localX = static_cast<float>(event.x) - static_cast<float>(spec_->x());
    const float localY = static_cast<float>(event.y) - static_cast<float>(spec_->y());
    SetCursorForMode(GetDragModeForMousePos(localX, localY));
    return;
  }
  SetCursorForMode(dragMode_);
  // Travel since the press, not since the previous motion.
  const int dx = TruncatedDelta(static_cast<double>(event.x) - dragStartMouseX_);
  const int dy = TruncatedDelta(static_cast<double>(event.y) - dragStartMouseY_);
  // DragGeometry keeps each size at least kMinPaneSize and the opposite edge fixed when a left or
  // top edge is dragged.
  const PaneRect next = DragGeometry(
      dragMode_, PaneRect{dragStartX_, dragStartY_, dragStartWidth_, dragStartHeight_}, dx, dy);
  // Written on every motion of the drag, also when nothing moved.
  WriteBack([&next](WindowSpec& spec) {
    spec.setX(next.x);
    spec.setY(next.y);
    spec.setWidth(next.width);
    spec.setHeight(next.height);
  });
}

void ORV_Window::SetCursorForMode(DragMode mode) const {
  SDL_Cursor* cursor = nullptr;
  switch (mode) {
    case DragMode::None:
      cursor = cursorDefault_;
      break;
    case DragMode::Move:
      cursor = cursorPointer_;
      break;
    case DragMode::ResizeTopLeft:
    case DragMode::ResizeBottomRight:
      cursor = cursorNWSE_;
      break;
    case DragMode::ResizeTopRight:
    case DragMode::ResizeBottomLeft:
      cursor = cursorNESW_;
      break;
    case DragMode::ResizeTop:
    case DragMode::ResizeBottom:
      cursor = cursorNS_;
      break;
    case DragMode::ResizeLeft:
    case DragMode::ResizeRight:
      cursor = cursorEW_;
      break;
  }
  // A cursor that could not be created is simply not shown.
  if (cursor != nullptr) SDL_SetCursor(cursor);
}

}  // namespace orvconfig
