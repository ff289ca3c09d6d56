-- The grunt's side-step, a script task of its tree: walks it at its speed across the line to the
-- blackboard's target for a set time, to the right and to the left in turn (each with its sound),
-- then succeeds. It steps aside facing the target, as a fighter does, ready for its next strike.
-- A grunt with no one to face (asleep, or its player fallen) does not step: it waits where it is.
SampleSidestep = {}
SampleSidestep.__index = SampleSidestep

function SampleSidestep:new() return setmetatable({side = -1}, SampleSidestep) end
function SampleSidestep:init(systems) self.systems = systems end
function SampleSidestep:release() end

function SampleSidestep:onEnter(data, time, nodes, instance, board, seed)
  if not gruntOf(board) or not gruntOf(board).target then return false end
  self.start = time
  self.side = -self.side
  gruntOf(board):sound("sDdg")
  return true
end

function SampleSidestep:execute(data, time, nodes, instance, board, seed)
  local grunt = gruntOf(board)
  if not grunt then return AiBehaviorTreeNode.ExecutionStatusFail end
  if time - self.start >= <<SIDESTEP_SECONDS>> then return AiBehaviorTreeNode.ExecutionStatusSuccess end
  local from = AiBehaviorTreeBlackboard.getValueVector3(board, "self")
  local to = AiBehaviorTreeBlackboard.getValueVector3(board, "targ")
  local dx, dz = Vector3.x(to) - Vector3.x(from), Vector3.z(to) - Vector3.z(from)
  local d = length2(dx, dz)
  if d == 0 then dx, dz, d = 0, 1, 1 end
  local speed = grunt.speed * self.side / d
  grunt:walkAlong(-dz * speed, dx * speed, true)
  return AiBehaviorTreeNode.ExecutionStatusRunning
end
