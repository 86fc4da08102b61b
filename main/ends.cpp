#include "ends.h"

#include "notices.h"
#include "tform1.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt ends the process with exit() when the connection to the X server breaks (the session
// ended without asking): the star's last known place is saved on the way out.
TForm1 *starAtExit = nullptr;

void saveOnBrokenConnection()
{
    if (starAtExit)
        starAtExit->savePositionNow();
}

} // namespace

Ends::Ends(TForm1 &star, const platform::SessionInvitation &session)
    : mStar(star), mSignals([this](int) { endWithoutAsking(); }),
      // The session is ending: keep the place, and tell the session manager whether that
      // worked.
      mSession(
          session, [this] { return !mStar.savePositionNow(); }, [this] { endWithoutAsking(); })
{
    platform::whenDestroyedFromOutside(mStar, [this] { endWithoutAsking(); });
    starAtExit = &mStar;
    static const bool hooked = std::atexit(saveOnBrokenConnection) == 0;
    (void)hooked;
}

Ends::~Ends()
{
    starAtExit = nullptr;
}

void Ends::endWithoutAsking()
{
    if (const auto error = mStar.savePositionNow()) {
        std::fprintf(stderr, "perikam: %s\n", error->c_str());
        QCoreApplication::exit(1);
    } else {
        QCoreApplication::exit(0);
    }
}
