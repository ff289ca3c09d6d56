-- The grunt's strike, a script task of its tree: turns the grunt to face its target, then plays
-- "strike" with its swing's sound, deals the grunt's damage at the clip's middle and succeeds when
-- the clip ends; it keeps facing the target through the swing. Having struck, it refuses the
-- repeat its cool-down offers once the cool-down has passed, so the tree chooses again between two
-- strikes (a wait or a side-step) rather than striking on and on.
SampleStrike = {}
SampleStrike.__index = SampleStrike

function SampleStrike:new() return setmetatable({struck = false}, SampleStrike) end
function SampleStrike:init(systems) self.systems = systems end
function SampleStrike:release() end

function SampleStrike:onEnter(data, time, nodes, instance, board, seed)
  local grunt = gruntOf(board)
  if not grunt then return false end
  if self.struck then
    self.struck = false
    return false
  end
  self.start, self.delivered = nil, false
  return true
end

function SampleStrike:execute(data, time, nodes, instance, board, seed)
  local grunt = gruntOf(board)
  if not grunt then return AiBehaviorTreeNode.ExecutionStatusFail end
  local facing = grunt:faceTarget()
  if not self.start then
    if not facing then return AiBehaviorTreeNode.ExecutionStatusRunning end
    self.start = time
    grunt:play("strike", <<STRIKE_CLIP>>)
    grunt:sound("sSwg")
  end
  if not self.delivered and time - self.start >= <<STRIKE_CLIP>> / 2 then
    self.delivered = true
    grunt:strikeTarget()
  end
  if time - self.start < <<STRIKE_CLIP>> then return AiBehaviorTreeNode.ExecutionStatusRunning end
  self.struck = true
  return AiBehaviorTreeNode.ExecutionStatusSuccess
end
