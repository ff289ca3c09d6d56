// The program's entry: starts the Steam client, derives the executable and save folders, fills
// the engine configuration, creates the window with the engine behind it, starts the game and
// pumps messages until the last window has closed. SIGINT and SIGTERM quit as closing the window
// does from its first step to its return, whenever they come. Main thread; called once per process
// (the application's window table is never reused).
#pragma once

class hxGame;

// Exit codes: 0 after the last window closed, 1 when the Steam client could not start, 2 when
// the engine, its graphics device, the window or the game could not start (what was made is
// released first).
int hxAppMain(hxGame* game);
