#include "resources.h"

#include "programicon.xpm"

#include <cstddef>

extern const unsigned char portraitJpegBytes[];
extern const std::size_t portraitJpegBytesSize;

std::span<const unsigned char> portraitJpeg()
{
    return {portraitJpegBytes, portraitJpegBytesSize};
}

const char *const *programIcon()
{
    return programIconXpm;
}
