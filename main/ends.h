#pragma once

// The ends of the program that the star's own close does not go through: a signal, the star's
// window destroyed by another program, the session manager's end, a broken connection to the X
// server. None can be refused: each saves the star's place and, when that fails, says so.

#include "session.h"
#include "termination.h"

class TForm1;

class Ends
{
public:
    // From the moment it is made until the event loop has ended.
    Ends(TForm1 &star, const platform::SessionInvitation &session);
    // Ended on purpose: from here a broken connection has nothing left to save.
    ~Ends();

    Ends(const Ends &) = delete;
    Ends &operator=(const Ends &) = delete;

private:
    // Ends the event loop with 0, or with 1 when the place could not be saved.
    void endWithoutAsking();

    TForm1 &mStar;
    platform::TerminationSignals mSignals;
    platform::SessionClient mSession;
};
