#pragma once

// Decodes a JPEG picture with libjpeg. A picture that is corrupt, truncated or not a JPEG at all
// gives no image: it never ends the program.

#include <QImage>

#include <optional>
#include <span>

namespace platform {

std::optional<QImage> decodeJpeg(std::span<const unsigned char> bytes);

} // namespace platform
