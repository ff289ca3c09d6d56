-- The sample's enemy: it walks towards the player and, within reach, strikes at a fixed interval
-- for small damage, reported to the combat state; at HP 0 it stops and is removed. Its template's
-- attributes set its health ('enHP'), a strike's damage ('enDm'), the seconds between strikes
-- ('enSt', 0: it never strikes) and its walking speed ('enSp', 0: it stands still), so a level
-- entry can make a training dummy of it. It sounds its swings, the hits it takes and gives (the
-- player's own sound) and its fall. A restore that starts the level again stands it again at full
-- health (no checkpoint record restores it); one that adds it to the world again after it fell
-- makes it fresh. It turns to face the player as it walks and before it swings; a dummy, which
-- neither walks nor strikes, never turns. Placed in an area its level holds it until its area
-- begins (hold, areaBegins): asleep where the level put it, it sees no one, does not step and
-- takes no hit; a level without a level script (the tutorial's) never holds it.
SampleEnemy = {}
SampleEnemy.__index = SampleEnemy

function SampleEnemy:new()
  local o = setmetatable({}, SampleEnemy)
  o.HP = <<ENEMY_HP>>
  o.maxHP = <<ENEMY_HP>>
  o.damage = <<ENEMY_DAMAGE>>
  o.strikeSeconds = <<STRIKE_SECONDS>>
  o.speed = <<ENEMY_SPEED>>
  o.nextStrike = 0
  o.removed = false
  return o
end

function SampleEnemy:init(systems) self.systems = systems end
function SampleEnemy:release(systems) end

function SampleEnemy:takeHit(amount)
  self.HP = larger(0, self.HP - amount)
  self.struck = true
  local me, manager = placeOf(self)
  if me then figureSound(manager, me, "sHrt") end
end

-- As the level holds it: at full health. Its level script calls it for a foe still standing when a
-- restore starts the level again.
function SampleEnemy:standAgain() self.HP, self.struck = self.maxHP, false end

-- Held by its level until its area begins (common.lua's holdFoe and letFoeGo).
function SampleEnemy:hold() holdFoe(self) end
function SampleEnemy:areaBegins() letFoeGo(self) end

-- Added to the world (by the level, or again by a restore after it fell and left): fresh.
function SampleEnemy:addToWorld(world, matrix)
  self:standAgain()
  self.removed = false
end

-- The entity's attributes, read once it stands in a world; a figure without them keeps the
-- area's numbers.
function SampleEnemy:readAttributes(manager, me)
  self.attributesRead = true
  local function attribute(tag, default)
    local value = GameEntityManager.gameEntityGetAttributeF32(manager, me, tag)
    if value == nil then return default end
    return value
  end
  self.maxHP = attribute("enHP", self.maxHP)
  self.HP = self.maxHP
  self.damage = attribute("enDm", self.damage)
  self.strikeSeconds = attribute("enSt", self.strikeSeconds)
  self.speed = attribute("enSp", self.speed)
end

function SampleEnemy:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  if not me or self.removed then return end
  if not self.attributesRead then self:readAttributes(manager, me) end
  local dt = Timer.getElapsedGameTime(timer)
  if self.HP <= 0 then
    walk(manager, me, 0, 0, dt)
    figureSound(manager, me, "sDft")
    self.removed = true
    GameWorld.removeEntityAndDestroy(world, me)
    return
  end
  local now = Timer.getTotalGameTime(timer)
  -- Held by its level: it stands where the level put it and sees no one.
  if self.asleep then
    walk(manager, me, 0, 0, dt)
    animate(self, manager, me, now, false, nil, 0)
    return
  end
  local player = namedEntity(world, manager, "player")
  if not player then return end
  local px, pz = groundOf(manager, player)
  local ex, ez = groundOf(manager, me)
  local dx, dz = px - ex, pz - ez
  local distance = length2(dx, dz)
  -- The figure recoils when a hit landed since the last frame, and swings at each strike.
  local act, seconds = nil, 0
  if self.struck then act, seconds = "hit", <<HIT_CLIP>> end
  self.struck = false
  local moving = self.speed > 0 and distance > <<REACH>> * 0.75
  if moving then
    walk(manager, me, dx / distance * self.speed, dz / distance * self.speed, dt)
    turnToward(manager, me, dx, dz, <<TURN_RATE>>, dt)
  else
    walk(manager, me, 0, 0, dt)
    -- It swings only once it faces the player.
    local inReach = self.strikeSeconds > 0 and distance <= <<REACH>> * 0.75
    if inReach and turnToward(manager, me, dx, dz, <<TURN_RATE>>, dt) and now >= self.nextStrike then
      act, seconds = "strike", <<STRIKE_CLIP>>
      self.nextStrike = now + self.strikeSeconds
      figureSound(manager, me, "sSwg")
      local target = scriptOf(manager, player)
      if target and target.HP > 0 then
        target.HP = larger(0, target.HP - self.damage)
        figureSound(manager, player, "sHrt")
        local state = combatState(self.systems)
        if state then GameStateCombat.gameDamageTaken(state, self.damage) end
      end
    end
  end
  animate(self, manager, me, now, moving, act, seconds)
end
