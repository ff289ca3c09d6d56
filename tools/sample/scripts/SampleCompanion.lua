-- The companion "chr02": she follows the player, walking up when she is farther than her
-- following distance and a half metre and stopping within it; when a foe stands within her
-- following distance and her reach of the player, she walks up to it instead. She strikes the
-- nearest foe standing within her reach at a fixed interval for half the player's damage. A foe
-- that names a distance to keep back from (the boss) she never comes nearer than that, stepping
-- back when it comes at her, and strikes it from there, a metre farther. Her hits are her
-- own: they are not reported as the player's combo. The game reads her field "HP" for her bar
-- and her death wait; at HP 0 she stands still. Her strikes and her fall sound.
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
    if not self.fallen then figureSound(manager, me, "sDft") end
    self.fallen = true
    return
  end
  self.fallen = false
  local x, z = groundOf(manager, me)
  local player = namedEntity(world, manager, "player")
  local px, pz = x, z
  if player then px, pz = groundOf(manager, player) end
  -- The nearest foe standing; she goes for it while it is in the player's fight.
  local foe, foeX, foeZ, nearest
  for k = 1, #kFoes do
    local entity = namedEntity(world, manager, kFoes[k])
    local script = entity and scriptOf(manager, entity)
    if script and script.takeHit and (script.HP or 0) > 0 then
      local fx, fz = groundOf(manager, entity)
      local d = length2(fx - x, fz - z)
      if not nearest or d < nearest then foe, foeX, foeZ, nearest = script, fx, fz, d end
    end
  end
  local keep = foe and foe.keepBack or 0
  local reach = larger(<<COMPANION_REACH>>, keep + 1)
  local engaged = foe and player and length2(foeX - px, foeZ - pz) <= <<COMPANION_FOLLOW>> + reach
  local moving = false
  local function toward(tx, tz, d)
    walk(manager, me, (tx - x) / d * <<COMPANION_SPEED>>, (tz - z) / d * <<COMPANION_SPEED>>, dt)
    moving = true
  end
  if foe and nearest < keep then
    self.following = false
    if nearest > 0 then toward(2 * x - foeX, 2 * z - foeZ, nearest) end
  elseif engaged then
    self.following = false
    if nearest > larger(keep + 0.3, reach * 0.75) then toward(foeX, foeZ, nearest) end
  elseif player then
    local d = length2(px - x, pz - z)
    if d > <<COMPANION_FOLLOW>> + 0.5 then self.following = true end
    if d <= <<COMPANION_FOLLOW>> then self.following = false end
    if self.following then toward(px, pz, d) end
  end
  if not moving then walk(manager, me, 0, 0, dt) end
  local act, seconds = nil, 0
  if self.HP < (self.lastHP or self.HP) then act, seconds = "hit", <<HIT_CLIP>> end
  self.lastHP = self.HP
  if foe and nearest <= reach and now >= self.nextStrike then
    foe:takeHit(<<PLAYER_DAMAGE>> / 2)
    figureSound(manager, me, "sSwg")
    self.nextStrike = now + <<COMPANION_STRIKE_SECONDS>>
    act, seconds = "strike", <<STRIKE_CLIP>>
  end
  animate(self, manager, me, now, moving, act, seconds)
end
