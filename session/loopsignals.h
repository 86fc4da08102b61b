#pragma once

// Signals handled in the event loop rather than in the signal handler, where almost nothing is
// safe to do: the handler only writes the signal's number to a socket the loop reads. A signal
// that is ignored when the program starts stays ignored.

#include <QObject>

#include <csignal>
#include <functional>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace platform {

// At most one for each signal at a time; the signals are given back as they were at its end.
class LoopSignals : public QObject
{
public:
    LoopSignals(std::vector<int> numbers, std::function<void(int signal)> onSignal,
        QObject *parent = nullptr);
    ~LoopSignals() override;

private:
    std::function<void(int)> mOnSignal;
    int mPipe[2] = {-1, -1}; // the handler writes, the event loop reads
    QSocketNotifier *mNotifier = nullptr;
    // The signals this object took over, with what they did before.
    std::vector<std::pair<int, struct sigaction>> mHandled;
};

} // namespace platform
