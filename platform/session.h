#pragma once

// The X session manager (XSMP, named by $SESSION_MANAGER), spoken to by the program itself
// rather than by Qt: at the session's end the manager asks the program to save, and is told
// whether the save succeeded (Qt can report a failure only by cancelling the logout, which a
// position file that cannot be written would then do at every logout). The program never asks
// the user anything at that moment, so it never holds the logout up. If the manager goes away
// while the program runs, the program runs on without it (the ICE library's own handling of a
// broken connection would end the process).

#include <QObject>

#include <functional>
#include <string>

class QSocketNotifier;

namespace platform {

// Takes $SESSION_MANAGER away from Qt, to be used by a SessionClient: called before the
// QApplication is made. Returns the manager's address, empty without one.
std::string takeSessionManagerFromQt();

// One per process.
class SessionClient : public QObject
{
public:
    // save: saves what the session must keep, true when it could. end: the manager ends the
    // program (after the session's end). Nothing happens when the address is empty or the
    // manager cannot be reached.
    SessionClient(
        const std::string &address, std::function<bool()> save, std::function<void()> end);
    ~SessionClient() override;

    bool connected() const { return mConnection != nullptr; }

private:
    void readMessages();
    void disconnect();

    void *mConnection = nullptr; // SmcConn
    QSocketNotifier *mNotifier = nullptr;
    std::function<bool()> mSave;
    std::function<void()> mEnd;

    friend struct SessionCallbacks;
};

} // namespace platform
