#include "loopsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// The socket each signal's number goes to (0: none), for the handler, which may read nothing
// else.
std::atomic<int> pipeFor[NSIG];

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (const int pipe = pipeFor[number].load(); pipe > 0) {
        [[maybe_unused]] const auto written = ::write(pipe, &byte, 1);
    }
    errno = saved;
}

} // namespace

LoopSignals::LoopSignals(
    std::vector<int> numbers, std::function<void(int)> onSignalInLoop, QObject *parent)
    : QObject(parent), mOnSignal(std::move(onSignalInLoop))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, mPipe) != 0)
        return;
    mNotifier = new QSocketNotifier(mPipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        while (::read(mPipe[0], &number, 1) == 1)
            mOnSignal(number);
    });
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : numbers) {
        // A signal ignored at start (nohup's SIGHUP, a background job's SIGINT) was meant to be;
        // one another object has is left to it.
        struct sigaction old
        {
        };
        if (number <= 0 || number >= NSIG || pipeFor[number].load() > 0
            || ::sigaction(number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        pipeFor[number] = mPipe[1];
        if (::sigaction(number, &action, nullptr) == 0)
            mHandled.push_back({number, old});
        else
            pipeFor[number] = 0;
    }
}

LoopSignals::~LoopSignals()
{
    for (const auto &[number, old] : mHandled) {
        ::sigaction(number, &old, nullptr);
        pipeFor[number] = 0;
    }
    delete mNotifier;
    mNotifier = nullptr;
    for (int end : mPipe)
        if (end >= 0)
            ::close(end);
}

} // namespace platform
