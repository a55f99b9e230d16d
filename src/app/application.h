#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>

#include "app/app_state.h"

// The application shell: start-up, the main loop with its event handling, and tear-down, driven
// by RunApplication on the main thread. Every function here runs on the main thread unless it
// says otherwise.

namespace orvconfig::app {

// Loop pacing: iterations per second of the main loop.
inline constexpr int kIterationsPerSecond = 60;
// How long the background window is kept above other windows after the display application was
// restarted.
inline constexpr std::chrono::seconds kRaisePeriod{5};

// Start-up. Creates the record into `slot` before anything can fail, so that AppQuit always gets
// it. Continue: the loop is to run. Failure: start-up failed or help/version was printed (the
// reason is logged or printed). Never throws.
AppResult AppInit(std::unique_ptr<AppState>& slot, int argc, char** argv);

// One pass of the main loop: applies the pending state change, hides the UI in controller mode
// without sessions, draws when something changed, runs the window-raise period. Continue while no
// quit is requested, Success once it is, Failure when the panes could not be rebuilt.
AppResult AppIterate(AppState* state);

// One input or user event. Always Continue.
AppResult AppEvent(AppState* state, const SDL_Event* event);

// A connection notice taken off the event queue (called by AppEvent).
void HandleConnectionNotice(AppState* state, const ConnectionNotice& notice);

// Registers the shell's two listeners with state->configState: state changes other than
// LocalPane go to pendingStateChange; connection events become ConnectionNotice user events of
// type state->userEventType. Both may then be called on any thread until AppQuit (or
// UnregisterListeners) closes the gate.
void RegisterStateListener(AppState* state);
void RegisterConnectionListener(AppState* state);
// Closes the gate and unregisters both listeners; returns once no listener call is under way.
void UnregisterListeners(AppState* state);

// Tear-down: stops the server and joins its thread, stops the display application in controller
// mode, releases renderer, panes, background window and cursor, frees queued connection notices,
// destroys the record and shuts SDL down. Does nothing more than SDL shutdown for a null record.
void AppQuit(std::unique_ptr<AppState> state, AppResult result);

// Runs the main loop until an iteration returns something other than Continue, handling queued
// events before each iteration and pacing iterations at kIterationsPerSecond. A quit signal noted
// by platform::InstallQuitSignalHandlers is handled as SDL's quit event.
AppResult RunMainLoop(AppState* state);

// The program: quit signal handlers, start-up, loop, tear-down. Returns the process exit status: 1
// after a failed start-up (help and version included) or a failed iteration, 0 after a normal quit.
int RunApplication(int argc, char** argv);

}  // namespace orvconfig::app
