// The game's state factory: the state manager calls it at every change of state with the game
// context record as the request. It builds the state of the record's next kind, zero-filled and
// constructed on the heap it is given, with the identifier 'STAT'. One table maps each kind to
// its constructor; a kind outside the table or a row whose state is not built yet builds the main
// menu instead (logged), so the stack never ends up empty. Main thread, between frames.
#pragma once
#include <cstdint>

#include "engine/framework/game_state.h"

hxGameStateCreated hxCreateGameState(hxHeap* heap, void* request);
