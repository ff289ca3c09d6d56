-- The companion "chr02": she follows the player, walking up when she is farther than her
-- following distance and a half metre and stopping within it, and strikes the nearest foe
-- standing within her reach at a fixed interval for half the player's damage. Her hits are her
-- own: they are not reported as the player's combo. The game reads her field "HP" for her bar
-- and her death wait; at HP 0 she stands still.
SampleCompanion = {}
SampleCompanion.__index = SampleCompanion

local kFoes = {<<FOES>>}

function SampleCompanion:new()
  local o = setmetatable({}, SampleCompanion)
  o.HP = <<COMPANION_HP>>
  o.maxHP = <<COMPANION_HP>>
  o.nextStrike = 0
  o.following = false
  return o
end

function SampleCompanion:init(systems) self.systems = systems end
function SampleCompanion:release(systems) end

function SampleCompanion:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  if not me then return end
  local dt = Timer.getElapsedGameTime(timer)
  local now = Timer.getTotalGameTime(timer)
  if self.HP <= 0 then
    walk(manager, me, 0, 0, dt)
    return
  end
  local x, z = groundOf(manager, me)
  local moving = false
  local player = namedEntity(world, manager, "player")
  if player then
    local px, pz = groundOf(manager, player)
    local dx, dz = px - x, pz - z
    local d = length2(dx, dz)
    if d > <<COMPANION_FOLLOW>> + 0.5 then self.following = true end
    if d <= <<COMPANION_FOLLOW>> then self.following = false end
    if self.following then
      walk(manager, me, dx / d * <<COMPANION_SPEED>>, dz / d * <<COMPANION_SPEED>>, dt)
      moving = true
    end
  end
  if not moving then walk(manager, me, 0, 0, dt) end
  local act, seconds = nil, 0
  if self.HP < (self.lastHP or self.HP) then act, seconds = "hit", <<HIT_CLIP>> end
  self.lastHP = self.HP
  if now >= self.nextStrike then
    local foe, nearest
    for k = 1, #kFoes do
      local entity = namedEntity(world, manager, kFoes[k])
      local script = entity and scriptOf(manager, entity)
      if script and script.takeHit and (script.HP or 0) > 0 then
        local fx, fz = groundOf(manager, entity)
        local d = length2(fx - x, fz - z)
        if d <= <<COMPANION_REACH>> and (not nearest or d < nearest) then foe, nearest = script, d end
      end
    end
    if foe then
      foe:takeHit(<<PLAYER_DAMAGE>> / 2)
      self.nextStrike = now + <<COMPANION_STRIKE_SECONDS>>
      act, seconds = "strike", <<STRIKE_CLIP>>
    end
  end
  animate(self, manager, me, now, moving, act, seconds)
end
