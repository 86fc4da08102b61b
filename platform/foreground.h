#pragma once

// The foreground (active) window, as the window manager announces it, and a way to give the
// focus back to a window that had it.

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <cstdint>

namespace platform {

// Follows the active window from the window manager's announcements, so that asking costs no
// round trip to the X server. Without an EWMH window manager it asks for the input focus.
class ForegroundWatch : public QAbstractNativeEventFilter
{
public:
    ForegroundWatch();
    ~ForegroundWatch() override;
    ForegroundWatch(const ForegroundWatch &) = delete;
    ForegroundWatch &operator=(const ForegroundWatch &) = delete;

    // Begins to follow the active window: a few round trips, best made once the program's
    // window is on screen. Until then there is no foreground window to tell.
    void start();
    WId foregroundWindow();

    // Makes the window the foreground window, as a pager would ask for it. A window that no
    // longer exists changes nothing.
    void setForegroundWindow(WId window);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void readActiveWindow();

    bool mStarted = false;
    bool mEwmh = false; // the window manager announces _NET_ACTIVE_WINDOW
    std::uint32_t mActiveAtom = 0;
    std::uint32_t mCheckAtom = 0;
    WId mActive = 0;
    std::uint32_t mLastEventTime = 0; // of the user's latest action, for focus requests
};

} // namespace platform
