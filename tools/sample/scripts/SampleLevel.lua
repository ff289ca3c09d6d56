-- The sample area's level script: starts the chapter and its one area on the first frame, ends
-- the area when the enemy is down and the chapter a second later, with their result panels.
SampleLevel = {}
SampleLevel.__index = SampleLevel

function SampleLevel:new() return setmetatable({phase = 0, areaEndTime = 0}, SampleLevel) end

function SampleLevel:init(systems) self.systems = systems end
function SampleLevel:release(systems) end

function SampleLevel:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  local state = combatState(self.systems)
  if not me or not state then return end
  local now = Timer.getTotalGameTime(timer)
  if self.phase == 0 then
    GameStateCombat.gameChapterStart(state, now, <<LEVEL_PAR>>)
    GameStateCombat.gameAreaStart(state, now, <<AREA_PAR>>, <<COMBO_TARGET>>)
    self.phase = 1
  elseif self.phase == 1 then
    if not namedEntity(world, manager, "Enemy") then
      GameStateCombat.gameAreaEnd(state, now, true)
      self.areaEndTime = now
      self.phase = 2
    end
  elseif self.phase == 2 and now - self.areaEndTime >= 1.0 and not GameStateCombat.gameAreaIsStarted(state) then
    GameStateCombat.gameChapterEnd(state, now, true)
    self.phase = 3
  end
end
