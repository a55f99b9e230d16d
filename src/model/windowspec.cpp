/*
 * Holds one display window's geometry, instrument and SD or screen-only choice, and keeps its two
 * cached labels in step. Every setter that can change a label calls RefreshLabels after storing,
 * while geometry changes leave the labels alone. Keyboard nudges go through saturating addition,
 * so values at the ends of int stay there, and resizes then enforce the minimums.
 */
#include "model/windowspec.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orvconfig {
namespace {

constexpr int kMinimumSize = 30;  // Pixels; applies to keyboard resizing only.
constexpr int kMinimumBorder = 0;

// Values loaded from a file may sit at the limits of int; a nudge stops there instead of
// overflowing.
int AddSaturating(int value, int delta) {
  // Widening to 64 bits first: INT_MAX + 10 becomes 2147483657, which the clamp brings back to
  // INT_MAX instead of wrapping to a negative number.
  const std::int64_t sum = std::int64_t{value} + delta;
  return static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace

WindowSpec::WindowSpec(const ScreenType* type, int x, int y, int width, int height, int border,
                       std::optional<ScreenType::SdPage> sdPage, bool screenOnly)
    : screen_type_(type),
      x_(x),
      y_(y),
      width_(width),
      height_(height),
      border_(border),
      sd_page_(sdPage),
      screen_only_(screenOnly) {
  // Built last, so the labels reflect the stored type, page and flag from the start.
  RefreshLabels();
}

void WindowSpec::setScreenType(const ScreenType* type) {
  screen_type_ = type;
  RefreshLabels();
}

void WindowSpec::setSdPage(std::optional<ScreenType::SdPage> page) {
  sd_page_ = page;
  RefreshLabels();
}

void WindowSpec::setScreenOnly(bool screenOnly) {
  screen_only_ = screenOnly;
  RefreshLabels();
}

void WindowSpec::RefreshLabels() {
  // Cleared first, so a window whose type becomes null or changes type keeps no stale label.
  header_.clear();
  subheader_.clear();
  if (screen_type_ == nullptr) return;
  header_ = screen_type_->displayName();
  // The SD branch is checked first, so the screen-only flag never labels the SD type, and a page
  // on any other type is ignored.
  if (screen_type_->supportsSdPage()) {
    // A page number outside the table gives an empty name, hence an empty subheader.
    if (sd_page_) subheader_ = ScreenType::DisplayName(*sd_page_);
  } else if (screen_type_->screenOnlyAvailable()) {
    subheader_ = screen_only_ ? "Screen content" : "Full device";
  }
}

void WindowSpec::applyKeyboardAction(KeyboardAction action, int delta) {
  // No default case: values outside the enum, such as 5 or -1, leave the window unchanged.
  switch (action) {
    case KeyboardAction::MoveX:
      x_ = AddSaturating(x_, delta);
      break;
    case KeyboardAction::MoveY:
      y_ = AddSaturating(y_, delta);
      break;
    case KeyboardAction::ResizeWidth:
      // The minimum applies after the addition: width 5 plus 1 gives 6, raised to 30; width 100
      // minus 1000 gives -900, raised to 30.
      width_ = std::max(AddSaturating(width_, delta), kMinimumSize);
      break;
    case KeyboardAction::ResizeHeight:
      height_ = std::max(AddSaturating(height_, delta), kMinimumSize);
      break;
    case KeyboardAction::ResizeBorder:
      // Border -5 plus 1 gives -4, raised to 0.
      border_ = std::max(AddSaturating(border_, delta), kMinimumBorder);
      break;
  }
}

}  // namespace orvconfig
