-- The upgrade shop's minion: the enemy the preview figure steps on in the enemy-step skill's
-- demonstration. When the shop asks it to appear it rises out of the floor to where the level
-- stands it within half a second.
SampleMinion = {}
SampleMinion.__index = SampleMinion

local kRiseSeconds, kRiseDepth = 0.5, 1.8

function SampleMinion:new() return setmetatable({HP = 1}, SampleMinion) end
function SampleMinion:init(systems) self.systems = systems end
function SampleMinion:release(systems) end

function SampleMinion:appear(time) self.appearAt = time end

function SampleMinion:preUpdate(timer, camera)
  local me, manager = placeOf(self)
  if not me or not self.appearAt then return end
  local p = GameEntityManager.gameEntityGetPosition(manager, me)
  if not self.restY then self.restY = Vector3.y(p) end
  local u = smaller((Timer.getTotalGameTime(timer) - self.appearAt) / kRiseSeconds, 1)
  if u < 0 then u = 0 end
  local y = self.restY - kRiseDepth * (1 - u) * (1 - u)
  GameEntityManager.gameEntitySetPosition(manager, me, Vector3.create(Vector3.x(p), y, Vector3.z(p)))
  if u >= 1 then self.appearAt = nil end
  animate(self, manager, me, Timer.getTotalGameTime(timer), false, nil, 0)
end
