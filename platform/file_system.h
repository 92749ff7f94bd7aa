// File-system services behind one interface: document paths (backslashes,
// Windows' case-insensitive names) mapped to native paths, the plug-in's own
// file name, folders and file times. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Maps a path as documents store it to a native one: backslashes become '/',
// and where a component is not found exactly, a case-insensitive match in the
// same folder is used. A path that does not exist is returned converted.
std::string ResolveDocumentPath(const std::string& path);

bool NativeFileExists(const std::string& nativePath);
bool NativeIsDirectory(const std::string& nativePath);
// Creates one folder; true when it exists afterwards.
bool NativeCreateDirectory(const std::string& nativePath);
// Last-write time in seconds since the epoch; 0 when the file is missing.
int64_t NativeFileWriteTime(const std::string& nativePath);
// Names of the entries of a folder (no "." or ".."), sorted.
std::vector<std::string> NativeListDirectory(const std::string& nativePath);

// Full native path of the shared object (or executable) that holds this code.
std::string GetOwnModulePath();
// Tests may set the path the engine believes it was loaded from; an empty
// text restores the real one.
void SetOwnModulePathForTesting(const std::string& path);
