#pragma once

// Editing the keys of one section of a profile file: where they are, found in one pass, and the
// file's text copied from a source to a sink with them set, in a second pass that checks the
// source is still what the first one saw.

#include "lines.h"
#include "profile.h"

#include <optional>
#include <span>
#include <vector>

namespace platform::ini {

// Where the keys of a section live in a file, found in one pass over it.
struct Places
{
    struct Key
    {
        std::string_view name;
        bool found = false;
        std::uint64_t start = 0, end = 0; // its line
        std::string spelling; // the name as the file spells it
        std::string_view ending;
        bool valueTooLong = false;
        std::string value;
    };
    std::vector<Key> keys;
    bool sectionFound = false;
    bool sectionEnded = false;
    // Missing keys go after the section's last line that is not blank, with the line ending
    // in use there; a line ending first when that line has none.
    std::uint64_t insertAt = 0;
    std::string_view insertEnding = "\n";
    bool insertNeedsEnding = false;
    std::string_view lastEnding; // the file's last line ending, for a section added at the end
    std::uint64_t size = 0;
    bool endsInNewline = true;
    std::uint64_t fingerprint = 0; // of every byte, when read whole
};

// Finds the keys; stops early once every key is found or the section has ended, unless whole.
std::optional<Places> findPlaces(const Source &source, std::uint64_t limit,
    std::string_view section, const std::vector<std::string_view> &keys, bool whole);

// The edit that writing the entries makes, from a source to a sink, in two passes; false when
// the source failed, changed between the passes, or the result would pass the limit.
bool edit(const Source &source, std::uint64_t limit, std::string_view section,
    std::span<const ProfileEntry> given, const std::function<bool(std::string_view)> &sink);

} // namespace platform::ini
