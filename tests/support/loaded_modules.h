// Keeps every shared library loaded at the time of the call loaded until the process ends. A GL
// driver is unloaded when SDL's video quits; LeakSanitizer then finds what the driver still held
// from its globals as leaks of an unknown module, which no suppression can name. Pinned, the
// driver's memory stays reachable as it is while the driver runs. Sanitizer builds of the GL tests
// call it once a GL context exists.
#pragma once

void hxTestPinLoadedModules();
