// The OpenGL back end of the graphics device: an OpenGL 4.5 core context through SDL2 (Mesa's
// llvmpipe on a machine without a GPU) that executes what the stand-in validated. Registering it
// makes every device created afterwards ask for a context; without one (no GL 4.5, SDL's dummy
// driver, HX_GFX_BACKEND=stand-in) the device stays on the stand-in alone and one line is logged.
// Only the program, the back end's tests and the golden tests register it.
#pragma once

// Installs the back end's factory (hxGpuSetExecutorFactory), and windows created afterwards can
// take the back end's context. Process-wide; call before the windows and the device are created,
// on the thread that will use them.
void hxGpuGlRegister();

// Devices created afterwards present by a GL swap on the swap chain's window (the back buffer
// blitted into it, no display wait of its own) instead of reading the frame back into the
// presenter; HX_GFX_PRESENT=read-back keeps the read-back. A frame still goes to the presenter
// where the window cannot take the context. Off by default: tests that install a presenter read
// the presented picture through it.
void hxGpuGlPresentBySwap(bool bySwap);

// Whether devices created afterwards log the line naming the back end they chose (on by default).
// The program turns it off and names the back end in its own start-up line, beside its quality
// level and scene scale; the fall-back's line is logged either way.
void hxGpuGlLogBackEnd(bool log);
