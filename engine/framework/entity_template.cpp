// Entity templates: reading .ent files and instancing them through the entity manager.
#include "engine/framework/entity_template.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/engine_systems.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"

namespace {

// Bytes of one attribute block in the file: kind, data, tag, size.
constexpr uint64_t kBlockBytes = 4 + 64 + 4 + 4;
// The smallest string: its length word and the NUL.
constexpr uint64_t kMinStringBytes = 4 + 1;

// Returns null both on failure and for a count of zero, so callers only test the result when the
// count is nonzero. The size check runs before the arena allocation, so a count that the remaining
// bytes cannot hold allocates nothing.
uint32_t* readWords(hxByteReader& r, hxArena& arena, uint32_t count, const char* what) {
  if (!r.fits(count, 4, what) || count == 0) return nullptr;
  uint32_t* words = arena.allocateArray<uint32_t>(count);
  if (!words) return nullptr;
  for (uint32_t i = 0; i < count; ++i) words[i] = r.u32(what);
  return words;
}

bool parseTemplate(hxByteReader& r, hxArena& arena, hxEntityTemplate* t) {
  // The 8-byte header is consumed and its values are not checked.
  r.take(2, 4, "header");
  t->dynamic = r.u32("dynamic flag");
  t->blockCount = r.u32("block count");
  // Each block takes 76 bytes in the file, so all of them are checked before any allocation.
  // Example: 10 blocks need 760 bytes left.
  if (!r.fits(t->blockCount, kBlockBytes, "blocks")) return false;
  if (t->blockCount) {
    // Blocks are stored column by column: all kinds first, then all 64-byte data slots, then all
    // tags, then all sizes.
    t->blockKinds = readWords(r, arena, t->blockCount, "block kinds");
    t->blockData = static_cast<uint8_t(*)[64]>(arena.allocate(uint64_t(t->blockCount) * 64));
    if (!t->blockKinds || !t->blockData) return false;
    r.copy(t->blockData, uint64_t(t->blockCount) * 64, "block data");
    t->blockTags = readWords(r, arena, t->blockCount, "block tags");
    t->blockSizes = readWords(r, arena, t->blockCount, "block sizes");
    if (!t->blockTags || !t->blockSizes) return false;
  }

  t->componentCount = r.u32("component count");
  // Each component takes three words (type, tag, property count), also stored as three columns.
  if (!r.fits(t->componentCount, 12, "components")) return false;
  if (t->componentCount) {
    t->componentTypes = readWords(r, arena, t->componentCount, "component types");
    t->componentTags = readWords(r, arena, t->componentCount, "component tags");
    t->propertyCounts = readWords(r, arena, t->componentCount, "property counts");
    if (!t->componentTypes || !t->componentTags || !t->propertyCounts) return false;
  }
  // The sum is kept in 64 bits so that large per-component counts cannot wrap before the size
  // check bounds it.
  uint64_t properties = 0;
  for (uint32_t c = 0; c < t->componentCount; ++c) properties += t->propertyCounts[c];
  // Each property has its kind word and at least a NUL-only string or 8 bytes of value.
  if (!r.fits(properties, 4 + kMinStringBytes, "properties")) return false;
  t->propertyCount = static_cast<uint32_t>(properties);
  if (t->propertyCount) {
    t->propertyKinds = readWords(r, arena, t->propertyCount, "property kinds");
    t->propertyValues = arena.allocateArray<uint64_t>(t->propertyCount);
    if (!t->propertyKinds || !t->propertyValues) return false;
    // Properties form one flat list: component c owns the propertyCounts[c] entries that follow
    // those of the earlier components. A string is stored as a pointer into the arena; any other
    // kind is stored as its raw 8 bytes.
    for (uint32_t p = 0; p < t->propertyCount && r.ok(); ++p) {
      if (t->propertyKinds[p] == PropertyString) {
        const char* copy = hxReadArenaString(r, arena, "string property");
        if (!copy) return false;
        t->propertyValues[p] = reinterpret_cast<uintptr_t>(copy);
      } else {
        r.copy(&t->propertyValues[p], 8, "property value");
      }
    }
  }

  t->childCount = r.u32("child count");
  // A child needs at least a 64-byte matrix and two minimal strings, which is 74 bytes.
  if (!r.fits(t->childCount, 64 + 2 * kMinStringBytes, "children")) return false;
  if (t->childCount) {
    t->childMatrices = arena.allocateArray<Matrix4x4>(t->childCount);
    t->childJoints = arena.allocateArray<const char*>(t->childCount);
    t->childPaths = arena.allocateArray<const char*>(t->childCount);
    if (!t->childMatrices || !t->childJoints || !t->childPaths) return false;
    // Matrices are copied as raw 64-byte images in the file's byte layout.
    r.copy(t->childMatrices, uint64_t(t->childCount) * 64, "child matrices");
    for (uint32_t i = 0; i < t->childCount; ++i)
      if (!(t->childJoints[i] = hxReadArenaString(r, arena, "child joint name"))) return false;
    for (uint32_t i = 0; i < t->childCount; ++i)
      if (!(t->childPaths[i] = hxReadArenaString(r, arena, "child path"))) return false;
  }
  // Failures in the reads above that were not checked one by one show up here through r.ok().
  return r.ok();
}

}  // namespace

hxEntityTemplate* hxReadEntityTemplate(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path) {
  // The template, its arrays and its strings are all placed in one arena, so a single release
  // frees them together.
  return hxParseIntoArena<hxEntityTemplate, parseTemplate>(heap, bytes, size, path, "template", 256);
}

void hxFreeEntityTemplate(hxEntityTemplate* entityTemplate) {
  if (!entityTemplate) return;
  // release works on a local copy of the arena, not through the template object.
  hxArena arena = entityTemplate->arena;
  arena.release();
}

// ---- the manager's template operations ----

hxEntityTemplate* hxGameEntityManager::loadTemplate(const char* path, uint32_t hash, void* context) {
  auto* manager = static_cast<hxGameEntityManager*>(context);
  // files is null when init was given no engine systems.
  hxFileSystem* files = manager->engineSystems ? manager->engineSystems->fileSystem : nullptr;
  hxRefusalMemo<16>& said = manager->saidTemplates;
  hxEntityTemplate* t = nullptr;
  bool zeros = false;
  const auto read = [&](const uint8_t* bytes, uint64_t size) {
    hxEntityTemplate* made = hxReadEntityTemplate(manager->heap, bytes, size, path);
    zeros = made && std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
    return made;
  };
  {
    // saidBefore holds logging for this read when the hash's fault has already been said. The
    // braces end the hold before the messages below.
    const hxLogHold saidBefore(said.holds(hash));
    t = hxUseAssetFile<hxEntityTemplate*>(files, manager->heap, path, "template", read);
  }
  if (!t) {
    // The fault is recorded, so later reads of this path stay quiet.
    said.first(hash);
    return nullptr;
  }
  t->hash = hash;
  // The file's header is not read, so a file of zeros (a copy that never got its bytes) passes
  // for a template of an entity with nothing in it, which the level's scripts then miss under
  // its name alone. A template made empty on purpose (a marker) has its header and is not said.
  if (!zeros) said.forget(hash);
  else if (said.first(hash))
    hxLogStub("template '%s': every byte is zero; it is read as an entity with no blocks and no components\n", path);
  return t;
}

void hxGameEntityManager::destroyTemplate(hxEntityTemplate* entityTemplate, void*) {
  hxFreeEntityTemplate(entityTemplate);
}

hxEntityTemplate* hxGameEntityManager::readEntityFile(const char* path) {
  // Calls the cache's loader directly, so the result is neither cached nor counted.
  return loadTemplate(path, hxHashFnv1a(path), this);
}

hxEntityTemplate* hxGameEntityManager::getEntityFile(const char* path, uint32_t hash) {
  // On a hit this adds one use; on a miss the cache loads the template through loadTemplate and
  // gives it one use.
  return templates.acquire(path, hash);
}

void hxGameEntityManager::releaseEntityFile(uint32_t hash) { templates.release(hash); }

bool hxGameEntityManager::refuseNested(uint32_t hash, const char* path) {
  // Only hashes are compared, so another path whose hash collides with one being instanced is
  // refused too.
  for (uint32_t instanced : instancing) {
    if (instanced != hash) continue;
    hxLogStub("template '%s' is already being instanced here; it is not made inside itself\n", path);
    return true;
  }
  return false;
}

hxGameEntity* hxGameEntityManager::createEntityFromFile(const char* name, const char* path,
                                                        hxEntityAttributeCallback attributeCallback,
                                                        hxEntityComponentCallback componentCallback, void* user) {
  const uint32_t hash = hxHashFnv1a(path);
  // The check runs before the acquire, so a refused nested template takes no use.
  if (refuseNested(hash, path)) return nullptr;
  hxEntityTemplate* t = getEntityFile(path, hash);
  if (!t) return nullptr;
  hxGameEntity* entity = createEntity(name, t->dynamic);
  if (!entity) {
    releaseEntityFile(hash);
    return nullptr;
  }
  // Set before instancing, so destroying the entity at any later point returns the use.
  entity->fileHash = hash;  // destroying the entity gives its use back
  instantiateEntityFile(t, entity, attributeCallback, componentCallback, user);
  return entity;
}

bool hxGameEntityManager::preloadEntityFile(hxEntityPreload* out, const char* path) {
  const uint32_t hash = hxHashFnv1a(path);
  *out = {hash, nullptr};
  if (refuseNested(hash, path)) return false;
  hxEntityTemplate* t = getEntityFile(path, hash);
  if (!t) return false;
  // getEntityFile took the entity's use; this acquire is the caller's. On a fresh load the count
  // goes from 1 to 2.
  templates.acquire(path, hash);  // the caller's own use
  if (hxGameEntity* entity = createEntity("_preloadResource", t->dynamic)) {
    entity->fileHash = hash;
    instantiateEntityFile(t, entity, nullptr, nullptr, nullptr);
    out->entity = entity;
  } else {
    releaseEntityFile(hash);  // the use the entity would have held
  }
  // Returns true even without an entity, because the caller still holds a use and must release it.
  return true;
}

namespace {

// Bytes of a block's data each kind takes from the template; 0 for kinds a template cannot make.
uint32_t templateBlockBytes(uint32_t kind, uint32_t size) {
  switch (kind) {
    // Raw keeps its stored size, capped at the 64-byte slot. Example: a size of 100 takes 64, and
    // a size of 12 takes 12.
    case AttributeRaw: return size < 64 ? size : 64;
    case AttributeString:
    case AttributeMatrix4x4: return 64;
    case AttributeWords4: return 16;
    case AttributeVector3: return 12;
    case AttributeWords2: return 8;
    case AttributeF32:
    case AttributeU32:
    case AttributeS32:
    case AttributeHash32: return 4;
    default: return 0;
  }
}

}  // namespace

void hxGameEntityManager::instantiateEntityFile(const hxEntityTemplate* t, hxGameEntity* entity,
                                                hxEntityAttributeCallback attributeCallback,
                                                hxEntityComponentCallback componentCallback, void* user) {
  if (!t || !entity) {
    hxLogStub("template: nothing to instance\n");
    return;
  }
  // The hash stays on the stack until the end, so nested instancing of the same template is
  // refused. If the push fails, the entity is left empty.
  if (!instancing.pushBack(t->hash)) return;  // logged by the array

  for (uint32_t i = 0; i < t->blockCount; ++i) {
    const uint32_t kind = t->blockKinds[i];
    const uint32_t bytes = templateBlockBytes(kind, t->blockSizes[i]);
    if (kind == AttributeString) {
      // A string block may fill all 64 bytes without a terminator, so the 65th byte ends it.
      char text[65];
      std::memcpy(text, t->blockData[i], 64);
      text[64] = '\0';
      entity->addAttributeString(t->blockTags[i], text);
    } else if (bytes || kind == AttributeRaw) {
      entity->addAttribute(t->blockTags[i], kind, t->blockData[i], bytes);
    }
  }
  if (attributeCallback)
    attributeCallback(entity, entity->blocks.data, static_cast<uint32_t>(entity->blocks.size), user);

  hxInlineArray<hxGameEntityComponent*, 8> made(heap);
  // first advances even when a component is not made, so later components still read their own
  // properties.
  uint64_t first = 0;
  for (uint32_t c = 0; c < t->componentCount; ++c) {
    const uint32_t count = t->propertyCounts[c];
    hxGameEntityComponent* component = createComponent(t->componentTypes[c], t->componentTags[c]);
    if (component) {
      // The values stay in the template, which outlives the call; a component copies what it keeps.
      component->init(engineSystems, heap, t->propertyValues + first, t->propertyKinds + first, count);
      // A component the array cannot keep is released and freed at once.
      if (!made.pushBack(component)) freeComponent(component);
    }
    first += count;
  }
  if (componentCallback) componentCallback(entity, made.data, static_cast<uint32_t>(made.size), user);
  // Components are added only after the callback has seen all of them; one the entity refuses is
  // freed.
  for (hxGameEntityComponent* component : made)
    if (!entity->addComponent(component)) freeComponent(component);

  for (uint32_t i = 0; i < t->childCount; ++i) {
    char name[hxEntityNameMaxLength + 1];
    // Example: an entity named door gets children door_child0, door_child1 and so on.
    const int length = std::snprintf(name, sizeof(name), "%s_child%i", entity->getName(), static_cast<int>(i));
    // A name that snprintf would cut short is refused, so the child is skipped rather than made
    // under a truncated name.
    if (length < 0 || static_cast<uint32_t>(length) > hxEntityNameMaxLength) {
      hxLogStub("entity '%s': the name of child %u would pass %u characters; the child is not made\n",
                entity->getName(), i, hxEntityNameMaxLength);
      continue;
    }
    // This template's hash is still on the instancing stack here, so a cycle through children is
    // refused.
    hxGameEntity* child = createEntityFromFile(name, t->childPaths[i], nullptr, nullptr, nullptr);
    if (!child) continue;
    child->flags |= FlagTemplateChild;
    if (entity->attachChild(t->childJoints[i], child, t->childMatrices[i])) continue;
    // Hanging from nothing, it still lives and dies with this entity.
    if (!entity->looseChildren.pushBack(child->handle)) {
      hxLogStub("entity '%s': no room to keep child '%s'; it is destroyed\n", entity->getName(), name);
      // Destroying the child frees its slot and its template use.
      destroyEntity(child->handle);
    }
  }
  entity->endAddingComponents();
  // The pop comes after the children and endAddingComponents, so the refusal covers the whole
  // instancing.
  instancing.removeAt(instancing.size - 1);
}

void hxGameEntityManager::freeComponent(hxGameEntityComponent* component) {
  // These are the same steps destroyEntity takes for each component, minus removeFromGameEntity,
  // because this component was never added.
  component->release(engineSystems, heap);
  hxScriptRegistry::remove(component, hxScriptKindComponent);
  hxFree(heap, component);
}
