// The OpenGL back end of the graphics device: an OpenGL 4.5 core context through SDL2 (Mesa's
// llvmpipe on a machine without a GPU) that executes what the stand-in validated. Registering it
// makes every device created afterwards ask for a context; without one (no GL 4.5, SDL's dummy
// driver, HX_GFX_BACKEND=stand-in) the device stays on the stand-in alone and one line is logged.
// Only the program, the back end's tests and the golden tests register it.
#pragma once

// Installs the back end's factory (hxGpuSetExecutorFactory). Process-wide; call before the
// device is created, on the thread that will use it.
void hxGpuGlRegister();
