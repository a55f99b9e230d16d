#pragma once

#include <filesystem>
#include <string>

// The page's file dialog browses the machine through "fsList"; this builds its "fileList" reply.
// Paths travel as UTF-8 text and are opened as given: choosing any file or directory is what the
// dialog is for. Nothing here is ever handed to a shell.

namespace orvconfig {

// UTF-8 text to a native path and back, the same on every platform.
std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8FromPath(const std::filesystem::path& path);

// The "fileList" message for the directory named by `pathText` (UTF-8), or for the process's
// current directory when it is empty:
//   {"type":"fileList","ok":true,"cwd":...,"parent":...,"entries":[{"name","path","directory"}...]}
// "cwd" is the path as given (not made absolute). "parent" is its parent directory, empty when it
// has none or is its own parent. "entries" lists the directory in the platform's order, without
// "." and "..", with "directory" following symbolic links; it is empty when the path is missing,
// not a directory or cannot be opened, and holds the entries read so far when the enumeration
// fails part way. Never throws for file-system trouble.
std::string BuildFileListMessage(const std::string& pathText);

}  // namespace orvconfig
