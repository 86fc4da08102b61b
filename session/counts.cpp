/*
 * Counts the program's Qt objects, their timers and its heap use when a signal asks for it. The
 * object trees are gathered into one set, and the event dispatcher is then asked for the timers of
 * each object in it. LoopSignals runs the report from the event loop, where allocating and opening
 * a file are allowed.
 */
#include "counts.h"

#include "loopsignals.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include <malloc.h>

namespace platform {

namespace {

void collect(QObject *object, std::unordered_set<QObject *> &seen)
{
    // The set also stops the walk at objects already reached, so overlapping roots are counted
    // once.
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
        std::fprintf(out, "objects %zu timers %zu heap %zu\n", seen.size(), timers,
            std::size_t(mallinfo2().uordblks));
        std::fclose(out);
    }
}

} // namespace

// The roots are kept as plain pointers and walked at each signal, so they must live as long as
// signals are handled.
void reportCountsOnSignal(std::initializer_list<QObject *> roots)
{
    const char *file = std::getenv("PERIKAM_COUNTS");
    static bool asked = false;
    if (!file || !*file || asked)
        return;
    asked = true;
    // The application object is the parent and deletes this at its end.
    new LoopSignals(
        {SIGUSR1},
        [path = std::string(file), list = std::vector<QObject *>(roots)](
            int) { report(path, list); },
        QCoreApplication::instance());
}

} // namespace platform
