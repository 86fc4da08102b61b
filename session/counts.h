#pragma once

// A window into the program for the soak test: with PERIKAM_COUNTS naming a file, each SIGUSR1
// appends to it one line, "objects N timers M heap B": the Qt objects the program holds, the Qt
// timers they run, and the bytes it has allocated and not freed. Without the variable nothing is
// installed.

#include <QObject>

#include <initializer_list>

namespace platform {

// Call once the application exists. The roots are objects without a parent (widgets and
// windows are found anyway).
void reportCountsOnSignal(std::initializer_list<QObject *> roots);

} // namespace platform
