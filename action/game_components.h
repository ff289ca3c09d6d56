// The game's component factory: the entity manager calls it for every component type the engine
// does not make. The game's own component types join it as they are built; an unknown type gets
// null, which the entity manager logs. Called on the thread that loads entities.
#pragma once
#include <cstdint>

struct hxGameEntityComponent;
struct hxHeap;

hxGameEntityComponent* hxCreateGameActionComponent(hxHeap* heap, uint32_t type, void* user);
