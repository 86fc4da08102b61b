#pragma once

// SIGTERM, SIGINT and SIGHUP, the way a Linux system or a terminal ends a program, handled in
// the event loop rather than in the signal handler, where almost nothing is safe to do.

#include <QObject>

#include <functional>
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
    std::vector<int> mHandled; // the signals this object took over
};

} // namespace platform
