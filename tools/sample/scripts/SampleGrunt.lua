-- The sample's grunt (and, filled with the boss's numbers as <<CLASS>>, the boss), driven by its
-- behaviour tree. This script keeps its health, and every frame before the tree ticks writes the
-- blackboard's 'self' (its place) and 'targ' (its target's: the player standing; with no target, or
-- while it sleeps, its own, so that neither range holds and it pauses). A strike of the companion's
-- it answers with its next strike: while it owes her one and she stands within its reach, she is
-- its target, until a strike has gone at her. Both places are written on the ground (y 0): the
-- tree's range checks then measure the ground distance the approach, the strike and the player's
-- hits measure, whatever the figures' heights. It registers itself by its blackboard for the tree's
-- script tasks, which walk it (turned to face where it walks), turn it to face its target before a
-- swing, strike with it and play its figure through the functions below. It recoils from a hit
-- (with its sound) and at HP 0 stops and leaves the world with its fall's sound. A checkpoint
-- saves its health; the checkpoint's restore adds it to the world again (fresh, as the level holds
-- it) and loads that health, so a grunt that fell before the checkpoint leaves again and one that
-- fell after it stands again. A restore forgets the strike of the companion's it owed an answer.
-- A foe given a wake distance (the boss) sleeps until the player stands within it, or until it has
-- slept its wake seconds of game time, counted from its first update: asleep it sees no one, so its
-- tree idles, and it takes no hit. It wakes in its own update, before its tree ticks; its level
-- script starts the fight as it finds it awake and puts it to sleep again when a restore puts the
-- level back (standing it again at full health when the level starts again, which no record
-- restores). Any foe its level holds (one whose area has not begun) sleeps likewise, wherever the
-- player stands, until the level lets it go as its area begins: then a grunt wakes, and a foe
-- that wakes of itself sleeps on until it is due.
local Class = {}
Class.__index = Class
<<CLASS>> = Class

-- The grunt of each blackboard, shared by the scripts of the host.
SampleGruntByBoard = SampleGruntByBoard or {}

function Class:new()
  local o = setmetatable({}, Class)
  o.HP = <<GRUNT_HP>>
  o.maxHP = <<GRUNT_HP>>
  o.damage = <<GRUNT_DAMAGE>>
  o.reach = <<GRUNT_REACH>>
  -- The approach brings it nearer than this, within its reach and the player's.
  o.closeIn = <<GRUNT_CLOSE_IN>>
  o.speed = <<GRUNT_SPEED>>
  -- How near the companion may come (nil: she fights at her reach).
  o.keepBack = <<KEEP_BACK>>
  -- How near the player comes to wake it, and the seconds it sleeps at most (nil: never asleep).
  o.wakeDistance = <<WAKE_DISTANCE>>
  o.wakeSeconds = <<WAKE_SECONDS>>
  o.removed = false
  o.moving = false
  o:sleep()
  return o
end

-- Falls asleep, if it is a foe that wakes or one its level holds; its sleep is counted from its
-- next update.
function Class:sleep() self.asleep, self.sleptSince = self.held or self.wakeDistance ~= nil, nil end

-- Held by its level until its area begins (common.lua's holdFoe and letFoeGo): a grunt wakes as
-- its area begins; a foe that wakes of itself sleeps on, its sleep counted as before.
function Class:hold() holdFoe(self) end
function Class:areaBegins() letFoeGo(self) end

-- Wakes when the player stands within its wake distance along the ground, or once it has slept
-- its wake seconds.
function Class:wakeWhenDue(world, manager, x, z)
  self.sleptSince = self.sleptSince or self.now
  local player = namedEntity(world, manager, "player")
  if player then
    local px, pz = groundOf(manager, player)
    if length2(px - x, pz - z) <= self.wakeDistance then self.asleep = false end
  end
  if self.now - self.sleptSince >= self.wakeSeconds then self.asleep = false end
end

function Class:init(systems) self.systems = systems end
function Class:release(systems)
  if self.board then SampleGruntByBoard[self.board] = nil end
end

-- As the level holds it: at full health, asleep if it is a foe that wakes. Its level script
-- calls it for a foe still standing when a restore starts the level again.
function Class:standAgain()
  self.HP, self.struck, self.owed = self.maxHP, false, nil
  self:sleep()
end

-- Added to the world (by the level, or again by a restore): fresh, its tree running.
function Class:addToWorld(world, matrix)
  self:standAgain()
  self.removed, self.figureState, self.figureBusyUntil = false, nil, nil
  local component = self.componentLightUserData
  if live(component) then GameEntityComponentBehaviorTree.setIsEnable(component, true) end
end

function Class:canSaveLoadState() return true end
function Class:saveState(record) GameWorldSaveLoaderEntry.addF32(record, "HP", self.HP) end
function Class:loadState(record, value)
  self.HP, self.owed = GameWorldSaveLoaderEntry.getF32(record, "HP"), nil
  if self.HP <= 0 then self:leave() end
end

-- Stops and leaves the world; a level's grunt stays in memory for a restore to add again.
function Class:leave()
  local me, manager, world = placeOf(self)
  self.removed = true
  if self.board then SampleGruntByBoard[self.board] = nil end
  local component = self.componentLightUserData
  if live(component) then
    -- Its running task ends here: added again, the tree starts from its root.
    GameEntityComponentBehaviorTree.abort(component)
    GameEntityComponentBehaviorTree.setIsEnable(component, false)
  end
  if me then
    walk(manager, me, 0, 0, self.dt or 0)
    GameWorld.removeEntityAndDestroy(world, me)
  end
end

-- A hit of the amount; a striker other than the player names itself (its entity) to be answered.
function Class:takeHit(amount, striker)
  self.HP = larger(0, self.HP - amount)
  self.struck = true
  if striker then self.owed = striker end
  local me, manager = placeOf(self)
  if me then figureSound(manager, me, "sHrt") end
end

function Class:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  if not me or self.removed then return end
  local component = self.componentLightUserData
  self.me, self.manager, self.world = me, manager, world
  self.now, self.dt = Timer.getTotalGameTime(timer), Timer.getElapsedGameTime(timer)
  if self.HP <= 0 then
    figureSound(manager, me, "sDft")
    self:leave()
    return
  end
  local board = GameEntityComponentBehaviorTree.getBlackboard(component)
  if not live(board) then return end
  self.board = board
  SampleGruntByBoard[board] = self
  -- The figure follows what the tasks did last frame; it stands unless a task walks it now.
  local act, seconds = nil, 0
  if self.struck then act, seconds = "hit", <<HIT_CLIP>> end
  self.struck = false
  animate(self, manager, me, self.now, self.moving, act, seconds)
  self.moving = false
  walk(manager, me, 0, 0, self.dt)
  local x, z = groundOf(manager, me)
  if self.asleep and not self.held then self:wakeWhenDue(world, manager, x, z) end
  local target
  local player = not self.asleep and namedEntity(world, manager, "player")
  local playerScript = player and scriptOf(manager, player)
  if playerScript and (playerScript.HP or 0) > 0 then target = player end
  local owed = self.owed and scriptOf(manager, self.owed)
  if not owed or (owed.HP or 0) <= 0 then
    self.owed = nil
  elseif not self.asleep then
    local ox, oz = groundOf(manager, self.owed)
    if length2(ox - x, oz - z) < self.reach then target = self.owed end
  end
  self.target = target
  AiBehaviorTreeBlackboard.setValueVector3(board, "self", Vector3.create(x, 0, z))
  local tx, tz = x, z
  if target then tx, tz = groundOf(manager, target) end
  AiBehaviorTreeBlackboard.setValueVector3(board, "targ", Vector3.create(tx, 0, tz))
end

-- Walks the grunt along (vx, vz) for this frame, turning it to face that way, or its target when
-- facingTarget is set.
function Class:walkAlong(vx, vz, facingTarget)
  if not self.me then return end
  walk(self.manager, self.me, vx, vz, self.dt)
  if facingTarget then self:faceTarget() else turnToward(self.manager, self.me, vx, vz, <<TURN_RATE>>, self.dt) end
  self.moving = true
end

-- Turns the grunt toward its target; whether it faces it (with no target standing, nothing
-- keeps it from striking the air).
function Class:faceTarget()
  local target = self.target
  if not self.me or not target or not GameEntityManager.gameEntityIsValid(self.manager, target) then return true end
  local x, z = groundOf(self.manager, self.me)
  local tx, tz = groundOf(self.manager, target)
  return turnToward(self.manager, self.me, tx - x, tz - z, <<TURN_RATE>>, self.dt)
end

-- Plays one of the grunt's sounds (common.lua's figureSound) where it stands.
function Class:sound(code)
  if self.me then figureSound(self.manager, self.me, code) end
end

-- Plays an act ("strike") on the grunt's figure for seconds.
function Class:play(act, seconds)
  if self.me then animate(self, self.manager, self.me, self.now, false, act, seconds) end
end

-- A strike at the target: its damage, and the target's sound of being struck, when the target
-- still stands within reach. The player's
-- losses are reported to the combat state; the companion's are her own field, which the game
-- watches.
function Class:strikeTarget()
  local target = self.target
  if target and target == self.owed then self.owed = nil end
  local script = target and scriptOf(self.manager, target)
  if not script or (script.HP or 0) <= 0 then return end
  local x, z = groundOf(self.manager, self.me)
  local tx, tz = groundOf(self.manager, target)
  if length2(tx - x, tz - z) > self.reach + <<RADIUS>> then return end
  script.HP = larger(0, script.HP - self.damage)
  figureSound(self.manager, target, "sHrt")
  if GameWorld.getDynamicEntity(self.world, "player") == target then
    local state = combatState(self.systems)
    if state then GameStateCombat.gameDamageTaken(state, self.damage) end
  end
end
