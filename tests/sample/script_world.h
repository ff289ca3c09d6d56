// The stand-in world the tests run the sample's scripts in: the engine classes the scripts call,
// stood in for in Lua, loaded into a test's script host.
#pragma once
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/script/script_engine.h"
#include "tests/support/script_host.h"

// The engine classes the area's scripts call, stood in for in Lua: a world of named entities
// whose character bodies move by the velocity set for the frame, an input system whose pad 0
// the driver sets (its stick pad.x, pad.y, its move keys pad.up, pad.down, pad.left, pad.right), a
// view (a camera table of the eye and the forward, up and right the camera's class answers; see
// luaView) and a combat state that records its calls (its music's too). Null pointers
// come as the host's null light userdata, as the engine's classes answer them. A body's turn, as
// the engine's character turns it, runs for one physics step of STEP seconds after the call: a
// positive rate turns about +y, the front (+z) toward +x; each call is noted in `turns` (entity,
// rate, seconds). A driver (framesOf) steps the scripts frame by frame, and strikeFrom has the
// player strike from a metre away.
inline constexpr const char* kScriptWorld = R"(
Maths = {sqrtF32 = function(v) return v ^ 0.5 end, aTan2F32 = atan2Degrees}
Vector3 = {create = function(x, y, z) return {x = x, y = y, z = z} end,
           x = function(v) return v.x end, y = function(v) return v.y end, z = function(v) return v.z end}
Timer = {getElapsedGameTime = function(t) return t.dt end, getTotalGameTime = function(t) return t.now end}
entities, names, calls, effects = {}, {}, {}, 0
function addEntity(handle, name, x, z, object)
  entities[handle] = {name = name, x = x, y = 0.9, z = z, script = {object = object}, phys = {handle = handle}}
  names[name] = handle
  object.componentLightUserData = {entity = handle}
  object:init(SYSTEMS)
end
GameEntityComponent = {getGameEntityManager = function(c) return MANAGER end,
                       getGameEntity = function(c) return c.entity end}
GameEntityComponentScript = {getScriptObject = function(c) return c.object end}
GameEntityManager = {
  gameEntityIsValid = function(m, h) return entities[h] ~= nil end,
  gameEntityGetWorld = function(m, h) return WORLD end,
  gameEntityGetPosition = function(m, h) local e = entities[h] return Vector3.create(e.x, e.y, e.z) end,
  gameEntitySetPosition = function(m, h, p) local e = entities[h] e.x, e.y, e.z = p.x, p.y, p.z end,
  gameEntityGetRight = function(m, h) return (entities[h].axes or {})[1] or Vector3.create(1, 0, 0) end,
  gameEntityGetUp = function(m, h) return (entities[h].axes or {})[2] or Vector3.create(0, 1, 0) end,
  gameEntityGetForward = function(m, h) return (entities[h].axes or {})[3] or Vector3.create(0, 0, 1) end,
  gameEntityGetAttributeF32 = function(m, h, tag) return (entities[h].attributes or {})[tag] end,
  gameEntityGetComponent = function(m, h, tag)
    local e = entities[h]
    if tag == "scpt" then return e.script end
    if tag == "phys" then return e.phys end
    if tag == "hitf" and e.name == "player" then return {} end
    if tag == "anim" then return {name = e.name} end
    return NULL
  end}
-- The figures' layers: layer 0 of a character records each fade as "state restart" under its name.
fades = {}
GameEntityComponentAnimLayers = {getLayers = function(c) return c end}
AnimLayersInstance = {getLayer = function(l, index) if index == 0 then return l end return NULL end}
AnimStatesInstance = {fadeToState = function(s, name, t, restart)
  fades[s.name] = fades[s.name] or {}
  local list = fades[s.name]
  list[#list + 1] = name .. (restart and " true" or " false")
end}
GameWorld = {getDynamicEntity = function(w, name) return names[name] or -65536 end,
             removeEntityAndDestroy = function(w, h) names[entities[h].name] = nil entities[h] = nil end,
             getInputSystem = function() return INPUT end}
STEP, turns = 1 / 60, {}
GameEntityComponentPhysicsCharacter = {setVelocityForTimeWS = function(c, v, seconds)
  local e = entities[c.handle] e.x, e.z = e.x + v.x * seconds, e.z + v.z * seconds end,
  setAngularVelocityForTime = function(c, rate, seconds)
    turns[#turns + 1] = {entity = c.handle, rate = rate, seconds = seconds}
    local e = entities[c.handle]
    e.axes = e.axes or {Vector3.create(1, 0, 0), Vector3.create(0, 1, 0), Vector3.create(0, 0, 1)}
    local cos, sin = cosSinDegrees(rate * (seconds < STEP and seconds or STEP))
    for k = 1, 3 do
      local v = e.axes[k]
      e.axes[k] = Vector3.create(v.x * cos + v.z * sin, v.y, v.z * cos - v.x * sin)
    end
  end}
GameEntityComponentParticleEffect = {setOffsetTranslation = function(c, v) offset = v end, reset = function() end,
                                     setEnableParticle = function(c, on) if on then effects = effects + 1 end end}
pad = {x = 0, y = 0, attack = false}
GameEngineSystems = {getInputSystem = function() return INPUT end, getGameStateManager = function() return STATES end}
GameStateManager = {getTopState = function() return STATE end}
InputSystem = {getActionAnalogX = function(i, p, a) return a == 0 and pad.x or 0 end,
               getActionAnalogY = function(i, p, a) return a == 0 and pad.y or 0 end,
               isActionDigitalDown = function(i, p, a)
                 return (a == 7 and pad.up) or (a == 8 and pad.down) or (a == 9 and pad.left) or
                        (a == 10 and pad.right) or false
               end,
               isActionDigitalJustDown = function(i, p, a) return (a == 13 and pad.attack) or (a == 14 and pad.heavy) end}
GfxCamera = {getPos = function(c) return c.eye end, getForward = function(c) return c.forward end,
             getUp = function(c) return c.up end, getRight = function(c) return c.right end}
areaStarted, damage, combos = false, 0, 0
local function record(name) return function(state, ...) calls[#calls + 1] = name end end
GameStateCombat = {gameChapterStart = record("chapterStart"), gameChapterEnd = record("chapterEnd"),
  gameAreaStart = function(s) areaStarted = true calls[#calls + 1] = "areaStart" end,
  gameAreaEnd = function(s) areaStarted = false calls[#calls + 1] = "areaEnd" end,
  gameAreaIsStarted = function() return areaStarted end,
  gameComboPerformed = function() combos = combos + 1 end,
  gameDamageTaken = function(s, amount) damage = damage + amount end,
  gameCannotBeWon = function(s, why) calls[#calls + 1] = "told: " .. why end,
  passCheckPoint = function(s, name) calls[#calls + 1] = "pass " .. name end}
GameStateAction = {playBGM = record("playBGM")}
-- A driver of the scripts in order (their objects): each call steps n frames of 1/60 s, counted
-- from the driver's first, calling preUpdate on each script whose entity still stands.
function framesOf(scripts)
  local frame = 0
  return function(n)
    for i = 1, n do
      frame = frame + 1
      local timer = {dt = 1 / 60, now = frame / 60}
      for k = 1, #scripts do
        local s = scripts[k]
        if entities[s.componentLightUserData.entity] then s:preUpdate(timer) end
      end
    end
  end
end
-- The player (entity 1, its script given) a metre south of (x, z), facing north, strikes once: one
-- frame of the driver step.
function strikeFrom(player, x, z, step)
  entities[1].x, entities[1].z = x, z - 1
  player.facingX, player.facingZ = 0, 1
  pad.attack = true
  step(1)
  pad.attack = false
end
)";

// A camera as the stand-in world's view: a Lua table constructor of its eye and of its forward,
// up and right as the camera's script class answers them (forward and right of unit length, the
// right the forward crossed with the up as stored).
inline std::string luaView(const hxGfxCamera& camera) {
  const auto vector = [](const Vector3& v) {
    char text[96];
    std::snprintf(text, sizeof(text), "Vector3.create(%.9g, %.9g, %.9g)", double(v.x), double(v.y), double(v.z));
    return std::string(text);
  };
  const Vector3 forward = hxNormalised(camera.lookAt - camera.eye);
  return "{eye = " + vector(camera.eye) + ", forward = " + vector(forward) + ", up = " + vector(camera.up) +
         ", right = " + vector(hxNormalised(hxCross(forward, camera.up))) + "}";
}

// The host with the stand-in world of kScriptWorld (and table.concat) loaded.
inline void startScriptWorld(hxScriptEngine* host) {
  for (const char* name : {"SYSTEMS", "MANAGER", "WORLD", "INPUT", "STATES", "STATE"}) {
    static int token;
    lua_pushlightuserdata(host->L, &token);
    lua_setglobal(host->L, name);
  }
  lua_pushcfunction(host->L, [](lua_State* L) {
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (lua_Integer i = 1, n = lua_Integer(lua_rawlen(L, 1)); i <= n; ++i) {
      lua_rawgeti(L, 1, int(i));
      if (i > 1) luaL_addstring(&b, lua_tostring(L, 2));
      luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    return 1;
  });
  lua_setglobal(host->L, "concat");
  lua_pushcfunction(host->L, [](lua_State* L) {
    lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)) * 57.29577951308232);
    return 1;
  });
  lua_setglobal(host->L, "atan2Degrees");
  lua_pushcfunction(host->L, [](lua_State* L) {
    const double a = luaL_checknumber(L, 1) / 57.29577951308232;
    lua_pushnumber(L, std::cos(a));
    lua_pushnumber(L, std::sin(a));
    return 2;
  });
  lua_setglobal(host->L, "cosSinDegrees");
  ASSERT_EQ(runLuaChunk(host->L, "table = {concat = concat}"), "");
  ASSERT_EQ(runLuaChunk(host->L, kScriptWorld), "");
}
