// hxEntityTemplate: one parsed entity template (.ent file): the attribute blocks, the
// components with their property values and kinds, and the children to hang from named joints.
// The entity manager reads each template once into its cache and instances it as often as
// asked (hxGameEntityManager::createEntityFromFile). A template and everything it points at
// live in one arena on the manager's heap and are freed together when its last use goes.
// Read-only once parsed; used by the thread that uses the manager.
#pragma once
#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/math.h"

struct hxHeap;

struct hxEntityTemplate {
  uint32_t dynamic;  // non-zero: entities made from it are dynamic
  uint32_t hash;     // FNV-1a of its path, its cache key
  uint32_t blockCount;
  uint32_t componentCount;
  uint32_t propertyCount;  // of all components together
  uint32_t childCount;
  uint32_t* blockKinds;      // hxEntityAttributeKind as the file gives it
  uint8_t (*blockData)[64];
  uint32_t* blockTags;
  uint32_t* blockSizes;      // bytes of a kind-0 block's data
  uint32_t* componentTypes;
  uint32_t* componentTags;
  uint32_t* propertyCounts;  // per component
  uint32_t* propertyKinds;   // hxPropertyKind; PropertyString values are pointers to copies
  uint64_t* propertyValues;  // components' slices one after another
  Matrix4x4* childMatrices;  // offset from the joint
  const char** childJoints;
  const char** childPaths;
  hxArena arena;  // holds this record too
};

// Parses a template image. Every count, string and section is checked against the image; a
// bad image gives null, logged with path and the field at fault, and leaves nothing allocated.
hxEntityTemplate* hxReadEntityTemplate(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path);
// Frees a template and everything it holds. Null is ignored.
void hxFreeEntityTemplate(hxEntityTemplate* entityTemplate);
