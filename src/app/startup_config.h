#pragma once

namespace orvconfig {
class ORVConfigState;
class ORVController;
class Preferences;
}  // namespace orvconfig

namespace orvconfig::app {

// Chooses and loads the starting document into `state`, replacing it under the document lock
// (take no lock before calling). Controller mode with an executable path: "ORV_config.xml" in the
// executable's directory, nothing else. Interactive mode: the first recent file of `preferences`,
// else the first built-in template ("minimal.xml", loaded as an unsaved document without a path).
// True when a document was loaded; every failure is logged and leaves the path and dirty flag as
// they were. Main thread.
bool LoadStartupConfig(ORVConfigState& state, const ORVController& controller,
                       const Preferences& preferences);
// The same with the per-user preferences (Preferences::GetInstance()).
bool LoadStartupConfig(ORVConfigState& state, const ORVController& controller);

}  // namespace orvconfig::app
