#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/screentype.h"

namespace orvconfig {

// One configured display window: its instrument, its place on the desktop (desktop pixels, the
// coordinate system of all monitors together, negative values allowed), its border and, where the
// type allows, the SD page and the screen-only choice. Also caches the two labels a pane draws.
//
// A plain value with no lock: not thread-safe. The copies inside the shared document are guarded by
// the document lock; each pane owns its own copy.
class WindowSpec {
 public:
  // The keyboard nudges; see applyKeyboardAction.
  enum class KeyboardAction : std::int32_t {
    MoveX = 0,
    MoveY = 1,
    ResizeWidth = 2,
    ResizeHeight = 3,
    ResizeBorder = 4,
  };

  // Stores the values unchanged (no clamping, no check that the page suits the type) and builds
  // the labels. `type` points into ScreenType::All() or is null for an unknown type.
  WindowSpec(const ScreenType* type, int x, int y, int width, int height, int border,
             std::optional<ScreenType::SdPage> sdPage, bool screenOnly);

  // Null when the window's type is unknown; every reader must tolerate that.
  const ScreenType* screenType() const { return screen_type_; }
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int border() const { return border_; }
  std::optional<ScreenType::SdPage> sdpage() const { return sd_page_; }
  bool screenOnly() const { return screen_only_; }
  // The cached labels; the views stay valid until the next change of this value.
  std::string_view getWindowHeader() const { return header_; }
  std::string_view getWindowSubheader() const { return subheader_; }

  // Plain setters: any value is stored as it is.
  void setX(int x) { x_ = x; }
  void setY(int y) { y_ = y; }
  void setWidth(int width) { width_ = width; }
  void setHeight(int height) { height_ = height; }
  void setBorder(int border) { border_ = border; }

  // These store and then rebuild the labels.
  void setScreenType(const ScreenType* type);
  void setSdPage(std::optional<ScreenType::SdPage> page);
  void setScreenOnly(bool screenOnly);

  // Header: the type's name. Subheader: the SD page's name for the "SD" type, "Screen content" or
  // "Full device" for types with the screen-only choice, else empty. Both empty without a type.
  void RefreshLabels();

  // Moves by `delta` pixels (no limit), or resizes keeping width and height at least 30 pixels
  // and the border at least 0. Unknown actions change nothing. Labels are not touched.
  void applyKeyboardAction(KeyboardAction action, int delta);

 private:
  const ScreenType* screen_type_;  // Into the catalogue; not owned; may be null.
  int x_;
  int y_;
  int width_;
  int height_;
  int border_;
  std::optional<ScreenType::SdPage> sd_page_;
  bool screen_only_;
  std::string header_;
  std::string subheader_;
};

}  // namespace orvconfig
