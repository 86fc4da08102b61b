#pragma once

// SIGTERM, SIGINT and SIGHUP, the way a Linux system or a terminal ends a program, handled in
// the event loop rather than in the signal handler, where almost nothing is safe to do. A signal
// that is ignored when the program starts stays ignored.

#include <QObject>

#include <csignal>
#include <functional>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace platform {

// One per process.
class TerminationSignals : public QObject
{
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals() override;

private:
    std::function<void(int)> mOnSignal;
    QSocketNotifier *mNotifier = nullptr;
    // The signals this object took over, with what they did before: given back at the end.
    std::vector<std::pair<int, struct sigaction>> mHandled;
};

} // namespace platform
