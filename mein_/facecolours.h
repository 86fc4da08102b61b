#pragma once

#include <QColor>

// The face's colours: cyan at rest, yellow for a long press, green for a click.
namespace FaceColour {
inline const QColor Cyan{0, 255, 255};
inline const QColor Yellow{255, 255, 0};
inline const QColor Green{0, 128, 0};
} // namespace FaceColour
