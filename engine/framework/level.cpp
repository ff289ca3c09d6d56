/*
 * Reads a level image into an arena and answers queries about the result. parseLevel takes its
 * sections in file order: header and version 1 to 3, named groups of entry indices, the entries,
 * sequences, light maps from version 2, and static objects with culling cells from version 3. Each
 * count is checked against the bytes left before anything is allocated. hxGameLevel applies an
 * entry's overrides to an entity made from it, through callbacks that receive a
 * hxLevelEntryContext. It also maps entry and group indices to entities and transforms.
 */
#include "engine/framework/level.h"

#include <cstring>

#include "engine/core/asset_file.h"
#include "engine/core/byte_reader.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world_manager.h"

namespace {

// A string takes at least a 4-byte length and one byte, the least that r.fits may assume per
// string; e.g. 1,000 strings cannot fit in 4,000 remaining bytes.
constexpr uint64_t kMinStringBytes = 4 + 1;
constexpr uint32_t kTexturesPerLightMap = 2;

// Payload of each override kind: a count of 32-bit words, or a string.
struct Payload {
  uint32_t words;
  bool string;
};
// Indexed by override kind; readComponentOverride reads this many words, or one string, after the
// kind.
constexpr Payload kPayloads[OverrideKindCount] = {
    {6, false}, {4, false}, {0, true},  {0, true},  {3, false}, {5, false}, {3, false},
    {10, false}, {2, false}, {4, false}, {0, true}, {3, false}, {0, true},  {0, true},
};

// count strings into a new array; null (failed or exhausted) unless count is 0.
const char** readStrings(hxByteReader& r, hxArena& arena, uint64_t count, const char* what, bool* ok) {
  *ok = false;
  // The size check runs even for zero, and a zero count gives null with ok set, so callers test ok
  // rather than the pointer.
  if (!r.fits(count, kMinStringBytes, what)) return nullptr;
  if (count == 0) {
    *ok = true;
    return nullptr;
  }
  const char** strings = arena.allocateArray<const char*>(count);
  if (!strings) return nullptr;
  for (uint64_t i = 0; i < count; ++i)
    if (!(strings[i] = hxReadArenaString(r, arena, what))) return nullptr;
  *ok = true;
  return strings;
}

bool readEntry(hxByteReader& r, hxArena& arena, uint32_t version, hxLevelEntry* entry) {
  if (!(entry->templatePath = hxReadArenaString(r, arena, "template path"))) return false;
  if (!(entry->name = hxReadArenaString(r, arena, "entity name"))) return false;
  // Version 1 entries end after the name; their override counts and arrays are not written here.
  if (version < 2) return true;
  entry->attributeOverrideCount = r.u32("attribute override count");
  // The record's in-memory size serves as the least number of file bytes per override.
  if (!r.fits(entry->attributeOverrideCount, sizeof(hxAttributeOverride), "attribute overrides")) return false;
  if (entry->attributeOverrideCount) {
    entry->attributeOverrides = arena.allocateArray<hxAttributeOverride>(entry->attributeOverrideCount);
    if (!entry->attributeOverrides) return false;
    for (uint32_t i = 0; i < entry->attributeOverrideCount; ++i) {
      hxAttributeOverride& o = entry->attributeOverrides[i];
      o.tag = r.u32("attribute override");
      o.kind = r.u32("attribute override");
      r.copy(o.data, sizeof(o.data), "attribute override");
    }
  }
  entry->componentOverrideCount = r.u32("component override count");
  // 12 bytes are the tag, type and kind that each override starts with.
  if (!r.fits(entry->componentOverrideCount, 12, "component overrides")) return false;
  if (entry->componentOverrideCount) {
    entry->componentOverrides = arena.allocateArray<hxComponentOverride>(entry->componentOverrideCount);
    if (!entry->componentOverrides) return false;
    for (uint32_t i = 0; i < entry->componentOverrideCount; ++i)
      if (!hxGameLevel::readComponentOverride(r, &entry->componentOverrides[i])) return false;
  }
  // The attribute override reads are not checked one by one; the reader's state is tested here.
  return r.ok();
}

// Every index of a u16 list below limit.
bool indicesBelow(const uint16_t* list, uint64_t count, uint32_t limit) {
  for (uint64_t i = 0; i < count; ++i)
    if (list[i] >= limit) return false;
  return true;
}

bool readCells(hxByteReader& r, hxArena& arena, hxLevelFile* f) {
  const uint32_t c = f->cells.cellCount;
  // Each cell takes a 64-byte matrix, three floats of half extent and four 32-bit list counts, so
  // a cell count that cannot fit is refused before the three allocations.
  if (!r.fits(c, 64 + 12 + 16, "cells")) return false;
  auto* matrices = arena.allocateArray<Matrix4x4>(c);
  auto* extents = arena.allocateArray<float>(uint64_t(c) * 3);
  auto* counts = arena.allocateArray<uint32_t>(uint64_t(c) * 4);
  if (!matrices || !extents || !counts) return false;
  r.copy(matrices, uint64_t(c) * 64, "cell matrices");
  for (uint64_t i = 0; i < uint64_t(c) * 3; ++i) extents[i] = r.f32("cell half extents");
  // The counts are stored kind by kind. With 2 cells, counts[0..1] are the visible-object counts
  // of cells 0 and 1, counts[2..3] their visible-cell counts, and so on.
  for (uint64_t i = 0; i < uint64_t(c) * 4; ++i) counts[i] = r.u32("cell list counts");
  if (!r.ok()) return false;
  // Visible objects and casters index the level's meshes, visible and shadow cells its cells.
  const uint32_t limits[4] = {f->staticObjectCount, c, f->staticObjectCount, c};
  const char* names[4] = {"visible objects", "visible cells", "visible casters", "shadow cells"};
  for (int kind = 0; kind < 4; ++kind) {
    uint64_t total = 0;
    // One kind's lists are concatenated over all cells, so the list length is the sum of that
    // kind's counts.
    for (uint32_t i = 0; i < c; ++i) total += counts[uint64_t(kind) * c + i];
    if (!r.fits(total, 2, names[kind])) return false;
    uint16_t* list = arena.allocateArray<uint16_t>(total);
    // A zero total may give a null allocation, which is not treated as a failure.
    if (total && !list) return false;
    for (uint64_t i = 0; i < total; ++i) list[i] = r.u16(names[kind]);
    // Each index is range-checked here, so later lookups into meshes or cells stay in bounds.
    if (!indicesBelow(list, total, limits[kind])) return r.fail(names[kind]);
    f->cells.lists[kind] = list;
  }
  // The three arrays are stored only after all four lists have passed.
  f->cells.boxMatrices = matrices;
  f->cells.halfExtents = extents;
  f->cells.counts = counts;
  return true;
}

bool parseLevel(hxByteReader& r, hxArena& arena, hxLevelFile* f) {
  bool ok = false;
  // The header word is read but not compared.
  r.u32("header");
  f->version = r.u32("version");
  // Testing r.ok() first lets a truncated image report the header rather than the version.
  if (r.ok() && (f->version < 1 || f->version > 3)) return r.fail("version");

  f->groupCount = r.u32("group count");
  f->groupNames = readStrings(r, arena, f->groupCount, "group names", &ok);
  if (!ok) return false;
  if (f->groupCount && !(f->groupLists = arena.allocateArray<uint32_t*>(f->groupCount))) return false;
  for (uint32_t g = 0; g < f->groupCount; ++g) {
    const uint32_t n = r.u32("group size");
    if (!r.fits(n, 4, "group entries")) return false;
    // The extra slot holds the member count at list[0], with members at 1..n, as groupMember and
    // getGroupEntityNum expect.
    uint32_t* list = arena.allocateArray<uint32_t>(uint64_t(n) + 1);
    if (!list) return false;
    list[0] = n;
    for (uint32_t i = 1; i <= n; ++i) list[i] = r.u32("group entries");
    f->groupLists[g] = list;
  }

  f->entryCount = r.u32("entry count");
  // Each entry takes at least 4 bytes of flags, a 64-byte matrix and two strings.
  if (!r.fits(f->entryCount, 4 + 64 + 2 * kMinStringBytes, "entries")) return false;
  if (f->entryCount) {
    f->entryFlags = arena.allocateArray<uint32_t>(f->entryCount);
    f->entryMatrices = arena.allocateArray<Matrix4x4>(f->entryCount);
    f->entries = arena.allocateArray<hxLevelEntry>(f->entryCount);
    if (!f->entryFlags || !f->entryMatrices || !f->entries) return false;
    // Entries are laid out as parallel arrays: all flags, then all matrices in one block, then
    // each entry's strings and overrides.
    for (uint32_t i = 0; i < f->entryCount; ++i) f->entryFlags[i] = r.u32("entry flags");
    r.copy(f->entryMatrices, uint64_t(f->entryCount) * 64, "entry matrices");
    for (uint32_t i = 0; i < f->entryCount; ++i)
      if (!readEntry(r, arena, f->version, &f->entries[i])) return false;
  }
  // Group members can be checked only now, because the entry count follows the groups in the file.
  for (uint32_t g = 0; g < f->groupCount; ++g)
    for (uint32_t i = 1; i <= f->groupLists[g][0]; ++i)
      if (f->groupLists[g][i] >= f->entryCount) return r.fail("group entry index");

  f->sequenceCount = r.u32("sequence count");
  if (!r.fits(f->sequenceCount, 2 * kMinStringBytes, "sequences")) return false;
  if (f->sequenceCount) {
    f->sequencePaths = arena.allocateArray<const char*>(f->sequenceCount);
    f->sequenceNames = arena.allocateArray<const char*>(f->sequenceCount);
    if (!f->sequencePaths || !f->sequenceNames) return false;
    for (uint32_t i = 0; i < f->sequenceCount; ++i) {
      if (!(f->sequencePaths[i] = hxReadArenaString(r, arena, "sequence path"))) return false;
      if (!(f->sequenceNames[i] = hxReadArenaString(r, arena, "sequence name"))) return false;
    }
  }

  if (f->version >= 2) {
    f->lightMapCount = r.u32("light map count");
    const uint32_t perLightMap = r.u32("textures per light map");
    // Light maps must come with exactly two textures each; with no light maps, the value is not
    // checked.
    if (r.ok() && f->lightMapCount && perLightMap != kTexturesPerLightMap) return r.fail("textures per light map");
    f->lightMapNames = readStrings(r, arena, uint64_t(f->lightMapCount) * kTexturesPerLightMap, "light maps", &ok);
    if (!ok) return false;
    if (f->lightMapCount) {
      // Only room for the texture pointers is made here; the parser does not fill it.
      f->lightMapTextures = arena.allocateArray<hxTexture*>(uint64_t(f->lightMapCount) * kTexturesPerLightMap);
      if (!f->lightMapTextures) return false;
    }
  }

  if (f->version >= 3) {
    f->staticObjectCount = r.u32("static object count");
    f->cells.cellCount = r.u32("cell count");
    f->cells.staticObjectCount = f->staticObjectCount;
    // Cell data is in the image only when both counts are non-zero.
    if (r.ok() && f->staticObjectCount && f->cells.cellCount && !readCells(r, arena, f)) return false;
    if (!f->staticObjectCount) f->cells.cellCount = 0;  // cell data is read only with both counts
  }
  return r.ok();
}

}  // namespace

hxLevelFile* hxReadLevelFile(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path) {
  return hxParseIntoArena<hxLevelFile, parseLevel>(heap, bytes, size, path, "level", 1024);
}

void hxFreeLevelFile(hxLevelFile* file) {
  if (!file) return;
  // The arena is copied out before release, so releasing does not read through a record that may
  // lie in the memory being freed.
  hxArena arena = file->arena;
  arena.release();
}

// ---- component overrides ----

bool hxGameLevel::readComponentOverride(hxByteReader& r, hxComponentOverride* out) {
  // Zeroing first leaves the string terminated when it is shorter than the field, and clears
  // unused payload words.
  std::memset(out, 0, sizeof(*out));
  out->tag = r.u32("component override");
  out->type = r.u32("component override");
  out->kind = r.u32("component override");
  // An unknown kind is kept with no payload and still counts as read; applyComponentOverrides
  // skips it.
  if (!r.ok() || out->kind >= OverrideKindCount) return r.ok();
  const Payload& payload = kPayloads[out->kind];
  if (payload.string) {
    uint32_t length = 0;
    const char* chars = r.string(&length, "override string");
    if (chars) std::memcpy(out->value.string, chars, length);
  } else {
    for (uint32_t i = 0; i < payload.words; ++i) out->value.words[i] = r.u32("override payload");
  }
  return r.ok();
}

void hxGameLevel::applyAttributeOverrides(hxGameEntity*, hxGameEntityAttribute** blocks, uint32_t count, void* user) {
  const hxLevelEntry* entry = static_cast<hxLevelEntryContext*>(user)->entry;
  for (uint32_t o = 0; o < entry->attributeOverrideCount; ++o) {
    const hxAttributeOverride& override = entry->attributeOverrides[o];
    // Above kind 12 blocks hold pointers (the world, links, joints): a file never writes those.
    if (override.kind > AttributeHash32) continue;
    for (uint32_t b = 0; b < count; ++b) {
      hxGameEntityAttribute* block = blocks[b];
      // Only the first block with the same tag and kind takes the override.
      if (block->tag != override.tag || block->kind != override.kind) continue;
      std::memcpy(block->data.bytes, override.data, sizeof(override.data));
      // Forcing the last byte to zero keeps a string block terminated, whatever the file wrote.
      if (block->kind == AttributeString) block->data.bytes[sizeof(block->data.bytes) - 1] = '\0';
      break;
    }
  }
}

void hxGameLevel::applyComponentOverrides(hxGameEntity* entity, hxGameEntityComponent** components, uint32_t count,
                                          void* user) {
  const hxLevelEntryContext* context = static_cast<hxLevelEntryContext*>(user);
  const hxGameWorldManager* manager = context->manager;
  hxGameEngineSystems* systems = manager->engineSystems;
  const hxLevelEntry* entry = context->entry;
  for (uint32_t o = 0; o < entry->componentOverrideCount; ++o) {
    const hxComponentOverride& override = entry->componentOverrides[o];
    hxGameEntityComponent* component = nullptr;
    for (uint32_t c = 0; c < count && !component; ++c)
      if (components[c]->tag == override.tag && components[c]->type == override.type) component = components[c];
    if (!component || override.kind == OverrideIgnored || override.kind >= OverrideKindCount) continue;

    if (override.kind == OverrideReinitialise) {
      hxHeap* heap = systems && systems->entityManager ? systems->entityManager->heap : nullptr;
      // A PropertyString value is a pointer carried in 64 bits, so the override's string is passed
      // to init as a one-property list.
      const uint64_t value = reinterpret_cast<uintptr_t>(override.value.string);
      const uint32_t kind = PropertyString;
      // Releasing before init lets the component start again from the override's string alone.
      component->release(systems, heap);
      component->init(systems, heap, &value, &kind, 1);
      continue;
    }
    const hxComponentOverrideFunction apply = manager->findComponentOverride(override.kind, component->type);
    if (!apply) {
      hxLogStub("entity '%s': override kind %u for component type %u is not available; skipped\n",
                entity->getName(), override.kind, component->type);
      continue;
    }
    // A shape resized inside a world leaves it and comes back at the same place.
    hxGameWorld* world = nullptr;
    Matrix4x4 place = hxMatrix4x4Identity();
    if (override.kind == OverrideBodyShapeSize || override.kind == OverrideTriggerShapeSize) {
      world = entity->getWorld();
      if (const Matrix4x4* transform = entity->getWorldTransform()) place = *transform;
    }
    // Removal and re-adding happen only for the two shape-size kinds, at the identity when the
    // entity has no world transform.
    if (world) component->removeFromWorld(world);
    apply(systems, component, &override);
    if (world) component->addToWorld(world, place);
  }
}

// ---- queries ----

uint32_t hxGameLevel::entryCount() const { return file->entryCount; }

hxGameEntity* hxGameLevel::getEntity(uint32_t entry) const {
  // The entry's stored handle is resolved through the entity manager on each call.
  return entry < file->entryCount && entityManager ? entityManager->getEntity(entities[entry]) : nullptr;
}

hxGameEntity* hxGameLevel::getEntityByName(const char* name) const {
  if (!name) return nullptr;
  for (uint32_t i = 0; i < file->entryCount; ++i) {
    hxGameEntity* entity = getEntity(i);
    // The search runs in entry order; the first entity with the name wins, and entries with no
    // entity are skipped.
    if (entity && std::strcmp(entity->getName(), name) == 0) return entity;
  }
  return nullptr;
}

int32_t hxGameLevel::getGroupIdx(const char* name) const {
  for (uint32_t g = 0; name && g < file->groupCount; ++g)
    if (std::strcmp(file->groupNames[g], name) == 0) return static_cast<int32_t>(g);
  return -1;
}

namespace {

// The entry index of member i of group, or -1 (logged) when either is out of range.
int64_t groupMember(const hxLevelFile* file, int32_t group, uint32_t i) {
  if (group < 0 || static_cast<uint32_t>(group) >= file->groupCount || i >= file->groupLists[group][0]) {
    hxLogStub("level: group %d has no member %u\n", group, i);
    return -1;
  }
  // Members sit one past their index because list[0] holds the count; e.g. member 0 is
  // groupLists[g][1].
  return file->groupLists[group][i + 1];
}

}  // namespace

uint32_t hxGameLevel::getGroupEntityNum(int32_t group) const {
  if (group < 0 || static_cast<uint32_t>(group) >= file->groupCount) {
    hxLogStub("level: there is no group %d\n", group);
    return 0;
  }
  return file->groupLists[group][0];
}

uint32_t hxGameLevel::getGroupEntity(int32_t group, uint32_t i) const {
  const int64_t entry = groupMember(file, group, i);
  const hxGameEntity* entity = entry < 0 ? nullptr : getEntity(static_cast<uint32_t>(entry));
  // Out-of-range indices and entries without an entity both give hxEntityHandleNone.
  return entity ? entity->handle : hxEntityHandleNone;
}

const Matrix4x4* hxGameLevel::getGroupEntityLevelTransform(int32_t group, uint32_t i) const {
  const int64_t entry = groupMember(file, group, i);
  // This is the matrix read from the file for the entry, not the entity's current transform, and
  // it lives as long as the file.
  return entry < 0 ? nullptr : &file->entryMatrices[entry];
}
