#pragma once

// The foreground (active) window, as the window manager announces it, and a way to give the
// focus back to a window that had it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class XEventWatch;

// Follows the active window from the window manager's announcements, so that asking costs no
// round trip to the X server and nothing runs while nobody switches windows. Without an EWMH
// window manager it follows the input focus the same way: it hears the focus leave the window
// that has it, and only then asks where it went.
class ForegroundWatch
{
public:
    ForegroundWatch();
    ~ForegroundWatch();
    ForegroundWatch(const ForegroundWatch &) = delete;
    ForegroundWatch &operator=(const ForegroundWatch &) = delete;

    // Begins to follow the active window: a few round trips, best made once the program's
    // window is on screen. Until then there is no foreground window to tell.
    void start();
    WId foregroundWindow() const { return mActive; }
    // Called on each announcement of the active window, however short its turn, and once at
    // the start.
    void setOnChange(std::function<void()> onChange) { mOnChange = std::move(onChange); }

    // Makes the window the foreground window, as a pager would ask for it. A window that no
    // longer exists changes nothing.
    void setForegroundWindow(WId window);

private:
    // One of Qt's X events (an xcb_generic_event_t, which this header leaves to the layer).
    void hear(const void *event);
    void readActiveWindow();
    // Hears the focus leave the window (0 for none), and no longer that of the one before;
    // true when it has just begun to hear it.
    bool hearFocusOf(std::uint32_t window);

    bool mStarted = false;
    bool mEwmh = false; // the window manager announces _NET_ACTIVE_WINDOW
    std::uint32_t mActiveAtom = 0;
    std::uint32_t mCheckAtom = 0;
    WId mActive = 0;
    std::uint32_t mLastEventTime = 0; // of the user's latest action, for focus requests
    std::function<void()> mOnChange;
    // Without EWMH: another program's window that has the focus, on which this program hears
    // focus changes, and the events it heard there before.
    std::uint32_t mFocusHeard = 0; // a window
    std::uint32_t mFocusHeardMask = 0;
    std::unique_ptr<XEventWatch> mWatch;
};

} // namespace platform
