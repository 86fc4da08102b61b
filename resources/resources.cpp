/*
 * Hands out pictures and text built into the program as pointers and views of static data, so a
 * caller has nothing to free.
 */
#include "resources.h"

#include "menuicons.xpm"
#include "programicon.xpm"

#include <cstddef>

extern const unsigned char portraitJpegBytes[];
extern const std::size_t portraitJpegBytesSize;
extern const unsigned char helpTextBytes[];
extern const std::size_t helpTextBytesSize;

std::span<const unsigned char> portraitJpeg()
{
    return {portraitJpegBytes, portraitJpegBytesSize};
}

const char *const *programIcon()
{
    return programIconXpm;
}

const char *const *menuIcon(int index)
{
    static const char *const *const icons[] = {arrowDownXpm, noEntryXpm, helpBookXpm, doorXpm};
    // The 4 must match the length of the list; an index outside 0 to 3 gives null.
    return index >= 0 && index < 4 ? icons[index] : nullptr;
}

std::string_view helpText()
{
    return {reinterpret_cast<const char *>(helpTextBytes), helpTextBytesSize};
}
