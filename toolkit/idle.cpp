#include "idle.h"

#include <QPixmapCache>
#include <QThreadPool>

namespace platform {

void stayAsleepWhenIdle()
{
    QPixmapCache::setCacheLimit(0); // nothing enters it, so its timer never starts
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
}

} // namespace platform
