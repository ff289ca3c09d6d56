-- The boss's slam, a script task of its tree: it turns to face its target (and keeps facing it),
-- then rears back (the figure's recoil) for a wind-up, then strikes (its swing's sound), slams at
-- the strike's middle (the slam's sound) dealing the boss's damage, and succeeds when the strike
-- ends. Like the strike, it refuses the repeat its
-- cool-down offers, so the tree chooses again.
SampleSlam = {}
SampleSlam.__index = SampleSlam

function SampleSlam:new() return setmetatable({slammed = false}, SampleSlam) end
function SampleSlam:init(systems) self.systems = systems end
function SampleSlam:release() end

function SampleSlam:onEnter(data, time, nodes, instance, board, seed)
  local foe = gruntOf(board)
  if not foe then return false end
  if self.slammed then
    self.slammed = false
    return false
  end
  self.start, self.swung, self.delivered = nil, false, false
  return true
end

function SampleSlam:execute(data, time, nodes, instance, board, seed)
  local foe = gruntOf(board)
  if not foe then return AiBehaviorTreeNode.ExecutionStatusFail end
  local facing = foe:faceTarget()
  if not self.start then
    if not facing then return AiBehaviorTreeNode.ExecutionStatusRunning end
    self.start = time
    foe:play("hit", <<SLAM_WINDUP>>)
  end
  local t = time - self.start
  if not self.swung and t >= <<SLAM_WINDUP>> then
    self.swung = true
    foe:play("strike", <<STRIKE_CLIP>>)
    foe:sound("sSwg")
  end
  if not self.delivered and t >= <<SLAM_WINDUP>> + <<STRIKE_CLIP>> / 2 then
    self.delivered = true
    foe:sound("sSlm")
    foe:strikeTarget()
  end
  if t < <<SLAM_WINDUP>> + <<STRIKE_CLIP>> then return AiBehaviorTreeNode.ExecutionStatusRunning end
  self.slammed = true
  return AiBehaviorTreeNode.ExecutionStatusSuccess
end
