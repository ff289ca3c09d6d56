-- The sample's enemy: it walks towards the player and, within reach, strikes at a fixed
-- interval for small damage, reported to the combat state; at HP 0 it stops and is removed.
SampleEnemy = {}
SampleEnemy.__index = SampleEnemy

local kSpeed = 2.0

function SampleEnemy:new()
  local o = setmetatable({}, SampleEnemy)
  o.HP = <<ENEMY_HP>>
  o.nextStrike = 0
  o.removed = false
  return o
end

function SampleEnemy:init(systems) self.systems = systems end
function SampleEnemy:release(systems) end

function SampleEnemy:takeHit(amount)
  self.HP = larger(0, self.HP - amount)
  self.struck = true
end

function SampleEnemy:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  if not me or self.removed then return end
  local dt = Timer.getElapsedGameTime(timer)
  if self.HP <= 0 then
    walk(manager, me, 0, 0, dt)
    self.removed = true
    GameWorld.removeEntityAndDestroy(world, me)
    return
  end
  local player = namedEntity(world, manager, "player")
  if not player then return end
  local px, pz = groundOf(manager, player)
  local ex, ez = groundOf(manager, me)
  local dx, dz = px - ex, pz - ez
  local distance = length2(dx, dz)
  local now = Timer.getTotalGameTime(timer)
  -- The figure recoils when a hit landed since the last frame, and swings at each strike.
  local act, seconds = nil, 0
  if self.struck then act, seconds = "hit", <<HIT_CLIP>> end
  self.struck = false
  local moving = distance > <<REACH>> * 0.75
  if moving then
    walk(manager, me, dx / distance * kSpeed, dz / distance * kSpeed, dt)
  else
    walk(manager, me, 0, 0, dt)
    if now >= self.nextStrike then
      act, seconds = "strike", <<STRIKE_CLIP>>
      self.nextStrike = now + <<STRIKE_SECONDS>>
      local target = scriptOf(manager, player)
      if target and target.HP > 0 then
        target.HP = larger(0, target.HP - <<ENEMY_DAMAGE>>)
        local state = combatState(self.systems)
        if state then GameStateCombat.gameDamageTaken(state, <<ENEMY_DAMAGE>>) end
      end
    end
  end
  animate(self, manager, me, now, moving, act, seconds)
end
