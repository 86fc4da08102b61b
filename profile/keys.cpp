/*
 * Sets keys in one section of a profile text and leaves the bytes outside their lines as they
 * were. edit merges repeated entries, findPlaces reads the whole source and notes each key's byte
 * range, splicesFor turns the ranges into replacements and at most one insertion, and copyWith
 * reads the source again to send the result to the sink. The ranges fit only the bytes of the
 * first pass, so both passes take a fingerprint and edit compares them.
 */
#include "keys.h"

#include <algorithm>

namespace platform::ini {

std::optional<Places> findPlaces(const Source &source, std::uint64_t limit,
    std::string_view section, const std::vector<std::string_view> &keys, bool whole)
{
    Places places;
    // splicesFor pairs these with the entries by index, so the order given must be kept.
    for (std::string_view key : keys)
        places.keys.emplace_back().name = key;
    std::string_view endingBefore; // the last line ending before the current line
    const auto visit = [&](const Line &line) {
        // Only the file's last line can lack an ending. The views point at string literals in the
        // reader, so they stay valid after the line is gone.
        const std::string_view near = !line.ending.empty() ? line.ending
            : !endingBefore.empty()                        ? endingBefore
                                                           : std::string_view("\n");
        if (!line.ending.empty())
            endingBefore = line.ending;
        places.lastEnding = endingBefore;
        places.endsInNewline = !line.ending.empty();
        if (!places.sectionFound) {
            if (line.isSection(section)) {
                places.sectionFound = true;
                places.insertAt = line.end;
                places.insertEnding = near;
                places.insertNeedsEnding = line.ending.empty();
            }
            return true;
        }
        // Once set, sectionEnded stays set, so a second section of the same name is not searched.
        if (places.sectionEnded || line.header) {
            places.sectionEnded = true;
            return whole;
        }
        // With [a], x=1, an empty line and [b], each ended by "\n", insertAt stays at 8, so a new
        // key lands before the empty line.
        if (!line.blank) {
            places.insertAt = line.end;
            places.insertEnding = near;
            places.insertNeedsEnding = line.ending.empty();
        }
        bool allFound = true;
        for (Places::Key &key : places.keys) {
            // The first line with the name counts; later duplicates stay as they are.
            if (!key.found && line.isKey(key.name)) {
                key.found = true;
                key.start = line.start;
                key.end = line.end;
                key.spelling = line.key;
                key.ending = line.ending;
                key.value = line.value;
                key.valueTooLong = line.valueTooLong;
            }
            allFound = allFound && key.found;
        }
        return whole || !allFound;
    };
    LineReader reader;
    if (!reader.read(source, limit, visit))
        return std::nullopt;
    // After an early stop the reader has not set its size, and the fingerprint covers only the
    // pieces read; edit needs both and so passes whole.
    places.size = reader.size();
    places.fingerprint = reader.fingerprint();
    return places;
}

namespace {

// A change to the file: the bytes from start to end give way to the text.
struct Splice
{
    std::uint64_t start, end;
    std::string text;
};

std::vector<Splice> splicesFor(
    const Places &places, std::string_view section, const std::vector<ProfileEntry> &entries)
{
    std::vector<Splice> splices;
    std::string added;
    std::string_view eol = places.insertEnding;
    if (!places.sectionFound) {
        eol = places.lastEnding.empty() ? std::string_view("\n") : places.lastEnding;
        if (!places.endsInNewline)
            added.append(eol);
        added.append("[").append(section).append("]").append(eol);
    } else if (places.insertNeedsEnding) {
        added.append(eol); // only needed when a line is added after it
    }
    bool adding = !places.sectionFound && !entries.empty();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Places::Key &key = places.keys[i];
        if (key.found) {
            // The blanks around the name and the value go: " Name = 1" set to 5 becomes "Name=5".
            splices.push_back({key.start, key.end,
                key.spelling + "=" + std::string(entries[i].value) + std::string(key.ending)});
        } else {
            added.append(entries[i].key).append("=").append(entries[i].value).append(eol);
            adding = true;
        }
    }
    // When every key was found, added holds at most a line ending and is dropped. If the section
    // ends in x=1 without an ending, setting x to 2 and adding y=3 gives "x=2", then "\ny=3\n".
    if (adding) {
        const std::uint64_t at = places.sectionFound ? places.insertAt : places.size;
        splices.push_back({at, at, added});
    }
    // The entries can name keys in another order than the file's, while copyWith only moves
    // forward.
    std::sort(splices.begin(), splices.end(),
        [](const Splice &a, const Splice &b) { return a.start < b.start; });
    return splices;
}

// Copies the source with the splices made, in pieces; false when the source failed or was not
// what the first pass saw.
bool copyWith(const Source &source, const Places &places, const std::vector<Splice> &splices,
    const std::function<bool(std::string_view)> &sink, std::uint64_t &fingerprint)
{
    std::vector<char> buffer(pieceSize);
    Fingerprint seen;
    // Replaced bytes are read with keep false, just to enter the fingerprint. A source that ends
    // before the range does counts as failed.
    const auto copy = [&](std::uint64_t from, std::uint64_t to, bool keep) {
        while (from < to) {
            const ssize_t n = source(from, buffer.data(),
                std::size_t(std::min<std::uint64_t>(buffer.size(), to - from)));
            if (n <= 0)
                return false;
            seen.add(buffer.data(), std::size_t(n));
            if (keep && !sink(std::string_view(buffer.data(), std::size_t(n))))
                return false;
            from += std::uint64_t(n);
        }
        return true;
    };
    std::uint64_t at = 0;
    for (const Splice &splice : splices) {
        if (!copy(at, splice.start, true) || !sink(splice.text)
            || !copy(splice.start, splice.end, false))
            return false;
        at = splice.end;
    }
    if (!copy(at, places.size, true))
        return false;
    char more = 0;
    fingerprint = seen.hash;
    return source(places.size, &more, 1) == 0; // nothing was added meanwhile
}

// One entry per key, the last value given for it.
std::vector<ProfileEntry> distinctEntries(std::span<const ProfileEntry> entries)
{
    // Two entries for one key would give two splices over the same line. A=1 followed by a=2
    // leaves one entry, A=2, in the first one's position.
    std::vector<ProfileEntry> distinct;
    for (const ProfileEntry &entry : entries) {
        const auto same = std::find_if(distinct.begin(), distinct.end(),
            [&](const ProfileEntry &e) { return sameName(e.key, entry.key); });
        if (same != distinct.end())
            same->value = entry.value;
        else
            distinct.push_back(entry);
    }
    return distinct;
}

std::vector<std::string_view> keysOf(const std::vector<ProfileEntry> &entries)
{
    std::vector<std::string_view> keys;
    for (const ProfileEntry &entry : entries)
        keys.push_back(entry.key);
    return keys;
}

} // namespace

bool edit(const Source &source, std::uint64_t limit, std::string_view section,
    std::span<const ProfileEntry> given, const std::function<bool(std::string_view)> &sink)
{
    const std::vector<ProfileEntry> entries = distinctEntries(given);
    const auto places = findPlaces(source, limit, section, keysOf(entries), true);
    if (!places)
        return false;
    const std::vector<Splice> splices = splicesFor(*places, section, entries);
    std::uint64_t size = places->size;
    // A text shorter than its range wraps the unsigned difference, and the sum wraps back: 100
    // bytes with a 10-byte line replaced by 3 give 93.
    for (const Splice &splice : splices)
        size += splice.text.size() - (splice.end - splice.start);
    if (size > limit)
        return false; // never written: it could not be read back
    std::uint64_t copied = 0;
    // The sink may have received some or all of the text before this turns out false, so its
    // output counts only on true.
    return copyWith(source, *places, splices, sink, copied) && copied == places->fingerprint;
}

} // namespace platform::ini
