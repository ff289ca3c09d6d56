-- Helpers the sample's scripts share (prepended to each of them). The host opens no maths
-- library: the Maths class gives the square root. The engine's classes answer a missing object
-- with a null light userdata, which Lua counts as true: live() tells it from a real one.
--
-- The fields one script's object keeps for others to read (a field of these names means this and
-- nothing else in every script):
--   struckLast  the player's: the script of the foe it struck last, which the companion strikes too;
--               none from the player's every entry into the world (a restore's too).
--   target      the entity its holder goes for now: a grunt's or the boss's, the one its next strike
--               is at (the player, or the companion it owes one), so the companion answers a foe
--               whose target she is; a drop's, the player it flies to.
--   owed        a grunt's or the boss's: the companion's entity, while it owes her a strike for one
--               of hers; cleared when a strike of its own has gone at her, or a restore.
--   dealt       the player's and the companion's: the health all their hits have taken (hitFoe adds
--               each hit's), which the game's checks read.
--   asleep      a foe's: it sleeps (a boss before it wakes, any foe its level holds until its area
--               begins), so it sees no one and takes no hit (fightable); the level script starts a
--               boss's fight as it finds it awake.
--   held        a foe's: its level holds it (holdFoe) until its area begins (letFoeGo).

local function larger(a, b) if a > b then return a end return b end
local function smaller(a, b) if a < b then return a end return b end
local function length2(x, z) return Maths.sqrtF32(x * x + z * z) end
local function live(pointer) return pointer ~= nil and not isNull(pointer) end

-- The component's entity, its manager and world, or nil while the entity stands in none.
local function placeOf(self)
  local component = self.componentLightUserData
  if not live(component) then return nil end
  local manager = GameEntityComponent.getGameEntityManager(component)
  local me = GameEntityComponent.getGameEntity(component)
  if not live(manager) or not GameEntityManager.gameEntityIsValid(manager, me) then return nil end
  local world = GameEntityManager.gameEntityGetWorld(manager, me)
  if not live(world) then return nil end
  return me, manager, world
end

-- The top state of the game's state stack (the combat state while the area plays), or nil.
local function combatState(systems)
  local states = live(systems) and GameEngineSystems.getGameStateManager(systems)
  local state = live(states) and GameStateManager.getTopState(states)
  if live(state) then return state end
  return nil
end

-- The x and z of an entity's position.
local function groundOf(manager, entity)
  local p = GameEntityManager.gameEntityGetPosition(manager, entity)
  return Vector3.x(p), Vector3.z(p)
end

-- The script object of an entity's Script component, or nil.
local function scriptOf(manager, entity)
  if not GameEntityManager.gameEntityIsValid(manager, entity) then return nil end
  local component = GameEntityManager.gameEntityGetComponent(manager, entity, "scpt")
  if not live(component) then return nil end
  return GameEntityComponentScript.getScriptObject(component)
end

-- A live dynamic entity of the world by name, or nil.
local function namedEntity(world, manager, name)
  local entity = GameWorld.getDynamicEntity(world, name)
  if GameEntityManager.gameEntityIsValid(manager, entity) then return entity end
  return nil
end

-- Sets a character's ground velocity for the frame.
local function walk(manager, entity, vx, vz, seconds)
  local body = GameEntityManager.gameEntityGetComponent(manager, entity, "phys")
  if live(body) then
    GameEntityComponentPhysicsCharacter.setVelocityForTimeWS(body, Vector3.create(vx, 0, vz), seconds)
  end
end

-- Turns a character toward the ground direction (dx, dz), at most at rate degrees per second: its
-- body turns about +y through the smaller angle, over as many physics steps as the rate takes,
-- and stops there. A positive rate turns its front (+z) toward +x. The front is read from the
-- entity, whose forward may carry a scale (only its direction counts). The drawn figure between
-- physics steps is turned on at the set rate for the time left over (up to the frame's seconds),
-- so a turn shorter than the frame is spread over it, and a figure that faces the way already, or
-- whose time stands still, is set no turn: its drawn front never passes the direction. Answers
-- whether it already faces the direction within 10 degrees, and true when there is nothing to wait
-- for: no direction, or no body to turn.
local function turnToward(manager, entity, dx, dz, rate, seconds)
  local body = GameEntityManager.gameEntityGetComponent(manager, entity, "phys")
  if not live(body) or (dx == 0 and dz == 0) then return true end
  local front = GameEntityManager.gameEntityGetForward(manager, entity)
  local angle = Maths.aTan2F32(dx, dz) - Maths.aTan2F32(Vector3.x(front), Vector3.z(front))
  if angle > 180 then angle = angle - 360 elseif angle < -180 then angle = angle + 360 end
  local size = angle
  if angle < 0 then size = -angle end
  if size < 0.01 or seconds <= 0 then
    GameEntityComponentPhysicsCharacter.setAngularVelocityForTime(body, 0, 0)
  else
    local time = larger(size / rate, seconds)
    GameEntityComponentPhysicsCharacter.setAngularVelocityForTime(body, angle / time, time)
  end
  return size <= 10
end

-- Every foe's script (a grunt's, the boss's, the enemy's) answers its level script's hold and
-- areaBegins through these two, so that no area's foe fights before its area has begun.
-- Held by its level until its area begins: asleep, and nothing of its own wakes it.
local function holdFoe(foe) foe.held, foe.asleep = true, true end
-- Its area begins: let go by its level, a foe wakes; one that wakes of itself (a wake distance)
-- sleeps on, its sleep counted as before.
local function letFoeGo(foe)
  if not foe.held then return end
  foe.held, foe.asleep = false, foe.wakeDistance ~= nil
end

-- Whether a foe (its script) can be fought: standing, and awake. A foe asleep (a boss before it
-- wakes, or any foe its level holds until its area begins) takes no hit, so that no area's foe
-- is fought before its area has begun.
local function fightable(foe) return (foe.HP or 0) > 0 and not foe.asleep end

-- Hits a foe (its script) for amount on behalf of the striker's script, counting the health the
-- hit took in the striker's field "dealt"; by names a striker the foe is to answer (its entity),
-- or nil.
local function hitFoe(striker, foe, amount, by)
  local before = foe.HP
  foe:takeHit(amount, by)
  striker.dealt = striker.dealt + before - foe.HP
end

-- Plays one of an entity's sounds once where it stands: a one-shot emitter of its AudioEmitterInfo
-- component of that tag ("sSwg" a swing, "sHrt" struck, "sDft" falling, "sDdg" a side-step,
-- "sSlm" a slam), released when the sound ends. An entity without that sound stays silent.
local function figureSound(manager, entity, code)
  if not GameEntityManager.gameEntityIsValid(manager, entity) then return end
  local info = GameEntityManager.gameEntityGetComponent(manager, entity, code)
  if live(info) then
    GameEntityComponentAudioEmitterInfo.spawnEmitter(info, GameEntityManager.gameEntityGetPosition(manager, entity),
                                                     true)
  end
end

-- The states of a character's figure: layer 0 of its AnimLayers component (tagged "anim"), or nil.
local function figureStates(manager, entity)
  local layers = GameEntityManager.gameEntityGetComponent(manager, entity, "anim")
  local instance = live(layers) and GameEntityComponentAnimLayers.getLayers(layers)
  local states = live(instance) and AnimLayersInstance.getLayer(instance, 0)
  if live(states) then return states end
  return nil
end

-- Plays a character's figure at game time now: an act ("strike" or "hit", lasting seconds) starts
-- over and holds until its clip has played; otherwise it walks while moving and idles at rest.
-- A state is faded to only when it changes, so its clip runs on. The swings begun are counted in
-- the field swings, where the game's watchers see a strike start.
local function animate(self, manager, entity, now, moving, act, seconds)
  local states = figureStates(manager, entity)
  if not states then return end
  if act == "strike" then self.swings = (self.swings or 0) + 1 end
  if act then
    AnimStatesInstance.fadeToState(states, act, now, true)
    self.figureState, self.figureBusyUntil = act, now + seconds
    return
  end
  if self.figureBusyUntil and now < self.figureBusyUntil then return end
  local wanted = "idle"
  if moving then wanted = "walk" end
  if wanted ~= self.figureState then
    AnimStatesInstance.fadeToState(states, wanted, now, false)
    self.figureState = wanted
  end
end

-- A figure whose health is gone (the player or the companion) goes down where it stands, every
-- update until it has health again: it walks and turns no more, and as it falls it sounds its fall
-- and its figure plays "down", which topples it and holds it lying. Its first update with health
-- again stands it up, idle (animate fades from "down" as from any state).
local function goDown(self, manager, entity, now, seconds)
  walk(manager, entity, 0, 0, seconds)
  local body = GameEntityManager.gameEntityGetComponent(manager, entity, "phys")
  if live(body) then GameEntityComponentPhysicsCharacter.setAngularVelocityForTime(body, 0, 0) end
  if self.fallen then return end
  self.fallen = true
  figureSound(manager, entity, "sDft")
  local states = figureStates(manager, entity)
  if states then AnimStatesInstance.fadeToState(states, "down", now, true) end
  -- Standing again is no recoil, whatever health it stands with.
  self.figureState, self.figureBusyUntil, self.lastHP = "down", nil, nil
end

-- The health a checkpoint's record gives back to the player or the companion: the health recorded
-- when it is a finite number above 0, at most the figure's maximum (its getMaxHP), else that
-- maximum, as a restore without a record gives. A figure recorded down (its death wait under way
-- as the checkpoint was passed) would go down again at every restore, for good; a key the record
-- lacks reads as 0, and a NaN would never let the figure fall; a health above the maximum would
-- draw its bar beyond its frame.
local function restoredHealth(self, recorded)
  local most = self:getMaxHP()
  if recorded and recorded > 0 and recorded < 1 / 0 then return smaller(recorded, most) end
  return most
end

-- The grunt whose behaviour tree owns the blackboard (the grunt's script registers itself by its
-- blackboard, the one thing of the grunt's that a tree's script nodes are handed), or nil.
local function gruntOf(board)
  if not SampleGruntByBoard or board == nil then return nil end
  return SampleGruntByBoard[board]
end
