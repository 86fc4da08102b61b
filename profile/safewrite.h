#pragma once

// The safe write of a profile file: only a regular file is opened or replaced, and a
// replacement is whole or not at all, with the old file's owner and permissions.

#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace platform::ini {

// The null device (/dev/null), which takes a write in place and keeps nothing.
bool isNullDevice(const struct stat &st);

// Opens a regular file of at most the size limit for reading, never anything else; -1 when it
// is not one, or cannot be opened.
int openRegularFile(const std::string &path);

// Writes all of the text, through interruptions; false when it could not.
bool writeAll(int fd, std::string_view text);

// The file a path names, following links, also a link whose file does not exist yet.
std::string followLinks(std::string path);

// What fills a new file: false when it could not.
using Writer = std::function<bool(int fd)>;

// Fills a new file beside the old one and renames it over the old one, keeping the old file's
// owner and permissions (root saving a user's file leaves it the user's); the folder is synced
// so the rename itself survives a crash.
bool replaceFile(const std::string &path, const Writer &write);

// Writes to a null device as it is, without waiting; false unless all of the text went.
bool writeInPlace(const std::string &path, std::string_view text);

// Whether an existing file may be replaced. A file its owner may not write is read-only, as an
// editor calls it: it is kept as it is for everyone, root too, whom the kernel would let write
// it, and a group or others with the write bit; so is one this process could not open for
// writing (an access list, an immutable file).
bool mayReplace(const std::string &path);

} // namespace platform::ini
