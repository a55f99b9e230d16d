#pragma once

#include <SDL.h>
#include <glad/gles2.h>

#include <cstdint>
#include <vector>

#include "model/orv_config_state.h"

namespace orvconfig {

// The one operating-system window of the placement interface: borderless, OpenGL, covering the
// union of all usable monitors. A plain record that owns its window and context; copy it freely,
// but release it exactly once with DestroyBackgroundWindow. A record whose `window` is null means
// "no background window" (a failed creation returns an all-zero record).
//
// Not thread-safe: created, drawn and destroyed on the main thread only.
struct BackgroundWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GladGLES2Context gl{};  // GL ES 2 function table loaded for `context`.
  // Desktop position of the window's top-left corner (desktop pixels). Window pixel (px, py)
  // is desktop pixel (x + px, y + py).
  int32_t x = 0;
  int32_t y = 0;
};

// Creates the window over the union of the monitors that report a positive size (bounds, or the
// mode size when the bounds are zero), with a GL context made current, swap interval 1 and the
// GL ES 2 table loaded. Requires SDL's video subsystem and the GL attributes of start-up. Every
// failure is logged and yields the empty record; an empty list yields it without a log line.
BackgroundWindow CreateBackgroundWindow(const std::vector<MonitorInfo>& monitors);

// Makes the context current and clears the colour buffer to opaque red. The viewport is left to
// the pane renderer. Does nothing for a null record or one without a window.
void PrepareBackground(BackgroundWindow* background);

// Presents the frame. Does nothing for a null record or one without a window.
void SwapBackground(BackgroundWindow* background);

// Destroys the context, then the window, nulling each. Safe to call repeatedly and with null.
// Shut the pane renderer down first: its GL objects live in this context.
void DestroyBackgroundWindow(BackgroundWindow* background);

}  // namespace orvconfig
