/*
 * On SIGUSR1, appends one line to the file named by PERIKAM_COUNTS: the QObjects and timers found,
 * and the heap bytes in use. The signal handler only writes a byte to a socket pair. A notifier in
 * the event loop reads it and does the counting, because walking objects and allocating memory
 * must not happen inside a signal handler.
 */
#include "counts.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int countsPipe[2] = {-1, -1}; // the handler writes, the event loop reads

void onCountsSignal(int)
{
    const int saved = errno;
    const char byte = 0;
    // The socket is non-blocking, so a full buffer drops the byte instead of hanging the program
    // here.
    [[maybe_unused]] const auto written = ::write(countsPipe[1], &byte, 1);
    errno = saved;
}

void collect(QObject *object, std::unordered_set<QObject *> &seen)
{
    // The set is shared by all roots: an object reached twice counts once, and its children are
    // not walked again.
    if (!object || !seen.insert(object).second)
        return;
    for (QObject *child : object->children())
        collect(child, seen);
}

void report(const std::string &file, const std::vector<QObject *> &roots)
{
    std::unordered_set<QObject *> seen;
    collect(QCoreApplication::instance(), seen);
    for (QObject *root : roots)
        collect(root, seen);
    for (QWidget *widget : QApplication::allWidgets())
        collect(widget, seen);
    for (QWindow *window : QGuiApplication::allWindows())
        collect(window, seen);
    std::size_t timers = 0;
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        for (QObject *object : seen)
            timers += std::size_t(dispatcher->registeredTimers(object).size());
    if (std::FILE *out = std::fopen(file.c_str(), "a")) {
        // The heap figure includes the set built for this count.
        std::fprintf(out, "objects %zu timers %zu heap %zu\n", seen.size(), timers,
            std::size_t(mallinfo2().uordblks));
        std::fclose(out);
    }
}

} // namespace

void reportCountsOnSignal(std::initializer_list<QObject *> roots)
{
    const char *file = std::getenv("PERIKAM_COUNTS");
    // Without the variable the signal keeps its existing action; a second call finds the pair open
    // and changes nothing.
    if (!file || !*file || countsPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, countsPipe) != 0)
        return;
    auto *notifier
        = new QSocketNotifier(countsPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated,
        [path = std::string(file), list = std::vector<QObject *>(roots)] {
            char byte = 0;
            // Each byte gives one line, so three waiting bytes give three; the read then fails on
            // the empty socket and ends the loop.
            while (::read(countsPipe[0], &byte, 1) == 1)
                report(path, list);
        });
    struct sigaction action
    {
    };
    action.sa_handler = onCountsSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
}

} // namespace platform
