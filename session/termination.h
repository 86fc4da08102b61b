#pragma once

// SIGTERM, SIGINT and SIGHUP, the way a Linux system or a terminal ends a program, handled in
// the event loop (LoopSignals).

#include "loopsignals.h"

namespace platform {

class TerminationSignals : public LoopSignals
{
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal)
        : LoopSignals({SIGTERM, SIGINT, SIGHUP}, std::move(onSignal))
    {
    }
};

} // namespace platform
