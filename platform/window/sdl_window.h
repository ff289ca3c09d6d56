// The SDL side of the window stand-in's windows, for the rest of platform/ only (the GL back end
// presents into them by a swap): the engine never sees SDL. Main thread.
#pragma once

struct SDL_Window;

// Windows created from now on can take a GL context (SDL_WINDOW_OPENGL) where the video driver
// offers GL; where it does not (the dummy driver) they are made as before. The read-back
// presenter keeps working on either kind.
void hxWndSdlUseOpenGl(bool use);

// The SDL window of a live window handle, and its client size as last told its owner (the X
// server's size, 0 x 0 while minimised); null, nothing written, for anything else.
SDL_Window* hxWndSdlWindow(void* window, int* width, int* height);
