#pragma once

#include <filesystem>

namespace orvconfig::platform {

// The base directory under which per-user configuration lives; callers append their own
// application folder ("orvconfig"). Never fails: when no per-user location is known it is the
// current working directory.
//
// POSIX: $XDG_CONFIG_HOME when set to an absolute path, else $HOME/.config when HOME is set and
// not empty, else the current working directory. A relative XDG_CONFIG_HOME is ignored, as the
// XDG base directory rules require.
//
// Reads the environment on every call; thread-safe as long as nobody changes the environment at
// the same time.
std::filesystem::path UserConfigDir();

}  // namespace orvconfig::platform
