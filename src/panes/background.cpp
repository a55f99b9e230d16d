/*
 * Creates the single borderless OpenGL window that spans the bounding rectangle of every monitor
 * with a usable size, then loads its GL ES 2 function table. Every failure logs, releases what was
 * already made and returns the empty record. Per frame, PrepareBackground makes the context
 * current and clears, drawing follows, and SwapBackground presents. DestroyBackgroundWindow
 * releases the context and then the window.
 */
#include "panes/background.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace orvconfig {

BackgroundWindow CreateBackgroundWindow(const std::vector<MonitorInfo>& monitors) {
  // Zeroed record, returned on every failure path to mean "no background window".
  BackgroundWindow result{};
  if (monitors.empty()) return result;

  // The first valid monitor seeds the bounds, so a desktop lying wholly at negative coordinates is
  // not stretched toward the origin by the zero initial values.
  bool any = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  for (const MonitorInfo& monitor : monitors) {
    // Some drivers report zero bounds for a monitor whose mode is known; the mode size then
    // stands in.
    const int w = monitor.width() > 0 ? monitor.width() : monitor.modeWidth();
    const int h = monitor.height() > 0 ? monitor.height() : monitor.modeHeight();
    if (w > 0 && h > 0) {
      if (!any) {
        left = monitor.x();
        top = monitor.y();
        right = monitor.x() + w;
        bottom = monitor.y() + h;
        any = true;
      } else {
        // Example: monitors at (-1920,0) 1920x1080 and (0,0) 2560x1440 give left -1920, top 0,
        // right 2560, bottom 1440, so the window is 4480x1440 at (-1920,0).
        left = std::min(left, monitor.x());
        top = std::min(top, monitor.y());
        right = std::max(right, monitor.x() + w);
        bottom = std::max(bottom, monitor.y() + h);
      }
      spdlog::info("Background: monitor {} at ({},{}) logical size {}x{}", monitor.id(),
                   monitor.x(), monitor.y(), w, h);
    } else {
      spdlog::warn(
          "Background: skipping monitor {} \u2014 no valid dimensions (bounds {}x{}, mode {}x{})",
          monitor.id(), monitor.width(), monitor.height(), monitor.modeWidth(),
          monitor.modeHeight());
    }
  }
  if (!any) {
    spdlog::error("Background: no monitors with valid dimensions");
    return result;
  }

  const int width = right - left;
  const int height = bottom - top;
  // Refuses any non-positive size before asking SDL for a window.
  if (width < 1 || height < 1) {
    spdlog::error("Background: degenerate viewport {}x{}", width, height);
    return result;
  }

  SDL_Window* window = SDL_CreateWindow("ORVConfig", left, top, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
  if (window == nullptr) {
    spdlog::error("Background: SDL_CreateWindow failed: {}", SDL_GetError());
    return result;
  }

  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    spdlog::error("Background: SDL_GL_CreateContext failed: {}", SDL_GetError());
    // The window was already made, so it is destroyed here to leave nothing behind.
    SDL_DestroyWindow(window);
    return result;
  }

  SDL_GL_MakeCurrent(window, context);
  // Swaps wait for the vertical refresh, so redraws never tear.
  SDL_GL_SetSwapInterval(1);

  if (gladLoadGLES2Context(&result.gl, reinterpret_cast<GLADloadfunc>(SDL_GL_GetProcAddress)) ==
      0) {
    spdlog::error("Background: gladLoadGLES2Context failed");
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    // A freshly zeroed record is returned rather than `result`, so no partially loaded function
    // table is handed out.
    return BackgroundWindow{};
  }

  // These are filled only after every step succeeds, so a non-null window implies a live context
  // and a loaded table.
  result.window = window;
  result.context = context;
  result.x = left;
  result.y = top;
  spdlog::info("Background: window at ({},{}) size {}x{} covering {} monitor(s)", left, top, width,
               height, monitors.size());
  return result;
}

void PrepareBackground(BackgroundWindow* background) {
  if (background == nullptr || background->window == nullptr) return;
  // Re-selects this context before the GL calls, so the clear targets this window whatever context
  // was current before.
  SDL_GL_MakeCurrent(background->window, background->context);
  background->gl.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  background->gl.Clear(GL_COLOR_BUFFER_BIT);
}

void SwapBackground(BackgroundWindow* background) {
  if (background == nullptr || background->window == nullptr) return;
  SDL_GL_SwapWindow(background->window);
}

void DestroyBackgroundWindow(BackgroundWindow* background) {
  if (background == nullptr) return;
  // Context before window; each field is nulled so a second call finds nothing to release.
  if (background->context != nullptr) {
    SDL_GL_DeleteContext(background->context);
    background->context = nullptr;
  }
  if (background->window != nullptr) {
    SDL_DestroyWindow(background->window);
    background->window = nullptr;
  }
}

}  // namespace orvconfig
