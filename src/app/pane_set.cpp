/*
 * Keeps the on-screen panes in step with the document's window list and hands mouse events to
 * them. RebuildPanes replaces the whole set at once: it copies the window list under a read lock,
 * then creates the panes with no lock held. RouteMouseEvent relies on the list order, where later
 * panes are drawn on top.
 */
#include "app/pane_set.h"

#include <spdlog/spdlog.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "model/screentype.h"
#include "model/windowspec.h"

namespace orvconfig::app {

namespace {

// Each pane is destroyed before the vector is cleared, so no pane is dropped without Destroy.
void DestroyAll(std::vector<ORV_Window>& panes) {
  for (ORV_Window& pane : panes) pane.Destroy();
  panes.clear();
}

}  // namespace

AppResult RebuildPanes(AppState* state) {
  DestroyAll(state->panes);

  const std::vector<MonitorInfo>& monitors = state->configState->monitors();
  // An out-of-range index passes a null primary monitor to every CreateDisplay call.
  const MonitorInfo* primary = state->primaryMonitorIndex < monitors.size()
                                   ? &monitors[state->primaryMonitorIndex]
                                   : nullptr;

  std::vector<WindowSpec> specs;
  {
    // The lock covers only the copy; creating the panes afterwards does not hold up the document's
    // readers.
    std::shared_lock lock(state->configState->mutex());
    specs = state->configState->config().windowSpecs();
  }

  state->panes.reserve(specs.size());
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // The pane is added before CreateDisplay so that it is built in place. A pane that fails is
    // popped again. i becomes the pane's spec index.
    state->panes.emplace_back();
    if (!state->panes.back().CreateDisplay(primary, specs[i], i)) {
      state->panes.pop_back();
      const ScreenType* type = specs[i].screenType();
      spdlog::error("Failed to create pane: {}",
                    type != nullptr ? std::string(type->displayName()) : "Unnamed Window");
      // All or nothing: one failure tears down the panes already built, so the set never mirrors
      // only part of the document.
      DestroyAll(state->panes);
      return AppResult::Failure;
    }
  }
  return AppResult::Continue;
}

void RouteMouseEvent(AppState* state, const SDL_Event& event, double x, double y) {
  std::vector<ORV_Window>& panes = state->panes;
  for (ORV_Window& pane : panes) {
    // A dragging pane gets every mouse event, even when the pointer has left it, so a drag can
    // finish outside the pane.
    if (pane.IsDragging()) {
      pane.HandleEvent(event);
      return;
    }
  }
  // The list is walked from the back, because the last pane is the topmost; overlapping panes
  // resolve to the later one.
  for (auto it = panes.rbegin(); it != panes.rend(); ++it) {
    if (it->ContainsPoint(x, y)) {
      it->HandleEvent(event);
      return;
    }
  }
}

}  // namespace orvconfig::app
