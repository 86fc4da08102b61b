#pragma once

// The star window's gesture and display state: one record, reset each time the star is shown.

#include <QPoint>
#include <QWidget>

#include <cstdint>

struct StarState
{
    bool pressHeld = false; // a left press is being timed
    bool longPress = false; // the last left press was held long enough to toggle the photo
    std::int32_t pressTicks = 0; // press-timer ticks during the current press
    std::uint64_t pressTime = 0; // the left press's time on the X server's clock, in ms
    std::int32_t flashTicks = 0; // face-timer ticks since the face was last coloured
    bool balloonShown = false; // the balloon shows and its hide countdown runs
    std::int32_t balloonTicks = 0; // countdown ticks since the balloon was last shown
    bool photoShown = true; // the photograph is visible
    bool rightDragging = false; // a right-button drag is in progress
    QPoint rightDownPos; // cursor position when the right button went down
    QPoint dragOffset; // cursor minus the star's top-left corner at the right press
    WId starHandle = 0; // the star window's own native window
    WId lastForeground = 0; // the last active window that was not the star; kept across shows
};
