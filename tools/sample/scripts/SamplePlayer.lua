-- The sample's player. Pad 0's move action (or its four digital directions) walks it the way the
-- picture shows: up along the ground away from the view, right toward the picture's right (see
-- pictureWays); the light attack hits a foe (an area's enemies or the tutorial's
-- dummy) when it stands within reach in front, the heavy attack likewise for twice the damage; each
-- hit is reported to the combat state as a combo hit and fires the hit effect on it. The ground
-- walked and the swings of each attack are counted for the tutorial's lessons. Each swing sounds, a
-- foe sounds its own hit (its takeHit). At HP 0 the player goes down (goDown: it falls with a sound
-- and lies) and its keys do nothing until the restore stands it up. The foe it struck last
-- (its script, field "struckLast") is the companion's to strike too; the health its hits took is
-- its field "dealt". The figure turns to face the way it last walked, which is the front its
-- strikes reach. A checkpoint saves its health and the restore loads it back (its maximum where
-- the record holds no health above 0: restoredHealth); every restore takes the player out of the
-- world and adds it again at the checkpoint, and added it has struck no one yet (the companion
-- waits for its next foe) and has walked nowhere.
SamplePlayer = {}
SamplePlayer.__index = SamplePlayer

local kMove, kMoveUp, kMoveDown, kMoveLeft, kMoveRight, kAttackLight, kAttackHeavy = 0, 7, 8, 9, 10, 13, 14
local kFoes = {<<FOES>>}
local kSpeed = 4.0
-- A pad pushed less far than this stands still.
local kDeadZone = 0.2
-- A view whose forward has a ground part shorter than this (it looks within 15 degrees of straight
-- down, sin 15 degrees) walks up along the ground part of its up instead.
local kLeastGroundForward = 0.2588
-- A walk keeps its ways while the pad turns by less than 45 degrees (the cosine of the turn it
-- allows).
local kHeldTurnCos = 0.70710678

-- The ground ways the picture's up and right walk along under a view (the camera the world hands
-- the script each step: the picture last drawn): the ground part of its forward, or of its up where
-- it looks nearly straight down, and the ground part of its right, each of unit length. Without a
-- view, the halls' picture: up toward +z, right toward -x. Answers up x, z, right x, z.
local function pictureWays(camera)
  if not live(camera) then return 0, 1, -1, 0 end
  local f = GfxCamera.getForward(camera)
  local ux, uz = Vector3.x(f), Vector3.z(f)
  if length2(ux, uz) < kLeastGroundForward then
    local u = GfxCamera.getUp(camera)
    ux, uz = Vector3.x(u), Vector3.z(u)
  end
  local r = GfxCamera.getRight(camera)
  local rx, rz = Vector3.x(r), Vector3.z(r)
  local up, right = length2(ux, uz), length2(rx, rz)
  if not (up > 1e-6) then return 0, 1, -1, 0 end
  ux, uz = ux / up, uz / up
  if not (right > 1e-6) then return ux, uz, -uz, ux end
  return ux, uz, rx / right, rz / right
end

function SamplePlayer:new()
  local o = setmetatable({}, SamplePlayer)
  o.HP = <<PLAYER_HP>>
  o.maxHP = <<PLAYER_HP>>
  o.MP = 0
  o.MaxMP = 0
  o.isGrabbed = false
  o.grabbedByEntityID = 0
  o.isInSuperMode = false
  o.facingX, o.facingZ = 0, 1
  o.upX, o.upZ, o.rightX, o.rightZ = pictureWays(nil)
  o.hits = 0
  o.dealt = 0
  o.walked, o.lightAttacks, o.heavyAttacks = 0, 0, 0
  return o
end

function SamplePlayer:getMaxHP() return self.maxHP end
-- A restore from a checkpoint asks the player for its skills and its magic again: the sample's
-- player has no skills and no magic.
function SamplePlayer:initSkills() end
function SamplePlayer:getMaxMP() return self.MaxMP end

function SamplePlayer:init(systems) self.systems = systems end
function SamplePlayer:release(systems) end

function SamplePlayer:addToWorld(world, matrix) self.struckLast, self.lastX, self.lastZ = nil, nil, nil end

function SamplePlayer:canSaveLoadState() return true end
function SamplePlayer:saveState(record) GameWorldSaveLoaderEntry.addF32(record, "HP", self.HP) end
function SamplePlayer:loadState(record, value)
  self.HP = restoredHealth(self, GameWorldSaveLoaderEntry.getF32(record, "HP"))
end

function SamplePlayer:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  -- The world's input, not the engine's: the world's is quiet while a sequence holds the input
  -- or the level's end has taken the characters out of the player's hands, and a press in it is
  -- new in exactly one world step however many steps a frame takes.
  local input = me and GameWorld.getInputSystem(world)
  if not me or not live(input) then return end
  local dt = Timer.getElapsedGameTime(timer)
  -- Down, the player's keys do nothing until the restore stands it up again.
  if self.HP <= 0 then return goDown(self, manager, me, Timer.getTotalGameTime(timer), dt) end
  self.fallen = false
  local padX = InputSystem.getActionAnalogX(input, 0, kMove)
  local padY = InputSystem.getActionAnalogY(input, 0, kMove)
  if InputSystem.isActionDigitalDown(input, 0, kMoveUp) then padY = padY + 1 end
  if InputSystem.isActionDigitalDown(input, 0, kMoveDown) then padY = padY - 1 end
  if InputSystem.isActionDigitalDown(input, 0, kMoveLeft) then padX = padX - 1 end
  if InputSystem.isActionDigitalDown(input, 0, kMoveRight) then padX = padX + 1 end
  self:keepOrTakeWays(camera, padX, padY)
  local x = padX * self.rightX + padY * self.upX
  local z = padX * self.rightZ + padY * self.upZ
  local length = length2(x, z)
  local gx, gz = groundOf(manager, me)
  if self.lastX then self.walked = self.walked + length2(gx - self.lastX, gz - self.lastZ) end
  self.lastX, self.lastZ = gx, gz
  if length > kDeadZone then
    self.facingX, self.facingZ = x / length, z / length
    local scale = kSpeed / larger(length, 1)
    walk(manager, me, x * scale, z * scale, dt)
  else
    walk(manager, me, 0, 0, dt)
  end
  -- The figure shows the facing the strikes go by: a half turn takes 0.1 s.
  turnToward(manager, me, self.facingX, self.facingZ, <<TURN_RATE>>, dt)
  -- The figure recoils when the player lost health since the last frame, and swings at each attack.
  local act, seconds = nil, 0
  if self.HP < (self.lastHP or self.HP) then act, seconds = "hit", <<HIT_CLIP>> end
  self.lastHP = self.HP
  if InputSystem.isActionDigitalJustDown(input, 0, kAttackLight) then
    act, seconds = "strike", <<STRIKE_CLIP>>
    self.lightAttacks = self.lightAttacks + 1
    figureSound(manager, me, "sSwg")
    self:attack(timer, me, manager, world, <<PLAYER_DAMAGE>>)
  elseif InputSystem.isActionDigitalJustDown(input, 0, kAttackHeavy) then
    act, seconds = "strike", <<STRIKE_CLIP>>
    self.heavyAttacks = self.heavyAttacks + 1
    figureSound(manager, me, "sSwg")
    self:attack(timer, me, manager, world, 2 * <<PLAYER_DAMAGE>>)
  end
  animate(self, manager, me, Timer.getTotalGameTime(timer), length > kDeadZone, act, seconds)
end

-- A walk under way keeps the ground ways it took when the pad was pushed, while the pad points
-- within 45 degrees of where it pointed then: a view that turns (a blend between cameras, the foes'
-- framing, the boss camera) does not turn a walk. Let go, or turned farther, it takes the view's
-- ways anew.
function SamplePlayer:keepOrTakeWays(camera, padX, padY)
  local length = length2(padX, padY)
  if length <= kDeadZone then
    self.heldX, self.heldY = nil, nil
    return
  end
  local held = self.heldX and length2(self.heldX, self.heldY)
  if held and padX * self.heldX + padY * self.heldY >= kHeldTurnCos * length * held then return end
  self.heldX, self.heldY = padX, padY
  self.upX, self.upZ, self.rightX, self.rightZ = pictureWays(camera)
end

-- Where the hit effect bursts, as its offset: the effect's offset lies in the player's own
-- space (its origin the capsule's centre, turned with it), so the point is taken onto the
-- player's axes. The point is the enemy's near face (a radius short of its centre towards the
-- player) at the hit height, high on the enemy where the fight camera sees over the player:
-- inside the enemy's box, or behind the player, the sparks would be hidden.
local function hitOffset(manager, me, dx, dz, distance)
  local along = 0
  if distance > <<RADIUS>> then along = (distance - <<RADIUS>>) / distance end
  local x, z = dx * along, dz * along
  local y = <<HIT_HEIGHT>> - Vector3.y(GameEntityManager.gameEntityGetPosition(manager, me))
  local function onto(axis) return x * Vector3.x(axis) + y * Vector3.y(axis) + z * Vector3.z(axis) end
  return Vector3.create(onto(GameEntityManager.gameEntityGetRight(manager, me)),
                        onto(GameEntityManager.gameEntityGetUp(manager, me)),
                        onto(GameEntityManager.gameEntityGetForward(manager, me)))
end

-- A hit of the damage on the first foe that can be fought (standing and awake) within reach whose
-- direction from the player lies in front of it.
function SamplePlayer:attack(timer, me, manager, world, damage)
  for k = 1, #kFoes do
    local foe = namedEntity(world, manager, kFoes[k])
    local target = foe and scriptOf(manager, foe)
    if target and fightable(target) and self:strike(timer, me, manager, foe, target, damage) then return end
  end
end

-- The hit on one foe when it stands within reach in front; whether it landed.
function SamplePlayer:strike(timer, me, manager, enemy, target, damage)
  local px, pz = groundOf(manager, me)
  local ex, ez = groundOf(manager, enemy)
  local dx, dz = ex - px, ez - pz
  local distance = length2(dx, dz)
  if distance > <<REACH>> or dx * self.facingX + dz * self.facingZ < 0 then return false end
  hitFoe(self, target, damage)
  self.struckLast = target
  self.hits = self.hits + 1
  local state = combatState(self.systems)
  local position = Vector3.create(ex, <<CENTRE>>, ez)
  if state then
    GameStateCombat.gameComboPerformed(state, Timer.getTotalGameTime(timer), position,
                                       Vector3.create(self.facingX, 0, self.facingZ))
  end
  local effect = GameEntityManager.gameEntityGetComponent(manager, me, "hitf")
  if live(effect) then
    GameEntityComponentParticleEffect.setOffsetTranslation(effect, hitOffset(manager, me, dx, dz, distance))
    GameEntityComponentParticleEffect.reset(effect)
    GameEntityComponentParticleEffect.setEnableParticle(effect, true)
  end
  return true
end
