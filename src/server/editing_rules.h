#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/orv_config_state.h"
#include "model/screentype.h"
#include "model/windowspec.h"

// The arithmetic behind the browser's editing commands, kept free of the
// document lock and of the WebSocket side so that it can be checked directly.
// Every function is pure and thread-safe.

namespace orvconfig {

// Position and size of a new window, in desktop pixels.
struct WindowGeometry {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool operator==(const WindowGeometry&) const = default;
};

// Where "add" puts a new window of a type with the given aspect ratio (width /
// height): a quarter of the primary monitor's mode width (or the first
// monitor's when none is primary), at least 1 pixel, centred on that monitor;
// 256 x 256 at the desktop origin when no monitor is known.
WindowGeometry DefaultAddGeometry(const std::vector<MonitorInfo>& monitors, float aspectRatio);

// True when `type` allows one window only and `windows` already holds one of it
// (the same catalogue entry). "add" refuses such a duplicate and "types" greys
// the type out by this rule.
bool IsSingleInstanceTaken(const std::vector<WindowSpec>& windows, const ScreenType& type);

// The selection after the window at `removedId` is removed: cleared when it was
// that window, moved down by one when it was a later window (it keeps naming
// the same window), else unchanged.
int SelectionAfterRemove(int selected, int removedId);

// The selection after Tab (or Shift+Tab) among `count` windows, count > 0: the
// next (previous) position modulo count, starting from `selected`, which may be
// -1 for none.
int SelectionAfterTab(int selected, int count, bool shift);

// What a key sent by the browser does. Names are compared exactly, as the
// browser reports them.
struct KeyCommand {
  enum class Kind { Nudge, CycleSelection, None };
  Kind kind = Kind::None;
  // Meaningful for Nudge only.
  WindowSpec::KeyboardAction action = WindowSpec::KeyboardAction::MoveX;
  int delta = 0;

  bool operator==(const KeyCommand&) const = default;
};

// Arrow keys move by 10 pixels (1 with Ctrl); with Shift the horizontal arrows
// resize the width and the vertical ones the height. "+" and "-" change the
// border by 1 whatever the modifiers. "Tab" cycles the selection. Alt plays no
// part.
KeyCommand MapBrowserKey(std::string_view key, bool ctrl, bool shift);

// The key as logged when it does nothing: "Ctrl+", "Shift+", "Alt+" for the
// modifiers held, in that order, then the key name (e.g. "Ctrl+Shift+a").
std::string DescribeKey(std::string_view key, bool ctrl, bool shift, bool alt);

}  // namespace orvconfig
