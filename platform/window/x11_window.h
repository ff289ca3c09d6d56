// What SDL's X11 driver does not report truthfully, asked of the X server itself: the size a
// window's client area really has (SDL answers with the size it last asked for, so a full-screen
// switch that nobody carries out leaves it reporting the display's size), whether a window
// manager runs (only one carries out a full-screen request), and which events reconfigure a
// window. Every function answers for other video drivers too, as "not X11". Main thread.
// Private to the window stand-in.
#pragma once

struct SDL_Window;
struct SDL_SysWMmsg;

// The client area's size as the X server has it; false (nothing written) when the window is not
// an X11 window or the server does not answer.
bool hxWndX11ClientSize(SDL_Window* window, int* width, int* height);
// False only on X11 without a window manager that announces itself (_NET_SUPPORTING_WM_CHECK):
// there a full-screen request is never carried out.
bool hxWndX11HasWindowManager(SDL_Window* window);
// A window's geometry changed on the server (ConfigureNotify).
bool hxWndX11IsConfigure(const SDL_SysWMmsg* message);
