#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvconfig::platform {

// Replaces the file at `target` with exactly `bytes`, so that a reader sees either the whole old
// file or the whole new one. The bytes go to a new temporary file created exclusively in the
// target's own directory, are checked, take over the old file's permission bits, are flushed to
// disk, and the temporary file is renamed over the target; the directory is synced afterwards.
// A symbolic link at `target` is followed: the file it points to is replaced, the link stays.
//
// Returns false on any failure; the old file is then left byte for byte as it was and no
// temporary file stays behind. When `error` is given it receives a one-line reason.
// Thread-safe: concurrent calls for different targets do not interfere.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace orvconfig::platform
