#pragma once

#include <SDL.h>

#include "app/app_state.h"

namespace orvconfig::app {

// The pane set: state->panes mirrors the document's window list, pane i standing for WindowSpec
// i. Both functions run on the main thread only.

// Destroys every pane, then builds one pane per window of the document (copied under the
// document lock, read mode) on the primary monitor (state->primaryMonitorIndex). Continue on
// success, an empty document included; Failure, with the set left empty and "Failed to create
// pane: {}" logged, when a pane cannot be created.
AppResult RebuildPanes(AppState* state);

// Gives one mouse event to at most one pane: the first pane that is dragging (capture, wherever
// the mouse is), else the topmost pane (the last in the list) containing (x, y), else none.
// `event` and (x, y) carry the same position in desktop pixels.
void RouteMouseEvent(AppState* state, const SDL_Event& event, double x, double y);

}  // namespace orvconfig::app
