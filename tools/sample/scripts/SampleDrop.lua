-- A bonus drop: the combat state hands it the player with attactToEntity; it then flies to the
-- player, gives its bonus and removes itself.
<<CLASS>> = {}
<<CLASS>>.__index = <<CLASS>>

local kSpeed = 8.0

function <<CLASS>>:new() return setmetatable({target = nil, done = false}, <<CLASS>>) end

function <<CLASS>>:init(systems) self.systems = systems end
function <<CLASS>>:release(systems) end

function <<CLASS>>:attactToEntity(handle, position, direction) self.target = handle end

function <<CLASS>>:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  if not me or not self.target or self.done then return end
  if not GameEntityManager.gameEntityIsValid(manager, self.target) then
    self.done = true
    GameWorld.removeEntityAndDestroy(world, me)
    return
  end
  local tx, tz = groundOf(manager, self.target)
  local p = GameEntityManager.gameEntityGetPosition(manager, me)
  local x, y, z = Vector3.x(p), Vector3.y(p), Vector3.z(p)
  local dx, dz = tx - x, tz - z
  local distance = length2(dx, dz)
  local step = kSpeed * Timer.getElapsedGameTime(timer)
  if distance <= larger(step, 0.5) then
    local player = scriptOf(manager, self.target)
    if player then <<BONUS>> end
    self.done = true
    GameWorld.removeEntityAndDestroy(world, me)
    return
  end
  GameEntityManager.gameEntitySetPosition(manager, me, Vector3.create(x + dx / distance * step, y, z + dz / distance * step))
end
