/*
 * Keeps one engine running for the script fuzzers and gives each input a fresh small world on it.
 * The constructor starts the engine once over the fuzz drive's seed files and collects every C
 * function of the engine and game script classes into functions_, sorted by class and name. begin
 * records what the registry and the entity pool already hold, then builds a world, one entity per
 * component type and a UI group. It also runs kSetup, which fills the live and gone tables read
 * into live_ and destroyed_. end takes down every object of a kMadeByCalls kind registered since
 * that record, and every entity made since it, so begin and end must be called in pairs.
 */
#include "fuzz/script_world.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "action/game_action.h"
#include "action/script/game_action.h"
#include "action/script/game_state_action.h"
#include "action/script/game_state_combat.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"
#include "engine/framework/component.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_manager.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/render_view.h"
#include "engine/script/coroutine_wait.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/engine_classes.h"
#include "engine/shell/engine_config.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_item.h"
#include "fuzz/seeds.h"
#include "fuzz/support.h"
#include "platform/gfx/gpu.h"
#include "platform/sound/sound.h"

namespace {

// Indexed by hxScriptKind. Each name is also the field kSetup sets in the live and gone tables, so
// a misspelt or missing name makes that kind read as null.
constexpr const char* kKindNames[] = {
    "World",          "WorldManager",  "Level",          "EntityManager",   "EngineSystems", "EventManager",
    "SaveLoader",     "SaveRecord",    "StateManager",   "State",           "Game",          "Timer",
    "MadeTimer",      "InputSystem",   "Seed",           "FileSystem",      "FileDrive",     "Component",
    "EntityInfo",     "AnimLayers",    "AnimStates",     "AnimTree",        "AnimNode",      "AnimNodeData",
    "PhysicsObject",  "CollisionObject", "CollisionShape", "CameraBlender", "Camera",        "GfxEngine",
    "Renderer",       "RenderLayer",   "RenderView",     "RenderScene",     "SwapChain",     "DeviceObject",
    "FontManager",    "UIItem",        "UIGroup",        "UILayer",         "AudioEmitter",  "ParticleEffect",
    "Blackboard",     "DistributionManager", "PointList",
};
// Keeps the table in step with the enumeration: adding a kind without a name here stops the build.
static_assert(sizeof kKindNames / sizeof kKindNames[0] == hxScriptKindCount, "one name per kind");

// A component's properties as the entity manager hands them to init.
struct Properties {
  // Each property is one slot: a string's address, a plain word or a float's bit pattern, with its
  // kind beside it.
  uint64_t values[20];
  uint32_t kinds[20];
  // There is no bound check: more than 20 calls on one Properties write past both arrays.
  uint32_t count = 0;
  // Stores only the pointer, so s must outlive every init that reads it. The string literals and
  // path constants used here do.
  Properties& text(const char* s) {
    values[count] = reinterpret_cast<uintptr_t>(s);
    kinds[count++] = PropertyString;
    return *this;
  }
  Properties& word(uint32_t v) {
    values[count] = v;
    // Kind 0 marks a plain value, which real also uses.
    kinds[count++] = 0;
    return *this;
  }
  Properties& real(float v) {
    uint32_t bits;
    // Copies the float's bits so a component reading the word as a float gets the value back
    // exactly.
    std::memcpy(&bits, &v, 4);
    return word(bits);
  }
};

// One entity per engine component type, each with the properties its component reads (content
// from the fuzz drive); a type whose content is not on the drive is made with none and stays
// inert, still a component of its type.
struct ComponentSpec {
  uint32_t type;
  // During begin a global of this name, or "gone" plus the capitalised name for the destroyed
  // entity, holds the component. kSetup reads it under that name.
  const char* name;  // the entity's, and the global the component is kept under during begin
  Properties properties;
};

// These paths are where writeSeeds puts the seeds: reader "mesh_lod" with seed "v2.lod" lands at
// "engine/api/mesh_lod/v2.lod".
constexpr const char kMeshLods[] = "engine/api/mesh_lod/v2.lod";
constexpr const char kLayers[] = "engine/anim/single.layers";
constexpr const char kRigidSet[] = "engine/api/physics_definition/kind0.phy";
constexpr const char kTriggerRegion[] = "engine/api/physics_definition/kind1.phy";
constexpr const char kCharacter[] = "engine/api/physics_definition/kind2.phy";
constexpr const char kShape[] = "engine/api/physics_definition/kind3.phy";
constexpr const char kVehicle[] = "engine/api/physics_definition/kind4.phy";
constexpr const char kEffect[] = "engine/api/particle_effect/v2.fx";
constexpr const char kSound[] = "engine/api/sound_file/mono16.ado";
constexpr const char kTemplate[] = "engine/api/entity_template/plain.ent";
constexpr const char kLevel[] = "engine/api/level/v1.lvl";
constexpr const char kPoints[] = "engine/api/point_list/three.pts";
constexpr const char kTree[] = "engine/api/behavior_tree/composites.bt";
constexpr const char kLayout[] = "engine/api/blackboard_layout/mixed.bbl";
// Written by the constructor from kProbeClass and kStateClass rather than from seeds.
constexpr const char kProbeScript[] = "engine/api/Probe.lua";
constexpr const char kStateScript[] = "engine/api/FuzzState.lua";

// Builds a new vector on each call. begin calls it twice, once for the per-type entities and once
// to pick the owner types.
std::vector<ComponentSpec> componentSpecs() {
  Properties identity;
  // Sixteen floats with 1 where i % 5 == 0, at i = 0, 5, 10 and 15: the diagonal of a 4x4 matrix,
  // so the locator gets the identity transform.
  for (int i = 0; i < 16; ++i) identity.real(i % 5 == 0 ? 1.0f : 0.0f);
  const uint32_t meshTag = hxFourCC("mesh");
  return {
      {TypeMesh, "mesh", Properties().text(kMeshLods)},
      {TypeLight, "light", Properties().word(0).real(1).real(1).real(1).word(1).real(20).real(5).real(1).word(0).real(20).real(0)},
      {TypeSkeletalMesh, "skeletalMesh", Properties().text(kMeshLods).word(0).word(0)},
      {TypeAnimLayers, "layers", Properties().text(kLayers).word(0)},
      {TypePhysicsRigidBody, "rigidBody", Properties().text(kRigidSet).word(0)},
      {TypePhysicsTriggerRegion, "triggerRegion", Properties().text(kTriggerRegion)},
      {TypePhysicsCharacter, "character", Properties().text(kCharacter)},
      {TypePhysicsCollisionShape, "collisionShape", Properties().text(kShape)},
      {TypePhysicsVehicle, "vehicle", Properties().text(kVehicle)},
      {TypeScript, "script", Properties().text(kProbeScript)},
      {TypeAnimRootMotion, "rootMotion", Properties().text("engine/anim/walk.clip").word(hxFourCC("walk"))},
      {TypeCamera, "camera", Properties().real(1.0f).real(0.1f).real(100.0f)},
      {TypeFootIK, "footIK", Properties().word(meshTag).real(1).real(2).real(1).text("a").text("b").text("c")},
      {TypeMovingPhysicsPlatform, "platform", Properties().text(kTriggerRegion)},
      {TypeCameraFollowController, "follow", Properties().text("character")},
      {TypeReflectionProbe, "reflectionProbe", Properties()},
      {TypeLightProbeVolume, "probeVolume", Properties()},
      {TypeParticleEffectInfo, "effectInfo", Properties().text(kEffect)},
      {TypeParticleEffect, "effect", Properties().text(kEffect)},
      {TypeAudioEmitterInfo, "audioInfo", Properties().text(kSound)},
      {TypeAudioEmitter, "audio", Properties().text(kSound)},
      {TypeVisibilityCell, "cell", Properties()},
      {TypeLocator, "locator", identity},
      {TypeOffsetedMesh, "offsetedMesh", Properties().text(kMeshLods)},
      {TypeBehaviorTree, "behaviorTree", Properties().text(kTree).text(kLayout)},
      {TypeStaticLight, "staticLight", Properties()},
      {TypeCameraRail, "rail", Properties().text(kPoints).text("engine/anim/walk.clip")},
      {TypePhysicsRigidBodyScalable, "scalableBody", Properties().text(kRigidSet).word(0)},
      {TypeGameEntityInfo, "info", Properties().text(kTemplate)},
      {TypeAnimTreeRootMotion, "treeRootMotion", Properties().text("engine/anim/lerps.tree").word(hxFourCC("lerp"))},
      {TypePhysicsTriggerRegionScalable, "scalableRegion", Properties().text(kTriggerRegion)},
      {TypeHandIK, "handIK", Properties().word(meshTag).real(1).text("a").text("b").text("c")},
      {TypeLine, "line", Properties()},
  };
}

// The script component's class and a script state's class: every hook present, doing nothing.
constexpr char kProbeClass[] =
    "Probe = Probe or {}\nProbe.__index = Probe\n"
    "function Probe:new() return setmetatable({}, Probe) end\n"
    "function Probe:preUpdate(timer, camera) end\nfunction Probe:postUpdate(timer, camera) end\n"
    "function Probe:onEvent(events, index) end\nfunction Probe:addToWorld(world, matrix) end\n";
// The `or` keeps an existing FuzzState table when the chunk runs again, rather than replacing it
// with a new state.
constexpr char kStateClass[] = "FuzzState = FuzzState or GameState:new()\n";

// The objects of every kind, through the API itself where it makes them. Live ones first; then
// one of each kind that is destroyed, all after every live one is made, so that no live object
// takes a destroyed one's place before the calls.
constexpr char kSetup[] = R"lua(
live, gone = {}, {}
local L, G = live, gone
L.World, L.WorldManager, L.EntityManager, L.EngineSystems = w, wm, em, s
L.Game, L.StateManager, L.FileSystem, L.GfxEngine = g, sm, fs, E
L.FontManager, L.DistributionManager, L.SaveRecord = fm, dm, rec
L.UIGroup, L.UILayer, L.UIItem = uiGroup, uiLayer, uiItem
L.Level = GameWorld.getLevel(w, 0)
L.EventManager = GameWorld.getGameEventManager(w)
L.SaveLoader = GameEngineSystems.getGameWorldSaveLoader(s)
L.Timer = GameWorld.getTimer(w)
L.InputSystem = GameWorld.getInputSystem(w)
L.Seed = GameWorld.getRandSeed(w)
L.CameraBlender = GameWorld.getCameraBlender(w)
L.RenderScene = GameWorld.getGraphicsWorld(w)
L.State = Game.createScriptGameState(g, 'FUZZ', {}, stateScript)
GameStateManager.addState(sm, L.State)
L.MadeTimer = GameState.createTimer(L.State)
L.FileDrive = FileSystem.createFileDrive(fs, root, FileSystem.DrivePriorityLow, FileSystem.DriveAccessFlagRead)
L.Component = mesh
L.EntityInfo = GameEntityComponentGameEntityInfo.getGameEntitiyInfo(info)
L.AnimLayers = GameEntityComponentAnimLayers.getLayers(layers)
L.AnimStates = AnimLayersInstance.getLayer(L.AnimLayers, 0)
L.AnimTree = AnimStatesInstance.getAnimTreeByIdx(L.AnimStates, 0, 0)
L.AnimNode = AnimTreeInstance.getNode(L.AnimTree, 0)
L.AnimNodeData = AnimTreeInstance.getNodeInstance(L.AnimTree, 0)
L.PhysicsObject = GameEntityComponentPhysicsRigidBody.getRigidBody(rigidBody)
L.CollisionObject = PhysicsRigidBody.getRigidBody(L.PhysicsObject, 0)
L.CollisionShape = PhysicsImplCollisionObject.getCollisionShape(L.CollisionObject)
L.Camera = GfxEngine.createCamera(E)
L.Renderer = GfxEngine.createRenderer(E, GfxEngine.RendererTypeForward)
local texture = GfxEngine.createTexture2D(E, 64, 64, 1, 1, 28, 1, 0, 0, 40, 0, 0, 0, 0, 0)
L.DeviceObject = GfxEngine.createRenderTargetView2D(E, texture, 28, 0)
GfxEngine.destroyTexture2D(texture)
L.RenderLayer = GfxEngine.createRenderLayer(E, L.DeviceObject, 64, 64, 0, 0, 64, 64, 0, 1, 1)
L.RenderView = GfxEngine.createRenderView(E)
L.SwapChain = GfxEngine.createSwapChain(E, nil, 64, 64, 2, 28)
L.AudioEmitter = GameEntityComponentAudioEmitterInfo.spawnEmitter(audioInfo, Vector3.create(0, 0, 0), false)
L.ParticleEffect = GameEntityComponentParticleEffectInfo.spawnEffect(effectInfo, Matrix4x4.createIdentity(), false)
L.Blackboard = GameEntityComponentBehaviorTree.getBlackboard(behaviorTree)
L.PointList = GameEntityComponentCameraRail.getTrackingPath(rail)

local w2 = GameWorldManager.createGameWorld(wm)
G.World, G.Timer, G.InputSystem = w2, GameWorld.getTimer(w2), GameWorld.getInputSystem(w2)
G.EventManager, G.Seed = GameWorld.getGameEventManager(w2), GameWorld.getRandSeed(w2)
G.CameraBlender, G.RenderScene = GameWorld.getCameraBlender(w2), GameWorld.getGraphicsWorld(w2)
G.Level = GameWorldManager.loadGameLevel(wm, level)
G.State = Game.createScriptGameState(g, 'GONE', {}, stateScript)
GameStateManager.addState(sm, G.State)
G.MadeTimer = GameState.createTimer(L.State)
G.FileDrive = FileSystem.createFileDrive(fs, root, FileSystem.DrivePriorityLow, FileSystem.DriveAccessFlagRead)
G.Component = GameEntityManager.createGameEntityComponentMesh(em, renderable, 'gone')
G.Camera = GfxEngine.createCamera(E)
G.Renderer = GfxEngine.createRenderer(E, GfxEngine.RendererTypeForward)
G.DeviceObject = GfxEngine.createTexture2D(E, 64, 64, 1, 1, 28, 1, 0, 0, 40, 0, 0, 0, 0, 0)
local view = GfxEngine.createRenderTargetView2D(E, G.DeviceObject, 28, 0)
G.RenderLayer = GfxEngine.createRenderLayer(E, view, 64, 64, 0, 0, 64, 64, 0, 1, 1)
G.RenderView = GfxEngine.createRenderView(E)
G.SwapChain = GfxEngine.createSwapChain(E, nil, 64, 64, 2, 28)
G.AudioEmitter = GameEntityComponentAudioEmitterInfo.spawnEmitter(audioInfo, Vector3.create(0, 0, 0), false)
G.ParticleEffect = GameEntityComponentParticleEffectInfo.spawnEffect(effectInfo, Matrix4x4.createIdentity(), false)
G.AnimLayers = GameEntityComponentAnimLayers.getLayers(goneLayers)
G.AnimStates = AnimLayersInstance.getLayer(G.AnimLayers, 0)
G.AnimTree = AnimStatesInstance.getAnimTreeByIdx(G.AnimStates, 0, 0)
G.AnimNodeData = AnimTreeInstance.getNodeInstance(G.AnimTree, 0)
G.PhysicsObject = GameEntityComponentPhysicsRigidBody.getRigidBody(goneRigidBody)
G.CollisionObject = PhysicsRigidBody.getRigidBody(G.PhysicsObject, 0)
G.CollisionShape = PhysicsImplCollisionObject.getCollisionShape(G.CollisionObject)
G.Blackboard = GameEntityComponentBehaviorTree.getBlackboard(goneBehaviorTree)
G.EntityInfo = GameEntityComponentGameEntityInfo.getGameEntitiyInfo(goneInfo)

GameWorldManager.destroyGameWorld(wm, w2)
GameWorldManager.releaseGameLevel(wm, G.Level)
GameStateManager.removeState(sm, 'GONE')
GameState.destroyTimer(L.State, G.MadeTimer)
FileSystem.destroyFileDrive(fs, G.FileDrive)
GameEntityManager.destroyGameEntityComponent(em, G.Component)
GfxEngine.destroyCamera(E, G.Camera)
GfxEngine.destroyRenderLayer(E, G.RenderLayer)
GfxEngine.destroyRenderTargetView(view)
GfxEngine.destroyTexture2D(G.DeviceObject)
GfxEngine.destroyRenderer(E, G.Renderer)
GfxEngine.destroyRenderView(E, G.RenderView)
GfxEngine.destroySwapChain(E, G.SwapChain)
GameEntityComponentAudioEmitterInfo.removeAndDestroyEmitter(audioInfo, G.AudioEmitter)
GameEntityComponentParticleEffectInfo.removeAndDestroyEffect(effectInfo, G.ParticleEffect)
GameEntityManager.destroyGameEntity(em, goneEntity)
)lua";

// Runs chunk on the host; false when it does not load or raises (the error is logged).
bool runChunk(lua_State* L, const char* chunk, const char* name) {
  // A failed load leaves its message on the stack, so it is popped to keep the caller's stack
  // balanced. A failed call is left to protectedCall.
  if (luaL_loadbufferx(L, chunk, std::strlen(chunk), name, nullptr) != LUA_OK) {
    lua_pop(L, 1);
    return false;
  }
  return hxScriptEngine::protectedCall(L, 0, 0);
}

// Stores the pointer as light userdata, which the script bindings take as their object arguments.
void setGlobal(lua_State* L, const char* name, const void* pointer) {
  lua_pushlightuserdata(L, const_cast<void*>(pointer));
  lua_setglobal(L, name);
}
void setGlobal(lua_State* L, const char* name, const std::string& text) {
  lua_pushlstring(L, text.data(), text.size());
  lua_setglobal(L, name);
}

// Each seed of reader goes to "engine/api/<reader>/<seed name>", the layout the path constants
// above assume.
void writeSeeds(const FuzzContent& content, const char* reader) {
  for (const FuzzSeed& seed : fuzzSeeds(reader))
    content.write(std::string("engine/api/") + reader + "/" + seed.name, seed.bytes.data(), seed.bytes.size());
}
void writeFiles(const FuzzContent& content, const std::vector<FuzzSeed>& files) {
  for (const FuzzSeed& file : files) content.write(file.name, file.bytes.data(), file.bytes.size());
}
// Writes the text without its terminating zero.
void writeText(const FuzzContent& content, const char* path, const char* text) {
  content.write(path, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

// The kinds whose objects end takes down when a call made them, in the order it does.
constexpr hxScriptKind kMadeByCalls[] = {
    hxScriptKindWorld,      hxScriptKindLevel,       hxScriptKindComponent, hxScriptKindMadeTimer,
    hxScriptKindState,      hxScriptKindFileDrive,   hxScriptKindCamera,    hxScriptKindRenderLayer,
    hxScriptKindRenderView, hxScriptKindRenderer,    hxScriptKindSwapChain, hxScriptKindDeviceObject,
    hxScriptKindUIGroup,
};

// Also the number of lists registeredMadeByCalls returns, one per entry of kMadeByCalls.
constexpr size_t kMadeByCallsCount = sizeof kMadeByCalls / sizeof kMadeByCalls[0];

// The registered objects of each kind of kMadeByCalls, in its order: one pass over the registry's
// table, which is large and, under the fuzzer's coverage, slow to walk once per kind.
std::array<std::vector<void*>, kMadeByCallsCount> registeredMadeByCalls() {
  // Built in one pass over the table. An address whose kinds mask holds several of these kinds is
  // listed under each of them.
  std::array<std::vector<void*>, kMadeByCallsCount> objects;
  for (const hxScriptRegistryEntry& entry : hxScriptRegistry::table) {
    // Table slots with no address are unused and skipped.
    if (!entry.address) continue;
    for (size_t k = 0; k < kMadeByCallsCount; ++k)
      if ((entry.kinds >> kMadeByCalls[k]) & 1) objects[k].push_back(reinterpret_cast<void*>(entry.address));
  }
  return objects;
}

// Equal to the kind count, so every comparison `< hxScriptKindCount` rejects it and kindName
// prints "?" for it.
constexpr hxScriptKind kNone = hxScriptKindCount;  // takes no native object first

// What existed before begin, of the kinds end takes down, and the live entities' handles.
std::set<std::pair<uint32_t, void*>> gBefore;
// Handles of entities live before begin. end destroys every other entity it finds in the pool.
std::set<uint32_t> gEntitiesBefore;

}  // namespace

// Meaningful only after deriveFirstKinds has run, which the first begin does.
hxScriptKind FuzzScriptWorld::firstKind(const FuzzScriptFunction& f) { return f.first; }

// Since functions_ is sorted by class, a class's functions are adjacent. Comparing with the last
// name pushed then lists each class once, in sorted order.
std::vector<const char*> FuzzScriptWorld::classesTakingObjects() const {
  std::vector<const char*> names;
  for (const FuzzScriptFunction& f : functions_)
    if (f.first != kNone && (names.empty() || f.className != names.back())) names.push_back(f.className.c_str());
  return names;
}

// A typed operation's signature names the kind it takes first. An operation that resolves its
// object itself, and a native written against the stack, are asked: given a kept matrix for
// every argument (which every value argument accepts), the kind their refusal of the first
// names is the kind they take. One that takes an object by its signature and refuses nothing
// there reads whatever it is given.
void FuzzScriptWorld::deriveFirstKinds() {
  // The probes run on the game's own state, so their calls act on whatever objects the globals
  // point to at the time.
  lua_State* L = game_->scriptEngine.L;
  for (FuzzScriptFunction& f : functions_) {
    // A signature that names a kind settles it directly. Only the two markers below need the probe
    // call.
    if (f.taken < hxScriptKindCount) f.first = hxScriptKind(f.taken);
    if (f.taken != hxScriptBinding::kFirstTakesUserData && f.taken != hxScriptBinding::kFirstUnknown) continue;
    // The refused kind is read here before the probe as well as after it, and only the value read
    // after the probe is kept for this function.
    hxScriptBinding::takeRefusedKind(1);
    // For a three-argument function the chunk is "local m = Matrix4x4Perm.create() return C.f(m,
    // m, m)", with its class and name in place of C.f.
    std::string chunk = "local m = Matrix4x4Perm.create() return " + f.className + "." + f.name + "(m";
    for (int i = 1; i < f.argumentCount; ++i) chunk += ", m";
    chunk += ")";
    const int top = lua_gettop(L);
    // A load or run error is ordinary here: it is the refusal that carries the answer.
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "probe", nullptr) == LUA_OK) hxScriptEngine::protectedCall(L, 0, 0);
    // Drops whatever the load or call left on the stack, such as an error message, so each probe
    // starts from the same depth.
    lua_settop(L, top);
    f.first = hxScriptBinding::takeRefusedKind(1);
    // Marks a function that takes userdata first yet refused the matrix, so any value reaches its
    // body unchecked.
    f.unchecked = f.first == kNone && f.taken == hxScriptBinding::kFirstTakesUserData;
  }
  // Set so that later begins skip the probing, which runs every probed function once.
  derived_ = true;
}

const char* FuzzScriptWorld::kindName(hxScriptKind kind) { return kind < hxScriptKindCount ? kKindNames[kind] : "?"; }

FuzzScriptWorld& FuzzScriptWorld::get() {
  // Built on the first call. Later calls return the same object, so the engine starts once per
  // process.
  static FuzzScriptWorld* world = new FuzzScriptWorld;
  return *world;
}

lua_State* FuzzScriptWorld::L() const { return game_->scriptEngine.L; }

FuzzScriptWorld::FuzzScriptWorld() {
  // The last argument, 0, keeps any value already set in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
  hxSndSetSink(&capture);
  const FuzzContent& content = fuzzContent();
  // The seeds go onto the drive before the engine starts, so that anything loaded from the package
  // path at startup or in begin can find them.
  for (const char* reader : {"entity_template", "level", "point_list", "probe_grid", "behavior_tree", "mesh_lod",
                             "blackboard_layout", "physics_definition", "particle_effect", "sound_file"})
    writeSeeds(content, reader);
  writeFiles(content, fuzzShaderSetFiles());
  writeFiles(content, fuzzAnimLayerFiles());
  writeFiles(content, fuzzParticleEffectFiles());
  writeText(content, kProbeScript, kProbeClass);
  writeText(content, kStateScript, kStateClass);
  writeText(content, "engine/FuzzNode.lua", kFuzzNodeClass);

  game_ = new hxGameAction;
  // The engine reads its content under the drive's "engine/" folder, which is why every content
  // path above starts with "engine/".
  const std::string package = content.root + "engine/";
  hxEngineConfig config{};
  config.enginePackagePath = package.c_str();
  constexpr uint64_t kMiB = 1024 * 1024;
  // The array's size is fixed by hxRegionCount. Fewer initialisers leave the remaining sizes zero,
  // and more would not compile.
  const uint64_t sizes[hxRegionCount] = {4096, 4 * kMiB, 1 * kMiB, 16 * kMiB, 2 * kMiB, 8 * kMiB, 0, 16 * kMiB,
                                         1 * kMiB, 16 * kMiB, 8 * kMiB, 4 * kMiB, 1 * kMiB, 2 * kMiB, 16 * kMiB, 2048,
                                         2 * kMiB, 32 * kMiB, 2048, 0, 0};
  for (uint32_t i = 0; i < hxRegionCount; ++i) config.regionSizes[i] = sizes[i];
  config.windowWidth = 64;
  config.windowHeight = 64;
  config.rendererMode = 2;
  config.title = "fuzz";
  // Every input needs the running engine, so failing to start it ends the process instead of
  // skipping inputs.
  if (!game_->startEngine(&config)) std::abort();
  // What the game's own init gives its script classes: a zeroed context, and the three binders.
  game_->context = static_cast<hxGameProgress*>(hxAlloc(&game_->gameHeap, sizeof(hxGameProgress)));
  // A failed allocation leaves context null and skips the zeroing.
  if (game_->context) std::memset(static_cast<void*>(game_->context), 0, sizeof(hxGameProgress));
  hxScriptEngine* host = &game_->scriptEngine;
  hxScriptRegisterBinder(host, hxScriptBindGameStateCombatCreate(host, game_));
  hxScriptRegisterBinder(host, hxScriptBindGameStateActionCreate(host, game_));
  hxScriptRegisterBinder(host, hxScriptBindGameActionCreate(host, game_));

  // The math classes and the three game classes just bound are listed by hand. The engine's
  // classes come from hxScriptEngineClasses.
  std::vector<std::string> classes = {"Vector3", "Matrix4x4", "Vector3Perm", "Matrix4x4Perm",
                                      "GameStateCombat", "GameStateAction", "GameAction"};
  for (const hxScriptEngineClass& row : hxScriptEngineClasses) classes.push_back(row.name);
  lua_State* L = host->L;
  for (const std::string& name : classes) {
    lua_getglobal(L, name.c_str());
    // A name that is not a global table is skipped, but is still popped below.
    if (lua_istable(L, -1)) {
      lua_pushnil(L);
      // lua_next pops the key and pushes the next key and value. Only the value is popped in the
      // body so the key stays on the stack for the next step.
      while (lua_next(L, -2)) {
        // Only string-keyed C functions are collected. Lua-defined functions and fields of other
        // types in a class table are not called.
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1))
          {
          const hxScriptBinding::Taken taken = hxScriptBinding::takenBy(lua_tocfunction(L, -1));
          // The aggregate's members are filled in declaration order from these four values.
          functions_.push_back({name, lua_tostring(L, -2), taken.first, taken.count});
        }
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  // lua_next gives no fixed order. Sorting makes an index into functions_, such as the two input
  // bytes in fuzz/script_api.cpp, name the same function on every run.
  std::sort(functions_.begin(), functions_.end(), [](const FuzzScriptFunction& a, const FuzzScriptFunction& b) {
    return a.className != b.className ? a.className < b.className : a.name < b.name;
  });
}

void FuzzScriptWorld::begin() {
  hxGameAction& game = *game_;
  // The record is taken before begin makes anything, so the world, entities and other objects
  // begin itself makes are treated as made by calls and torn down by end.
  gBefore.clear();
  const auto before = registeredMadeByCalls();
  for (size_t k = 0; k < kMadeByCallsCount; ++k)
    for (void* object : before[k]) gBefore.insert({kMadeByCalls[k], object});
  gEntitiesBefore.clear();
  // Pool slots whose handle is hxEntityHandleNone are free and not recorded.
  for (const hxGameEntity& entity : game.entityManager.pool)
    if (entity.handle != hxEntityHandleNone) gEntitiesBefore.insert(entity.handle);

  lua_State* L = game.scriptEngine.L;
  hxGameEntityManager& entities = game.entityManager;
  hxGameWorld* world = hxGameWorld::create(&game.engineSystems, game.worldManager.heap);
  // Without a world no entity can be placed, so the process stops.
  if (!world) std::abort();
  // A level that does not load is simply left out of the world.
  if (hxGameLevel* level = game.worldManager.loadGameLevel(kLevel)) world->addLevelImmediate(level, hxMatrix4x4Identity());

  // An entity of each component type in the world, and a few more on an entity destroyed in the
  // setup, for the kinds a component owns.
  auto makeEntity = [&](const char* name, const std::vector<ComponentSpec>& specs, bool prefixGlobals) {
    // Entity creation failing aborts, while a component that cannot be created is skipped and its
    // global is left unset.
    hxGameEntity* entity = entities.createEntity(name, 1);
    if (!entity) std::abort();
    entity->addTransform();
    for (const ComponentSpec& spec : specs) {
      hxGameEntityComponent* component = entities.createComponent(spec.type, hxFourCC(spec.name));
      if (!component) continue;
      component->init(&game.engineSystems, entities.heap, spec.properties.values, spec.properties.kinds,
                      spec.properties.count);
      entity->addComponent(component);
      std::string global = spec.name;
      // The first letter is raised to capitals and "gone" is prefixed: "layers" becomes
      // "goneLayers", the name kSetup uses for the destroyed entity's components.
      if (prefixGlobals) global = "gone" + std::string(1, char(global[0] - 'a' + 'A')) + global.substr(1);
      setGlobal(L, global.c_str(), component);
    }
    entity->endAddingComponents();
    world->addEntityImmediate(entity, hxMatrix4x4Identity());
    return entity;
  };
  // Each type gets its own entity, named as its component.
  for (const ComponentSpec& spec : componentSpecs()) makeEntity(spec.name, {spec}, false);
  std::vector<ComponentSpec> owners;
  // These four types own the objects that kSetup reads from the gone entity (layers, rigid body,
  // blackboard and entity info) before destroying the entity itself.
  for (const ComponentSpec& spec : componentSpecs())
    if (spec.type == TypeAnimLayers || spec.type == TypePhysicsRigidBody || spec.type == TypeBehaviorTree ||
        spec.type == TypeGameEntityInfo)
      owners.push_back(spec);
  hxGameEntity* gone = makeEntity("gone", owners, true);
  // Pushed as a number, since kSetup passes the handle to destroyGameEntity rather than an object.
  lua_pushnumber(L, int32_t(gone->handle));
  lua_setglobal(L, "goneEntity");

  hxUIGroup* group = hxUIGroup::create(&game.uiContext);
  // Each UI object is made only if the one before it exists. A missing one sets its global to
  // null.
  hxUILayer* layer = group ? hxUIGroup::addLayer(&game.uiContext, group) : nullptr;
  const float white[4] = {1, 1, 1, 1};
  hxUIItem* item = layer ? hxUIItem::create(&game.uiContext, hxFourCC("item"), {8, 8}, white, 0) : nullptr;
  if (item && !layer->items.pushBack(item)) hxUIItem::destroy(&game.uiContext, &game.gfxEngine, item);

  setGlobal(L, "w", world);
  setGlobal(L, "wm", &game.worldManager);
  setGlobal(L, "em", &game.entityManager);
  setGlobal(L, "s", &game.engineSystems);
  setGlobal(L, "g", static_cast<hxGame*>(&game));
  setGlobal(L, "sm", &game.stateManager);
  setGlobal(L, "fs", &game.fileSystem);
  setGlobal(L, "E", &game.gfxEngine);
  setGlobal(L, "fm", &game.fontManager);
  setGlobal(L, "dm", &game.distributionManager);
  // Makes a save-loader entry each time begin runs. end clears them all through saveLoader.clear.
  setGlobal(L, "rec", game.saveLoader.createEntry("fuzz"));
  setGlobal(L, "uiGroup", group);
  setGlobal(L, "uiLayer", layer);
  setGlobal(L, "uiItem", item);
  // Passed as text, since the setup gives it to createFileDrive as a path.
  setGlobal(L, "root", fuzzContent().root + "engine/");
  setGlobal(L, "level", std::string(kLevel));
  setGlobal(L, "renderable", std::string(kMeshLods));
  setGlobal(L, "stateScript", std::string(kStateScript));
  // The setup makes every object the inputs' calls use. An error in it would leave live_ and
  // destroyed_ incomplete, so it aborts.
  if (!runChunk(L, kSetup, "setup")) std::abort();

  // Each kind's name is looked up in both tables. A kind a table lacks reads as null, because
  // lua_touserdata returns null for nil.
  for (uint32_t kind = 0; kind < hxScriptKindCount; ++kind) {
    for (auto [table, out] : {std::pair{"live", live_}, std::pair{"gone", destroyed_}}) {
      lua_getglobal(L, table);
      lua_getfield(L, -1, kKindNames[kind]);
      out[kind] = lua_touserdata(L, -1);
      lua_pop(L, 2);
    }
  }
  // The engine's single objects cannot be destroyed while it runs: a block of their type's size
  // that was handed out and given back stands for each (never constructed: only its address and
  // its freed bytes matter, and the entity manager's pool is large).
  const std::pair<hxScriptKind, size_t> singles[] = {
      {hxScriptKindWorldManager, sizeof(hxGameWorldManager)},
      {hxScriptKindEntityManager, sizeof(hxGameEntityManager)},
      {hxScriptKindStateManager, sizeof(hxGameStateManager)},
  };
  for (const auto& [kind, size] : singles) {
    // The block is released at once, so its address is one the heap reclaimed, and a call reading
    // through it touches freed memory the sanitizers report.
    void* block = ::operator new(size);
    destroyed_[kind] = block;
    ::operator delete(block);
  }
  // The probe runs only on the first begin, after the world and globals are in place.
  if (!derived_) deriveFirstKinds();
}

void FuzzScriptWorld::end() {
  // Cleanup order matters: objects of kMadeByCalls kinds first, then new entities, and the garbage
  // collection only after the globals that keep values reachable are cleared.
  hxGameAction& game = *game_;
  lua_State* L = game.scriptEngine.L;
  // Timers made by createTimer go back through the class, which knows their heap; any state will
  // do as its first argument.
  hxGameState anyState;
  // A default state on the stack, passed only as destroyTimer's first argument. It is skipped
  // below if it was ever registered.
  setGlobal(L, "anyState", &anyState);
  // Taking one kind down may take objects of a later kind with it: has() skips those.
  const auto made = registeredMadeByCalls();
  for (size_t k = 0; k < kMadeByCallsCount; ++k) {
    const hxScriptKind kind = kMadeByCalls[k];
    for (void* object : made[k]) {
      // Objects present before begin belong to the engine and stay.
      if (gBefore.count({kind, object}) || !hxScriptRegistry::has(object, kind) || object == &anyState) continue;
      switch (kind) {
        case hxScriptKindWorld: game.worldManager.destroyGameWorld(static_cast<hxGameWorld*>(object)); break;
        case hxScriptKindLevel: game.worldManager.releaseGameLevel(static_cast<hxGameLevel*>(object)); break;
        case hxScriptKindComponent: {
          auto* component = static_cast<hxGameEntityComponent*>(object);
          // A component attached to an entity goes when that entity is destroyed below, so only
          // unattached ones are freed here.
          if (!component->owner) game.entityManager.freeComponent(component);
          break;
        }
        case hxScriptKindMadeTimer:
          setGlobal(L, "madeTimer", object);
          // An error in this chunk is logged by runChunk and the loop goes on.
          runChunk(L, "GameState.destroyTimer(anyState, madeTimer)", "end");
          break;
        case hxScriptKindState: {
          auto* state = static_cast<hxGameState*>(object);
          hxGameStateManager& states = game.stateManager;
          // Walks each list from the end so that removeAt does not shift an entry that has not
          // been checked yet.
          for (auto* list : {&states.active, &states.registered})
            for (uint64_t i = list->size; i-- > 0;)
              if ((*list)[i] == state) list->removeAt(i);
          // Removed from both lists first, so neither list refers to the state once destroyState
          // has run.
          states.destroyState(state);
          break;
        }
        case hxScriptKindFileDrive: game.fileSystem.destroyFileDrive(static_cast<hxFileDrive*>(object)); break;
        case hxScriptKindCamera: hxGfxCamera::destroy(&game.gfxEngine.heapA, static_cast<hxGfxCamera*>(object)); break;
        case hxScriptKindRenderLayer: {  // a layer a script made holds its view
          auto* layer = static_cast<hxGfxRenderLayer*>(object);
          // The view is read before the layer is destroyed and freed, then released afterwards,
          // since the layer's memory is no longer readable by then.
          hxGpuRenderTargetView* held = layer->colorTarget;
          destroyRenderLayer(&game.gfxEngine, layer);
          hxFree(&game.gfxEngine.heapA, layer);
          if (held) held->release();
          break;
        }
        case hxScriptKindRenderView: destroyRenderView(&game.gfxEngine, static_cast<hxRenderView*>(object)); break;
        case hxScriptKindRenderer: game.gfxEngine.destroyRenderer(static_cast<hxRenderer*>(object)); break;
        case hxScriptKindSwapChain: game.gfxEngine.destroySwapChain(static_cast<hxSwapChain*>(object)); break;
        case hxScriptKindDeviceObject:
          // Removed from the registry before release, so no registry entry is left for a released
          // object.
          hxScriptRegistry::remove(object, kind);
          static_cast<hxGpuObject*>(object)->release();
          break;
        case hxScriptKindUIGroup: hxUIGroup::destroy(&game.uiContext, static_cast<hxUIGroup*>(object)); break;
        default: break;
      }
    }
  }
  // Destroys every entity whose handle was not in the pool at begin, including all of begin's own
  // entities and the one that held the gone components.
  for (const hxGameEntity& entity : game.entityManager.pool)
    if (entity.handle != hxEntityHandleNone && !gEntitiesBefore.count(entity.handle))
      game.entityManager.destroyEntity(entity.handle);
  game.saveLoader.clear();
  // Releases any coroutine waits the inputs' calls left, if a wait list exists.
  if (game.scriptEngine.waitList) game.scriptEngine.waitList->releaseAll();
  // Cleared so the game keeps no pointer to a swap chain or view that the calls made and end has
  // now destroyed.
  game.swapChain = nullptr;
  game.backBufferView = nullptr;
  // Once these globals are cleared, the collection below can reach none of this input's values
  // through them.
  for (const char* global : {"live", "gone", "anyState", "madeTimer"}) {
    lua_pushnil(L);
    lua_setglobal(L, global);
  }
  // Runs one update with a zero time step before the full collection.
  game.scriptEngine.update(0.0f);  // the value pools start empty
  game.scriptEngine.collectFull();
  // Cleared so that nothing reads this input's objects before the next begin fills both arrays
  // again.
  for (void*& object : live_) object = nullptr;
  for (void*& object : destroyed_) object = nullptr;
}
