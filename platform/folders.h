#pragma once
// Well-known folders.

#include <string>

namespace quillon::platform {

// The folder of the running program's executable, with a trailing "/".
std::string ProgramFolder();

// The common application data folder: $QUILLON_APPDATA when set, else $XDG_CONFIG_HOME, else
// $HOME/.config; always with a trailing "/". Not created here. Empty variables count as unset, and
// a relative $XDG_CONFIG_HOME is ignored.
std::string AppDataFolder();

// The run-time folder for lock files and other per-machine objects: $QUILLON_RUNTIME_DIR when set,
// else $XDG_RUNTIME_DIR/quillon, else /tmp/quillon-<uid>; created (mode 0700) when missing;
// with a trailing "/". The /tmp folder must be a real folder owned by this user; access by others
// is taken away. Throws PlatformError when the folder cannot be made or used.
std::string RuntimeFolder();

// Creates a folder and its parents (mode 0777 less the umask); true when it exists afterwards.
bool ForceFolders(const std::string& path);

}  // namespace quillon::platform
