/*
 * Gets and sets values in INI text held in memory or in a file, with the same findPlaces and edit
 * behind both forms, since each kind of input is wrapped as a Source read by offset. A file read
 * opens, searches and closes. A file write resolves links first, treats a null device apart, asks
 * whether the file may be replaced, and then has edit stream the old bytes, with the changes, into
 * the new file.
 */
#include "profile.h"

#include "keys.h"
#include "lines.h"
#include "safewrite.h"

#include <climits>
#include <cstdint>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace ini;

std::optional<std::string> profileString(
    std::string_view text, std::string_view section, std::string_view key)
{
    const auto places = findPlaces(sourceOf(text), UINT64_MAX, section, {key}, false);
    // A key that is there with no value gives an empty string, not nothing.
    if (!places || !places->keys.front().found || places->keys.front().valueTooLong)
        return std::nullopt;
    return places->keys.front().value;
}

std::string withProfileString(
    std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    const ProfileEntry entry{key, value};
    std::string out;
    // Only a hint: append grows the string if the edit needs more.
    out.reserve(text.size() + key.size() + value.size() + section.size() + 8);
    edit(sourceOf(text), UINT64_MAX, section, {&entry, 1}, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

std::optional<std::string> readProfileString(
    const std::string &path, std::string_view section, std::string_view key)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    const auto places = findPlaces(sourceOf(fd), profileSizeLimit, section, {key}, false);
    ::close(fd);
    if (!places || !places->keys.front().found || places->keys.front().valueTooLong)
        return std::nullopt;
    return places->keys.front().value;
}

bool writeProfileStrings(
    const std::string &path, std::string_view section, std::span<const ProfileEntry> entries)
{
    // A link to the file stays a link: the file it points to is the one replaced.
    const std::string target = followLinks(path);
    struct stat st
    {
    };
    // A stat that fails for a reason other than a missing file also lands here as not existing;
    // mayReplace below lets only ENOENT through.
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Only the position file itself is replaced. A null device keeps nothing, as asked.
        if (!isNullDevice(st))
            return false;
        std::string text;
        edit(sourceOf(std::string_view()), profileSizeLimit, section, entries,
            [&text](std::string_view piece) {
                text.append(piece);
                return true;
            });
        return writeInPlace(target, text);
    }
    if (!mayReplace(target))
        return false;
    const int fd = exists ? openRegularFile(target) : -1;
    if (exists && fd < 0)
        return false; // there, but not readable: never replace what cannot be kept
    // A file that does not exist yet is edited as empty text, so the section and keys are all
    // added.
    const Source source = fd >= 0 ? sourceOf(fd) : sourceOf(std::string_view());
    const bool replaced = replaceFile(target, [&](int out) {
        return edit(source, profileSizeLimit, section, entries,
            [out](std::string_view piece) { return writeAll(out, piece); });
    });
    // Closed only now, because edit reads the old file while replaceFile fills the new one.
    if (fd >= 0)
        ::close(fd);
    return replaced;
}

} // namespace platform
