/*
 * Pure rules shared by the editing commands, kept free of locking and JSON. DefaultAddGeometry
 * places a new window, IsSingleInstanceTaken guards single-instance types, and the two Selection
 * helpers compute indices after a removal or a Tab. MapBrowserKey and DescribeKey turn a browser
 * key name and its modifiers into a command or a log text.
 */
#include "server/editing_rules.h"

#include <algorithm>

namespace orvconfig {

WindowGeometry DefaultAddGeometry(const std::vector<MonitorInfo>& monitors, float aspectRatio) {
  if (monitors.empty()) {
    return {0, 0, 256, 256};
  }
  auto primary = std::find_if(monitors.begin(), monitors.end(),
                              [](const MonitorInfo& monitor) { return monitor.isPrimary(); });
  // Without a monitor marked primary, the first monitor is used.
  const MonitorInfo& monitor = primary != monitors.end() ? *primary : monitors.front();

  WindowGeometry geometry;
  geometry.width = monitor.modeWidth() > 1 ? monitor.modeWidth() / 4 : 1;
  // The catalogue's aspect ratios are floats; the height follows from them in
  // float arithmetic.
  geometry.height = static_cast<int>(static_cast<float>(geometry.width) / aspectRatio);
  // With a 1920 x 1080 mode at the origin and a 480 x 480 window, left is (1920 - 480) / 2 = 720
  // and top is (1080 - 480) / 2 = 300.
  geometry.left = monitor.x() + (monitor.modeWidth() - geometry.width) / 2;
  geometry.top = monitor.y() + (monitor.modeHeight() - geometry.height) / 2;
  return geometry;
}

bool IsSingleInstanceTaken(const std::vector<WindowSpec>& windows, const ScreenType& type) {
  if (type.multipleInstancesAllowed()) {
    return false;
  }
  // Types are compared by pointer, so the check depends on each window sharing the catalogue's
  // ScreenType instance.
  return std::any_of(windows.begin(), windows.end(),
                     [&type](const WindowSpec& window) { return window.screenType() == &type; });
}

// Positions after the removed one shift down by one: removing 1 turns 2 into 1 and leaves 0 alone.
// A selection of -1 stays -1.
int SelectionAfterRemove(int selected, int removedId) {
  if (selected == removedId) {
    return -1;
  }
  return selected > removedId ? selected - 1 : selected;
}

// count must be positive; the key handler checks this first. From -1, forward gives 0 and backward
// gives count - 2.
int SelectionAfterTab(int selected, int count, bool shift) {
  return shift ? (selected + count - 1) % count : (selected + 1) % count;
}

KeyCommand MapBrowserKey(std::string_view key, bool ctrl, bool shift) {
  using Action = WindowSpec::KeyboardAction;
  // ctrl selects fine steps of 1 and otherwise steps are 10; ctrl does not affect + and -.
  const int step = ctrl ? 1 : 10;
  if (key == "ArrowUp") {
    return {KeyCommand::Kind::Nudge, shift ? Action::ResizeHeight : Action::MoveY, -step};
  }
  if (key == "ArrowDown") {
    return {KeyCommand::Kind::Nudge, shift ? Action::ResizeHeight : Action::MoveY, step};
  }
  if (key == "ArrowLeft") {
    return {KeyCommand::Kind::Nudge, shift ? Action::ResizeWidth : Action::MoveX, -step};
  }
  if (key == "ArrowRight") {
    return {KeyCommand::Kind::Nudge, shift ? Action::ResizeWidth : Action::MoveX, step};
  }
  if (key == "+") {
    return {KeyCommand::Kind::Nudge, Action::ResizeBorder, 1};
  }
  if (key == "-") {
    return {KeyCommand::Kind::Nudge, Action::ResizeBorder, -1};
  }
  if (key == "Tab") {
    // The action and the delta are ignored for CycleSelection.
    return {KeyCommand::Kind::CycleSelection, Action::MoveX, 0};
  }
  // Any other key, including wrong-case names such as "arrowup", takes this default. Tests show
  // such keys reach the branch that only logs.
  return {};
}

std::string DescribeKey(std::string_view key, bool ctrl, bool shift, bool alt) {
  std::string text;
  if (ctrl) text += "Ctrl+";
  if (shift) text += "Shift+";
  if (alt) text += "Alt+";
  text += key;
  return text;
}

}  // namespace orvconfig
