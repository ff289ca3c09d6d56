// hxGameEntityComponentGameEntityInfo (TypeGameEntityInfo): keeps an entity template loaded
// while it exists, so that entities made from it later need no file read. Its first property
// is the template's path; it preloads that template through the entity manager when
// initialised and lets go of it when released. Given no string path, it stays inert (logged).
// Lives on the entity manager's heap like every component; used by the world's thread.
#pragma once
#include "engine/framework/component.h"

struct hxGameEntityComponentGameEntityInfo : hxGameEntityComponent {
  uint32_t hash = 0;                     // FNV-1a of the preloaded path
  uint32_t entityHandle = 0xFFFFFFFFu;   // the resident "_preloadResource" entity, or none
  uint32_t holdsTemplate = 0;            // 1 while this component holds its own use of the template

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
};
