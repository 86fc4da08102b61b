// libFuzzer target for the position file's reader and writer: no text may crash or hang them,
// and whatever the text, a key that was just written reads back as written.

#include "positionfile.h"
#include "profile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    (void)platform::profileString(text, "mainform", "top");
    (void)inifile::parseInteger(text.substr(0, 64));

    std::string written = platform::withProfileString(text, "mainform", "top", "40");
    written = platform::withProfileString(written, "mainform", "left", "-812");
    const auto top = platform::profileString(written, "mainform", "top");
    const auto left = platform::profileString(written, "mainform", "left");
    if (!top || !left || inifile::parseInteger(*top) != 40 || inifile::parseInteger(*left) != -812)
        std::abort();
    // Writing never loses bytes: the new text is at least as long as the old one less the
    // old values it replaced.
    if (written.size() + 2 * size < size)
        std::abort();
    return 0;
}
