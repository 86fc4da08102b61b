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
#include <memory>
#include <string>

class QSocketNotifier;

namespace platform {

// Where the session manager is, and who the program was in it.
struct SessionInvitation
{
    std::string address; // $SESSION_MANAGER; empty without a manager
    // The client ID the manager gave this program before: carried by the command the manager
    // starts it again with, or by $DESKTOP_AUTOSTART_ID when a desktop's autostart started it.
    std::string previousId;
};

// Takes $SESSION_MANAGER and $DESKTOP_AUTOSTART_ID away from Qt (and from anything the program
// starts), to be used by a SessionClient: called before the QApplication is made.
SessionInvitation takeSessionInvitation(int argc, char **argv);

// The argument the manager's restart command gives the client ID in; the only one the program
// reads.
inline constexpr const char *clientIdOption = "--sm-client-id";

// One per process.
class SessionClient : public QObject
{
public:
    // save: saves what the session must keep, true when it could. end: the manager ends the
    // program (after the session's end). Nothing happens when the address is empty or the
    // manager cannot be reached.
    SessionClient(
        const SessionInvitation &invitation, std::function<bool()> save, std::function<void()> end);
    ~SessionClient() override;

    struct Registration; // shared with the thread that registers

private:
    void takeConnection();
    void readMessages();
    void disconnect();

    void *mConnection = nullptr; // SmcConn
    std::shared_ptr<Registration> mRegistration;
    QSocketNotifier *mNotifier = nullptr;
    std::function<bool()> mSave;
    std::function<void()> mEnd;

    friend struct SessionCallbacks;
};

} // namespace platform
