#pragma once

// What Qt would otherwise wake the idle program for, long after the last thing it painted.

namespace platform {

// Call once, after the application object exists. Qt's pixmap cache arms a flush timer 30 s
// after anything enters it (an icon, a styled scroll bar), and Qt's painting helper threads end
// themselves 30 s after their last job: either wakes a program that nobody touches. The cache
// is turned off (what it would save is a few small redraws) and the helper threads, at most
// one per core, stay asleep until they are needed again.
void stayAsleepWhenIdle();

} // namespace platform
