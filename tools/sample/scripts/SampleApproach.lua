-- The grunt's approach, a script task of its tree: walks it at its speed straight towards the
-- blackboard's target, running until the target is nearer than its close-in distance, strictly
-- within its reach (where the tree's range check, strict at the reach, takes it to its strike).
SampleApproach = {}
SampleApproach.__index = SampleApproach

function SampleApproach:new() return setmetatable({}, SampleApproach) end
function SampleApproach:init(systems) self.systems = systems end
function SampleApproach:release() end

function SampleApproach:execute(data, time, nodes, instance, board, seed)
  local grunt = gruntOf(board)
  if not grunt then return AiBehaviorTreeNode.ExecutionStatusFail end
  local from = AiBehaviorTreeBlackboard.getValueVector3(board, "self")
  local to = AiBehaviorTreeBlackboard.getValueVector3(board, "targ")
  local dx, dz = Vector3.x(to) - Vector3.x(from), Vector3.z(to) - Vector3.z(from)
  local d = length2(dx, dz)
  if d < grunt.closeIn then return AiBehaviorTreeNode.ExecutionStatusSuccess end
  grunt:walkAlong(dx / d * grunt.speed, dz / d * grunt.speed)
  return AiBehaviorTreeNode.ExecutionStatusRunning
end
