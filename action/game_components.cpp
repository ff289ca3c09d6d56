#include "action/game_components.h"

hxGameEntityComponent* hxCreateGameActionComponent(hxHeap*, uint32_t, void*) { return nullptr; }
