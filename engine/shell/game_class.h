// The script class Game: the application object seen from scripts (its window, its swap chain,
// and the making of script-driven game states), and the Lua base class scripts derive their
// game classes from. It lives with the shell because it reads hxGame; the shell hands its
// factory to the engine's class table before the script host starts.
#pragma once

struct hxScriptClass;
struct hxScriptEngine;

// A new binder of the Game class on the host's heap; null (logged) when out of memory.
hxScriptClass* hxScriptBindGameCreate(hxScriptEngine* host);
