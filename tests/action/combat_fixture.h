// The combat state on the running game (game_fixture.h), each case in a process of its own: the
// combat package beside the executable, a combat state pushed over the main menu after the
// game's init, and frames the case drives by hand with its own frame timer and pad 0 actions.
//
// The package: a combat level (at the paths of level 1, 2 and the test level) with
// "LevelStart", a static floor, the companion "chr02" (Script HP and its 'HP' attribute), two
// enemies with Script HP and the 'cm' attributes and one without them; a riding level (level
// 10's path) with "path_1" and its 'line' point list; the three player templates with the
// Player script class (fields HP, MP, MaxMP, isGrabbed, grabbedByEntityID, isInSuperMode and
// the method getMaxHP), 'cmRd', 'cmHg' and a PhysicsCharacter (a PhysicsVehicle on the bike);
// the two drop templates with the Drop script class, the two music files and "area_end.ado".
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "action/data/entity_names.h"
#include "action/game_state_combat.h"
#include "action/game_state_factory.h"
#include "engine/core/engine_systems.h"
#include "engine/core/hash.h"
#include "engine/render/gfx_device.h"
#include "engine/anim/components/sequence.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/script/script_component.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"
#include "engine/shell/app_main.h"
#include "tests/action/game_fixture.h"
#include "tests/support/script_host.h"
#include "tests/physics/character_fixture.h"
#include "tests/physics/vehicle_fixture.h"
#include "tools/content/physics_file.h"

namespace combat {

constexpr char kCombatLevel[] = "action/level/level_1/level_1_1/level/level.lvl";
constexpr char kTutorialLevel[] = "action/level/cutscene/tutorial/level/level.lvl";
constexpr char kTestLevel[] = "action/testLevel/combatLevel/combatLevel.lvl";
constexpr char kRidingLevel[] = "action/level/level_2/level_2_4/level/level.lvl";
constexpr char kPathPoints[] = "action/level/level_2/level_2_4/level/path_1.pts";
// Level 4's path holds the combat level with a camera "Shot" that a long auto-playing camera
// track takes as its camera.
constexpr char kTrackLevel[] = "action/level/level_1/level_1_3/level/level.lvl";
constexpr char kTrack[] = "action/level/level_1/level_1_3/level/shot.seq";
inline Matrix4x4 shotAt() { return translation(4, 3, 9); }
// Level 3's path holds a combat level without "LevelStart".
constexpr char kNoStartLevel[] = "action/level/level_1/level_1_2/level/level.lvl";

// Where things stand in the combat level.
inline Matrix4x4 levelStart() { return translation(3, 0, 4); }
inline Matrix4x4 enemyNear() { return translation(3, 0, 9); }   // 5 in front of the start
inline Matrix4x4 enemyFar() { return translation(3, 0, 30); }   // beyond the fade distance
inline Matrix4x4 ridingStart() { return translation(0, 0, 2); }
// The riding path: along +z, then turning towards +x.
inline std::vector<Vector3> pathPoints() { return {{0, 0, 0}, {0, 0, 20}, {10, 0, 40}}; }

inline std::vector<uint8_t> f32Bytes(float value) {
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &value, 4);
  return out;
}
inline EntFile::Block f32Block(const char* code, float value) { return {AttributeF32, tag(code), f32Bytes(value)}; }
inline EntFile::Block s32Block(const char* code, int32_t value) {
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &value, 4);
  return {AttributeS32, tag(code), out};
}
inline EntFile::Block transformBlock() {
  const Matrix4x4 identity = hxMatrix4x4Identity();
  std::vector<uint8_t> out(64);
  std::memcpy(out.data(), identity.m, 64);
  return {AttributeMatrix4x4, hxTagTransform, out};
}
inline EntFile::Component scriptComponent(const char* path) { return {TypeScript, tag("scpt"), {EntFile::text(path)}}; }

// The player's script class. Globals a case sets before the state's init shape new instances:
// PlayerMaxMP (absent when nil), PlayerHP. The last instance made is the global ThePlayer, so a
// case can set a field to false or nil.
inline const char* playerScript() {
  return R"(
Player = {}
Player.__index = Player
function Player:new()
  local o = setmetatable({}, Player)
  o.HP = PlayerHP or 100
  o.maxHP = 100
  o.MP = 3
  o.MaxMP = PlayerMaxMP
  o.isGrabbed = false
  o.grabbedByEntityID = 0
  o.isInSuperMode = false
  ThePlayer = o
  return o
end
function Player:getMaxHP()
  if self.failMaxHP then error("getMaxHP fails") end
  return self.maxHP
end
function Player:release() end
)";
}
// The bonus drops' script class: each attactToEntity call is noted in the global drops as
// {handle, x, y, z, dx, dy, dz}.
inline const char* dropScript() {
  return R"(
Drop = {}
Drop.__index = Drop
drops = {}
function Drop:new() return setmetatable({}, Drop) end
function Drop:release() end
function Drop:attactToEntity(handle, position, direction)
  drops[#drops + 1] = {handle, Vector3.x(position), Vector3.y(position), Vector3.z(position),
                       Vector3.x(direction), Vector3.y(direction), Vector3.z(direction)}
end
)";
}
inline const char* enemyScript() {
  return R"(
Enemy = {}
Enemy.__index = Enemy
function Enemy:new() return setmetatable({HP = 50}, Enemy) end
function Enemy:release() end
)";
}
inline const char* companionScript() {
  return R"(
Companion = {}
Companion.__index = Companion
function Companion:new() return setmetatable({HP = 80}, Companion) end
function Companion:release() end
)";
}

// The physics tests' character (a 0.3 x 0.9 x 0.3 box ghost) and vehicle files.
struct CharacterFiles : CharacterFixture {
  using CharacterFixture::characterFile;
};
struct VehicleFiles : VehicleFixture {
  using VehicleFixture::vehicleFile;
};
// A static box whose top is at y = 0.
inline PhysicsFile floorFile() {
  PhysicsFile file;
  file.kind = 3;
  PhysicsShape box = physicsPrimitive(0, 40, 0.5f, 40);
  box.transform[13] = -0.5f;
  file.shapes = {box};
  return file;
}

inline EntFile playerTemplate(bool bike) {
  EntFile ent;
  ent.blocks = {transformBlock(), f32Block("cmRd", 0.6f), f32Block("cmHg", 1.5f)};
  ent.components.push_back(scriptComponent("action/script/Player.lua"));
  ent.components.push_back({bike ? uint32_t(TypePhysicsVehicle) : uint32_t(TypePhysicsCharacter), tag("phys"),
                            {EntFile::text(bike ? "action/character/vehicle.phy" : "action/character/character.phy")}});
  return ent;
}
// An enemy with Script HP; with the four camera attributes unless bare, cmDs as given (absent
// when below 0).
inline EntFile enemyTemplate(bool bare, int32_t fade, float weight = 2.0f) {
  EntFile ent;
  ent.blocks = {transformBlock()};
  if (!bare) {
    ent.blocks.push_back(f32Block("cmRd", 1.25f));
    ent.blocks.push_back(f32Block("cmWg", weight));
    ent.blocks.push_back(f32Block("cmHg", 1.0f));
    ent.blocks.push_back(f32Block("cmUp", 7.0f));
    if (fade >= 0) ent.blocks.push_back(s32Block("cmDs", fade));
  }
  ent.components.push_back(scriptComponent("action/script/Enemy.lua"));
  return ent;
}

inline LvlFile::Entry entry(const std::string& path, const std::string& name, const Matrix4x4& at) {
  LvlFile::Entry e;
  e.path = path;
  e.name = name;
  e.matrix = at;
  return e;
}

inline LvlFile combatLevel() {
  LvlFile level;
  level.entries.push_back(entry("action/level/common/floor.ent", "floor", hxMatrix4x4Identity()));
  level.entries.push_back(entry("action/level/common/marker.ent", "LevelStart", levelStart()));
  level.entries.push_back(entry("action/character/chr02/chr02.ent", hxCompanionEntityName, translation(5, 0, 4)));
  level.entries.push_back(entry("action/enemy/enemy_a.ent", "enemy_a", enemyNear()));
  level.entries.push_back(entry("action/enemy/enemy_b.ent", "enemy_b", enemyFar()));
  level.entries.push_back(entry("action/enemy/enemy_bare.ent", "enemy_bare", translation(4, 0, 6)));
  return level;
}

inline LvlFile ridingLevel() {
  LvlFile level;
  level.entries.push_back(entry("action/level/common/floor.ent", "floor", hxMatrix4x4Identity()));
  level.entries.push_back(entry("action/level/common/marker.ent", "LevelStart", ridingStart()));
  level.entries.push_back(entry("action/level/common/path.ent", "path_1", hxMatrix4x4Identity()));
  return level;
}

// The combat package beside the executable (with the game's own package), each file written
// under a name of its own and renamed into place, as writeGamePackage does.
inline void writeCombatPackage() {
  writeGamePackage();
  auto put = putPackageFile;
  auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
  put("action/script/Player.lua", text(playerScript()));
  put("action/script/Enemy.lua", text(enemyScript()));
  put("action/script/Drop.lua", text(dropScript()));
  put("action/script/Companion.lua", text(companionScript()));
  put("action/character/character.phy", CharacterFiles::characterFile(GhostShape::Box).bytes());
  put("action/character/vehicle.phy", VehicleFiles::vehicleFile().bytes());
  put("action/level/common/floor.phy", floorFile().bytes());
  put("action/character/chr01/chr01.ent", playerTemplate(false).bytes());
  put("action/character/chr01_tutorial/chr01_tutorial.ent", playerTemplate(false).bytes());
  put("action/character/bikeWithChr/bikeWithChr.ent", playerTemplate(true).bytes());

  EntFile floor;
  floor.dynamic = 0;
  floor.blocks = {transformBlock()};
  floor.components.push_back({TypePhysicsCollisionShape, tag("phys"), {EntFile::text("action/level/common/floor.phy")}});
  put("action/level/common/floor.ent", floor.bytes());
  EntFile marker;
  marker.dynamic = 0;
  marker.blocks = {transformBlock()};
  put("action/level/common/marker.ent", marker.bytes());
  EntFile companion;
  companion.blocks = {transformBlock(), {AttributeF32, tag("HP"), f32Bytes(80.0f)}};
  companion.components.push_back(scriptComponent("action/script/Companion.lua"));
  put("action/character/chr02/chr02.ent", companion.bytes());
  put("action/enemy/enemy_a.ent", enemyTemplate(false, -1).bytes());
  put("action/enemy/enemy_b.ent", enemyTemplate(false, 1).bytes());
  put("action/enemy/enemy_bare.ent", enemyTemplate(true, -1).bytes());

  EntFile path;
  path.dynamic = 0;
  path.blocks = {transformBlock()};
  path.components.push_back({TypeLine, tag("line"), {EntFile::text(kPathPoints)}});
  put("action/level/common/path.ent", path.bytes());
  ByteWriter points;
  points.u32(0).u32(0).u32(uint32_t(pathPoints().size()));
  for (const Vector3& p : pathPoints()) points.f32(p.x).f32(p.y).f32(p.z);
  put(kPathPoints, points.take());

  const std::vector<uint8_t> combat = combatLevel().bytes();
  for (const char* level : {kCombatLevel, kTutorialLevel, kTestLevel}) put(level, combat);
  put(kRidingLevel, ridingLevel().bytes());
  LvlFile noStart = combatLevel();
  noStart.entries.erase(noStart.entries.begin() + 1);
  put(kNoStartLevel, noStart.bytes());
  LvlFile tracked = combatLevel();
  tracked.entries.push_back(entry("action/level/main/main_menu/camera.ent", "Shot", shotAt()));
  tracked.sequences.push_back({kTrack, "shot"});
  put(kTrackLevel, tracked.bytes());
  SeqFile track;
  track.blob = std::string("\0Shot\0", 6);
  track.flags = uint32_t(SequenceFlagAutoPlay) | uint32_t(SequenceFlagCamera);
  track.length = 100.0f;
  track.channelNameOffsets = {0};
  track.channelTargets = {ChannelSequenceColorR};
  track.channelTags = {0};
  track.valuePool = {0.0f};
  track.keys = {{0, 0.0f, 0, KeyStep}, {0, 100.0f, 0, KeyStep}};
  track.events = {{0.0f, SequenceEventSetCamera}};
  track.eventData = {{0, 1}, {tag("_cam")}};
  put(kTrack, track.bytes());

  EntFile drop;
  drop.blocks = {transformBlock()};
  drop.components.push_back(scriptComponent("action/script/Drop.lua"));
  put("action/util/ItemDropHeal/ItemDropHeal.ent", drop.bytes());
  put("action/util/ItemDropMP/ItemDropMP.ent", drop.bytes());
  put("action/audio/bgm/Kick_their_ass/Kick_their_ass.bgm_win", BgmFile{}.bytes());
  put("action/audio/bgm/Shoot_this_bitch/Shoot_this_bitch.bgm_win", BgmFile{}.bytes());
  put("action/audio/sfx/fx/area_end/area_end.ado", AdoFile{}.bytes());
}

// A running combat state and the frames a case drives.
struct CombatRun {
  TestGame* game = nullptr;
  hxGameStateCombat* state = nullptr;
  hxTimer frameTimer{};

  hxInputSystem* input() const { return &game->inputSystem; }
  // One frame of dt seconds: pad 0's action words as given, then the state's update.
  void frame(float dt, uint32_t actions = 0, uint32_t previousActions = 0) {
    hxInputPadActions& pad = game->inputSystem.padActions[0];
    pad.digital = actions;
    pad.previousDigital = previousActions;
    frameTimer.update(double(dt));
    state->update(&frameTimer);
  }
  // A press of action this frame and its release the next.
  void tap(uint32_t action, float dt = 1.0f / 60.0f) {
    frame(dt, 1u << action, 0);
    frame(dt, 0, 1u << action);
  }
  hxGameEntity* entity(const char* name) const { return state->world ? state->world->getDynamicEntity(name) : nullptr; }
  hxScriptObject* script(const char* name) const {
    hxGameEntity* e = entity(name);
    hxGameEntityComponent* c = e ? e->getComponent(hxFourCC("scpt")) : nullptr;
    return c ? hxScriptComponentInstance(c) : nullptr;
  }
  // Runs a Lua chunk in the game's host; "" when it returns nothing.
  std::string lua(const std::string& chunk) const { return runLuaChunk(game->scriptEngine.L, chunk); }
};

// What a case gives runCombat: Lua globals set before the state exists, and the body.
struct CombatCase {
  int32_t levelIndex = 2;
  std::string beforeInit;  // a Lua chunk
  std::function<void(CombatRun&)> arrange;  // after the game's init, before the state's
  std::function<void(Problems&, CombatRun&)> body;
  bool releaseByHand = true;  // the case's end releases the state and checks the heaps
  std::function<void(Problems&, CombatRun&)> afterRelease;  // the state released, run.state null
  hxGameStateKind kind = hxGameStateKind::Combat;  // the state the factory builds
};

// Starts the game on the combat package, pushes a combat state for the case's level over the
// main menu, runs the body on the main thread, then (unless the body released it) releases the
// state and checks that the game heap, the state heap and the device objects are back where
// they were before the state was made; the game then closes after one frame.
inline void runCombat(Problems& p, const CombatCase& c) {
  writeCombatPackage();
  auto* game = new TestGame;
  CombatRun run;
  run.game = game;
  game->afterInit = [&] {
    if (c.arrange) c.arrange(run);
    if (!c.beforeInit.empty()) run.lua(c.beforeInit);
    hxGameStateManager& states = game->stateManager;
    const uint64_t gameHeapBefore = TestGame::freeBytes(&game->gameHeap);
    const uint64_t stateHeapBefore = TestGame::freeBytes(states.heap);
    const uint32_t devicesBefore = hxGpuLiveObjectTotal();
    game->context->levelIndex = c.levelIndex;
    game->context->nextKind = c.kind;
    const hxGameStateCreated created = hxCreateGameState(states.heap, game->context);
    run.state = dynamic_cast<hxGameStateCombat*>(created.state);
    p.expectTrue(run.state != nullptr, "the factory builds the combat state");
    if (!run.state) return;
    run.state->engineSystems = &game->engineSystems;
    run.state->heap = states.heap;
    run.state->identifier = created.identifier;
    run.state->flags = hxGameStateActive;
    states.active.pushBack(run.state);
    run.state->init(states.heap, game->context);
    run.frameTimer.init();
    c.body(p, run);
    if (states.active.size && states.topState() == run.state) {
      states.active.removeAt(states.active.size - 1);
      states.destroyState(run.state);
      run.state = nullptr;
    }
    if (c.afterRelease) c.afterRelease(p, run);
    if (c.releaseByHand) {
      p.expectEq(TestGame::freeBytes(&game->gameHeap), gameHeapBefore, "game heap back to its start");
      p.expectEq(TestGame::freeBytes(states.heap), stateHeapBefore, "state heap back to its start");
      p.expectEq(hxGpuLiveObjectTotal(), devicesBefore, "no device object of the state left");
      // Every template the state used has no use left, so none is cached.
      for (const char* path : {"action/character/chr01/chr01.ent", "action/character/bikeWithChr/bikeWithChr.ent",
                               "action/character/chr01_tutorial/chr01_tutorial.ent",
                               "action/util/ItemDropHeal/ItemDropHeal.ent", "action/util/ItemDropMP/ItemDropMP.ent"})
        p.expectTrue(game->entityManager.templates.find(hxHashFnv1a(path)) == nullptr, path);
    }
  };
  game->afterUpdate = [&](int frame) {
    if (frame == 1) hxAppCloseAllWindows();
  };
  game->beforeRelease = [&] { game->stateManager.releaseAll(); };
  p.expectEq(runGame(game), 0, "exit code");
  delete game;
}

}  // namespace combat
