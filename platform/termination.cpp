#include "termination.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int signalPipe[2] = {-1, -1}; // the handler writes, the event loop reads

void onSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignalInLoop)
    : mOnSignal(std::move(onSignalInLoop))
{
    if (signalPipe[0] >= 0)
        return; // one per process: the signal handler has one pipe to write to
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    mNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        while (::read(signalPipe[0], &number, 1) == 1)
            mOnSignal(number);
    });
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : handled) {
        // A signal ignored at start (nohup's SIGHUP, a background job's SIGINT) was meant to be.
        struct sigaction old
        {
        };
        if (::sigaction(number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(number, &action, nullptr) == 0)
            mHandled.push_back({number, old});
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!mNotifier)
        return; // this one never took the signals over
    for (const auto &[number, old] : mHandled)
        ::sigaction(number, &old, nullptr);
    delete mNotifier;
    mNotifier = nullptr;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

} // namespace platform
