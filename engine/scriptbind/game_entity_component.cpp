// GameEntityComponent (every component: owner, tag, manager, world membership, reset, and the
// type and priority constants), GameEntityComponentGameEntityInfo and GameEntityComponentScript.
// Each native first checks its component argument: null or a type the class does not accept
// gives the empty result, logged.
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/game_entity_info.h"
#include "engine/framework/world.h"
#include "engine/framework/entity.h"
#include "engine/script/script_object.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/entity_access.h"

// Declared beside the Script component, whose header names a type as the bindings do.
hxScriptObject* hxScriptComponentInstance(hxGameEntityComponent* component);

namespace {

using Component = hxGameEntityComponent;

Component* anyComponent(hxGameEntityComponent* c, const char* what) { return hxScriptComponent(c, nullptr, 0, what); }

// Passes a null type list with a count of zero, unlike the Info and Script classes below, which
// pass kInfoTypes and kScriptTypes. The text in what names the caller in hxScriptComponent's log
// line.
int32_t getGameEntity(hxGameEntityComponent* c) {
  Component* component = anyComponent(c, "GameEntityComponent.getGameEntity");
  // A null or unowned component gives 0xFFFF0000 read as signed, which is -65536. This is the same
  // value as kNoEntity in the GameEntityManager bindings, so scripts can test both against one
  // constant.
  return component && component->owner ? int32_t(component->owner->handle) : int32_t(0xFFFF0000u);
}

// The tag's bytes from the highest down, up to the first zero byte.
int getName(lua_State* L, hxGameEntityComponent* c) {
  // A null component skips the loop below and yields an empty string.
  Component* component = anyComponent(c, "GameEntityComponent.getName");
  // There is room for exactly four bytes and no terminator; lua_pushlstring takes the length, so
  // none is needed.
  char text[4];
  size_t length = 0;
  // Because the walk stops at the first zero, a zero in a high byte hides any bytes below it. For
  // example, tag 0x41420000 gives length 2, while tag 0x00414243 gives length 0.
  for (int shift = 24; component && shift >= 0; shift -= 8) {
    const char byte = char((component->tag >> shift) & 0xFF);
    if (!byte) break;
    text[length++] = byte;
  }
  lua_pushlstring(L, text, length);
  return 1;
}

hxGameEntityManager* getGameEntityManager(hxGameEntityComponent* c) {
  Component* component = anyComponent(c, "GameEntityComponent.getGameEntityManager");
  // The manager is reached through the owner's world, so a component with no owner, or whose owner
  // has no world, gives null.
  hxGameWorld* world = component && component->owner ? component->owner->getWorld() : nullptr;
  // A world whose engineSystems is null also gives null rather than a manager.
  return world && world->engineSystems ? world->engineSystems->entityManager : nullptr;
}

void addToWorld(hxGameEntityComponent* c, hxGameWorld* world, const Matrix4x4* transform) {
  Component* component = anyComponent(c, "GameEntityComponent.addToWorld");
  // A null or unaccepted component has already been logged by hxScriptComponent, so the function
  // returns quietly here.
  if (!component) return;
  if (!world) {
    hxLogStub("script: GameEntityComponent.addToWorld without a world\n");
    return;
  }
  // The transform is dereferenced and passed on as a value.
  component->addToWorld(world, *transform);
}

void removeFromWorld(hxGameEntityComponent* c, hxGameWorld* world) {
  Component* component = anyComponent(c, "GameEntityComponent.removeFromWorld");
  // Same guard order as addToWorld: the component check logs first, then a missing world is logged
  // separately.
  if (!component) return;
  if (!world) {
    hxLogStub("script: GameEntityComponent.removeFromWorld without a world\n");
    return;
  }
  component->removeFromWorld(world);
}

void reset(hxGameEntityComponent* c) {
  // The init-statement scope keeps component from outliving the null test.
  if (Component* component = anyComponent(c, "GameEntityComponent.reset")) component->reset();
}

// Each entry binds a script-visible name to a native through hxScriptFn. The C++ names here match
// the script names one for one.
const hxScriptFunction kComponentFunctions[] = {
    {"getGameEntity", hxScriptFn<getGameEntity>},
    {"getName", hxScriptFn<getName>},
    {"getGameEntityManager", hxScriptFn<getGameEntityManager>},
    {"addToWorld", hxScriptFn<addToWorld>},
    {"removeFromWorld", hxScriptFn<removeFromWorld>},
    {"reset", hxScriptFn<reset>},
};
constexpr hxScriptConstant kComponentConstants[] = {
    hxScriptConstantInt("TypeMesh", TypeMesh),
    hxScriptConstantInt("TypeLight", TypeLight),
    hxScriptConstantInt("TypeSkeletalMesh", TypeSkeletalMesh),
    hxScriptConstantInt("TypeAnimLayers", TypeAnimLayers),
    hxScriptConstantInt("TypePhysicsRigidBody", TypePhysicsRigidBody),
    hxScriptConstantInt("TypePhysicsTriggerRegion", TypePhysicsTriggerRegion),
    hxScriptConstantInt("TypePhysicsCharacter", TypePhysicsCharacter),
    hxScriptConstantInt("TypePhysicsCollisionShape", TypePhysicsCollisionShape),
    hxScriptConstantInt("TypePhysicsVehicle", TypePhysicsVehicle),
    hxScriptConstantInt("TypeScript", TypeScript),
    hxScriptConstantInt("TypeAnimRootMotion", TypeAnimRootMotion),
    hxScriptConstantInt("TypeCamera", TypeCamera),
    hxScriptConstantInt("TypeFootIK", TypeFootIK),
    hxScriptConstantInt("TypeMovingPhysicsPlatform", TypeMovingPhysicsPlatform),
    hxScriptConstantInt("TypeCameraFollowController", TypeCameraFollowController),
    hxScriptConstantInt("TypeReflectionProbe", TypeReflectionProbe),
    hxScriptConstantInt("TypeLightProbeVolume", TypeLightProbeVolume),
    hxScriptConstantInt("TypeParticleEffectInfo", TypeParticleEffectInfo),
    hxScriptConstantInt("TypeParticleEffect", TypeParticleEffect),
    hxScriptConstantInt("TypeAudioEmitterInfo", TypeAudioEmitterInfo),
    hxScriptConstantInt("TypeAudioEmitter", TypeAudioEmitter),
    hxScriptConstantInt("TypeVisibilityCell", TypeVisibilityCell),
    hxScriptConstantInt("TypeLocator", TypeLocator),
    hxScriptConstantInt("TypeOffsetedMesh", TypeOffsetedMesh),
    hxScriptConstantInt("TypeBehaviorTree", TypeBehaviorTree),
    hxScriptConstantInt("TypeStaticLight", TypeStaticLight),
    hxScriptConstantInt("TypeCameraRail", TypeCameraRail),
    hxScriptConstantInt("TypePhysicsRigidBodyScalable", TypePhysicsRigidBodyScalable),
    hxScriptConstantInt("TypeGameEntityInfo", TypeGameEntityInfo),
    hxScriptConstantInt("TypeAnimTreeRootMotion", TypeAnimTreeRootMotion),
    hxScriptConstantInt("TypePhysicsTriggerRegionScalable", TypePhysicsTriggerRegionScalable),
    hxScriptConstantInt("TypeHandIK", TypeHandIK),
    hxScriptConstantInt("TypeLine", TypeLine),
    hxScriptConstantInt("TypeNum", TypeNum),
    hxScriptConstantInt("PriorityVeryHigh", PriorityVeryHigh),
    hxScriptConstantInt("PriorityHigh", PriorityHigh),
    hxScriptConstantInt("PriorityDefault", PriorityDefault),
    hxScriptConstantInt("PriorityLow", PriorityLow),
    hxScriptConstantInt("PriorityVeryLow", PriorityVeryLow),
};
const hxScriptClassDesc kComponent = hxScriptClassOf("GameEntityComponent", kComponentFunctions, kComponentConstants,
                                                     hxScriptClassDesc::ConstantsFirst);

// Only TypeGameEntityInfo is accepted, so the count of 1 passed below must stay equal to this
// array's length.
constexpr uint32_t kInfoTypes[] = {TypeGameEntityInfo};

// The record createGameEntityFromInfo takes: the template hash first.
uint32_t* getGameEntitiyInfo(hxGameEntityComponent* c) {
  auto* info = static_cast<hxGameEntityComponentGameEntityInfo*>(
      hxScriptComponent(c, kInfoTypes, 1, "GameEntityComponentGameEntityInfo.getGameEntitiyInfo"));
  // The result points into the component itself. It is therefore usable only while that component
  // lives, and createGameEntityFromInfo reads it as its first word.
  return info ? &info->hash : nullptr;
}

const hxScriptFunction kInfoFunctions[] = {{"getGameEntitiyInfo", hxScriptFn<getGameEntitiyInfo>}};
const hxScriptClassDesc kInfo = hxScriptClassOf("GameEntityComponentGameEntityInfo", kInfoFunctions);

// Two component types are accepted here; the count of 2 passed to hxScriptComponent must match
// this array's length.
constexpr uint32_t kScriptTypes[] = {TypeScript, TypeBehaviorTree};

// The main thread of the Lua state that thread belongs to: one per host, whatever coroutine runs.
lua_State* mainThreadOf(lua_State* thread) {
  // Every coroutine of a Lua state shares that state's registry, so this slot yields the same main
  // thread whichever coroutine asks.
  lua_rawgeti(thread, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State* main = lua_tothread(thread, -1);
  // Popping restores the stack. The thread pointer stays valid because the registry still holds
  // that thread.
  lua_pop(thread, 1);
  return main;
}

// The instance from its registry reference, pushed on the calling thread (a coroutine of the
// host shares its registry); nil for an inert component, or one whose instance lives in another
// host.
int getScriptObject(lua_State* L, hxGameEntityComponent* c) {
  Component* script = hxScriptComponent(c, kScriptTypes, 2, "GameEntityComponentScript.getScriptObject");
  const hxScriptObject* instance = script ? hxScriptComponentInstance(script) : nullptr;
  // Registry reference numbers only mean something within one state. Comparing main threads keeps
  // a reference made in another host from being looked up in this host's registry.
  if (instance && mainThreadOf(instance->state) == mainThreadOf(L)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, instance->reference);
  } else {
    // A null component was already logged by hxScriptComponent, so only a real component without a
    // usable instance is logged here.
    if (script) hxLogStub("script: the Script component has no instance in this script host\n");
    lua_pushnil(L);
  }
  // Exactly one value, the instance or nil, is left for the script on every path.
  return 1;
}

const hxScriptFunction kScriptFunctions[] = {{"getScriptObject", hxScriptFn<getScriptObject>}};
const hxScriptClassDesc kScript = hxScriptClassOf("GameEntityComponentScript", kScriptFunctions);

}  // namespace

// Shared with the particle-effect class, which registers the same native under its own name.
lua_CFunction hxScriptComponentResetFunction() { return hxScriptFn<reset>; }

// Each creator builds a table-class binder for the host from its descriptor. The three differ only
// in which descriptor they pass.
hxScriptClass* hxScriptBindGameEntityComponentCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kComponent);
}
hxScriptClass* hxScriptBindGameEntityComponentGameEntityInfoCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kInfo);
}
hxScriptClass* hxScriptBindGameEntityComponentScriptCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kScript);
}
