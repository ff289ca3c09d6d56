// GameLevel: a loaded level's entities by name, the transforms its file gives them and its named
// groups. Entity ids are the level's handles pushed signed (an entry that was skipped at load
// holds no entity: -1); a name that matches nothing gives -65536. A group index of -1 or past the
// group list, or a position past the group's count, gives -65536, the identity or 0, logged; so
// does a null level. Used by the thread that runs Lua.
#include <cstring>

#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/level.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr int32_t kNoEntity = int32_t(0xFFFF0000u);

hxGameLevel* levelOf(hxGameLevel* level, const char* function) {
  if (!level || !level->file) {
    hxLogStub("script: GameLevel.%s without a level\n", function);
    return nullptr;
  }
  return level;
}

// The entry index of the group's member at position, or -1 (logged) when either is outside.
int64_t memberOf(const hxGameLevel* level, int32_t group, int32_t position, const char* function) {
  if (group >= 0 && uint32_t(group) < level->file->groupCount && position >= 0) {
    const uint32_t* members = level->file->groupLists[group];
    if (uint32_t(position) < members[0]) return members[1 + position];
  }
  hxLogStub("script: GameLevel.%s refused member %d of group %d\n", function, position, group);
  return -1;
}

int32_t getEntityByName(hxGameLevel* level, const char* name) {
  level = levelOf(level, "getEntityByName");
  const hxGameEntity* entity = level ? level->getEntityByName(name) : nullptr;
  return entity ? int32_t(entity->handle) : kNoEntity;
}

// The file's transform of the first entry whose entity bears the name, not where it is now.
Matrix4x4 getEntityTransformByName(hxGameLevel* level, const char* name) {
  level = levelOf(level, "getEntityTransformByName");
  for (uint32_t e = 0; level && name && e < level->file->entryCount; ++e) {
    const hxGameEntity* entity = level->getEntity(e);
    if (entity && std::strcmp(entity->getName(), name) == 0) return level->file->entryMatrices[e];
  }
  if (level) hxLogStub("script: GameLevel.getEntityTransformByName: no entity named %s\n", name ? name : "(none)");
  return hxMatrix4x4Identity();
}

int32_t getGroupIdx(hxGameLevel* level, const char* name) {
  level = levelOf(level, "getGroupIdx");
  return level ? level->getGroupIdx(name) : -1;
}

uint32_t getGroupEntityNum(hxGameLevel* level, int32_t group) {
  level = levelOf(level, "getGroupEntityNum");
  if (!level) return 0;
  if (group >= 0 && uint32_t(group) < level->file->groupCount) return level->file->groupLists[group][0];
  hxLogStub("script: GameLevel.getGroupEntityNum refused group %d\n", group);
  return 0;
}

int32_t getGroupEntity(hxGameLevel* level, int32_t group, int32_t position) {
  level = levelOf(level, "getGroupEntity");
  const int64_t entry = level ? memberOf(level, group, position, "getGroupEntity") : -1;
  return entry < 0 ? kNoEntity : int32_t(level->entities[entry]);
}

Matrix4x4 getGroupEntityLevelTransform(hxGameLevel* level, int32_t group, int32_t position) {
  level = levelOf(level, "getGroupEntityLevelTransform");
  const int64_t entry = level ? memberOf(level, group, position, "getGroupEntityLevelTransform") : -1;
  return entry < 0 ? hxMatrix4x4Identity() : level->file->entryMatrices[entry];
}

const hxScriptFunction kFunctions[] = {
    {"getEntityByName", hxScriptFn<getEntityByName>},
    {"getEntityTransformByName", hxScriptFn<getEntityTransformByName>},
    {"getGroupIdx", hxScriptFn<getGroupIdx>},
    {"getGroupEntityNum", hxScriptFn<getGroupEntityNum>},
    {"getGroupEntity", hxScriptFn<getGroupEntity>},
    {"getGroupEntityLevelTransform", hxScriptFn<getGroupEntityLevelTransform>},
};
const hxScriptClassDesc kClass = hxScriptClassOf("GameLevel", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"getEntityByName", "-65536"},
    {"getEntityTransformByName", "ptr"},
    {"getGroupIdx", "-1"},
    {"getGroupEntityNum", "0"},
    {"getGroupEntity", "-65536"},
    {"getGroupEntityLevelTransform", "ptr"},
};

}  // namespace

const hxScriptFallback* hxScriptGameLevelFallbacks(uint32_t* count) {
  *count = uint32_t(sizeof kFallbacks / sizeof kFallbacks[0]);
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameLevelCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kClass);
}
