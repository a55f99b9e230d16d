#pragma once

#include <string>

#include "model/orv_config_state.h"
#include "model/preferences.h"
#include "model/screentype.h"

// The two snapshot messages from which the remote-control page draws
// everything, built whole for every sending and serialised compactly with their
// members in a fixed order.

namespace orvconfig {

// The program's version as the page shows it.
inline constexpr const char* kAppVersion = "1.0.3";

// "state": the document, its path, dirty flag and selection, the display
// application's settings, the monitors, the network interfaces and every
// window. Holds the document lock shared for the whole build, so the caller
// must not hold it exclusively.
std::string BuildStateMessageText(const ORVConfigState& state);

// "types": the screen types (with whether "add" would refuse each as a
// duplicate), the SD pages, the built-in templates and the recent files with
// whether each exists now. Holds the document lock shared only to copy the
// window list; the recent files are checked on disk without it.
std::string BuildTypesMessageText(const ORVConfigState& state, const Preferences& preferences);

// "#RRGGBB" in upper-case hexadecimal; the alpha channel is left out.
std::string FormatIndicatorColor(RgbaColor color);

}  // namespace orvconfig
