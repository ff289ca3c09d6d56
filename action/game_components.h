// The game's component factory: the entity manager calls it for every component type the engine
// does not make. The game's own component types join it as they are built; an unknown type gets
// null, which the entity manager logs. Called on the thread that loads entities.
#pragma once
#include <cstdint>

#include "engine/framework/component.h"

struct hxHeap;

// The camera trigger: placed beside a trigger region tagged 'phys', it pushes a camera zone
// into its world's camera blender while the entity named "player" stands in the trigger. The
// zone's frame and box are the trigger's ghost and box; its blend time is the owner's 'fdTm'
// block and its cameras are those of the entities named by 'cam0', 'cam1' and, when both are
// present, 'cam2' and 'cam3'. Anything missing skips the event (logged). Game-update thread.
struct hxGameActionTestComponent : hxGameEntityComponent {
  uint32_t zoneId = 0xFFFFFFFFu;  // the zone pushed on the last touch; refused zones are invalid too

  void onEvent(hxGameEventManager* events, uint32_t eventIndex) override;
};

constexpr uint32_t hxGameActionTestComponentType = 0x93940001;

hxGameEntityComponent* hxCreateGameActionComponent(hxHeap* heap, uint32_t type, void* user);
