-- The upgrade shop's preview figure: the player's figure acting out what the shop's screen asks
-- of it. The shop calls the methods below with the world's time; the figure keeps what they ask
-- (a run, a dodge's burst, a strike, the magic's glow) and plays it in its steps: it runs along
-- the asked direction, jumps with its character body, strikes on an attack's press and bursts
-- its hit effect while the magic is on.
Chr01Component = Chr01Component or {Weapons = {Sword = 0, Axe = 1, Scythe = 2}}
GameGenreActionComboTreeNode = GameGenreActionComboTreeNode or
  {Input = {None = 0, LightAttackPressed = 1, LightAttackReleased = 2, HeavyAttackPressed = 3, HeavyAttackReleased = 4}}

SamplePreview = {}
SamplePreview.__index = SamplePreview

local kRunSpeed, kDodgeSpeed, kDodgeSeconds, kGlowSeconds = 4.0, 10.0, 0.2, 0.3

function SamplePreview:new()
  local o = setmetatable({}, SamplePreview)
  o.HP, o.maxHP, o.MP, o.MaxMP = <<PLAYER_HP>>, <<PLAYER_HP>>, 0, 100
  o.isInSuperMode = false
  o.runX, o.runZ = 0, 0
  o.dodgeX, o.dodgeZ, o.dodgeUntil = 0, 0, -1
  o.weapon, o.costume = Chr01Component.Weapons.Sword, 0
  return o
end

function SamplePreview:init(systems) self.systems = systems end
function SamplePreview:release(systems) end

-- A press of either attack button swings; the releases only end the press.
function SamplePreview:attack(input, time)
  local inputs = GameGenreActionComboTreeNode.Input
  if input == inputs.LightAttackPressed or input == inputs.HeavyAttackPressed then self.strikeAt = time end
end

function SamplePreview:jump(time) self.jumpAsked = true end

function SamplePreview:dodge(direction, time)
  self.dodgeX, self.dodgeZ, self.dodgeUntil = Vector3.x(direction), Vector3.z(direction), time + kDodgeSeconds
end

function SamplePreview:moveRun(direction, amount, time)
  self.runX, self.runZ = Vector3.x(direction) * amount, Vector3.z(direction) * amount
end

function SamplePreview:activateSuperMode(time)
  self.isInSuperMode, self.glowAt = true, time - kGlowSeconds
end
function SamplePreview:deactivateSuperMode(time) self.isInSuperMode = false end

function SamplePreview:changeWeapon_internal(weapon) self.weapon = weapon end
function SamplePreview:changeMesh(costume) self.costume = costume end

-- The hit effect burst once at the figure's chest.
local function burst(manager, me)
  local effect = GameEntityManager.gameEntityGetComponent(manager, me, "hitf")
  if not live(effect) then return end
  GameEntityComponentParticleEffect.setOffsetTranslation(effect, Vector3.create(0, 0.4, 0.3))
  GameEntityComponentParticleEffect.reset(effect)
  GameEntityComponentParticleEffect.setEnableParticle(effect, true)
end

function SamplePreview:preUpdate(timer, camera)
  local me, manager = placeOf(self)
  if not me then return end
  local now, dt = Timer.getTotalGameTime(timer), Timer.getElapsedGameTime(timer)
  -- A reset of the scene puts the figure back where the level has it: the asks of the last
  -- demonstration end with it.
  local x, z = groundOf(manager, me)
  if self.lastX and length2(x - self.lastX, z - self.lastZ) > 1 and not self.dodging then
    self.runX, self.runZ, self.dodgeUntil = 0, 0, -1
  end
  local vx, vz = self.runX * kRunSpeed, self.runZ * kRunSpeed
  self.dodging = now < self.dodgeUntil
  if self.dodging then vx, vz = self.dodgeX * kDodgeSpeed, self.dodgeZ * kDodgeSpeed end
  walk(manager, me, vx, vz, dt)
  -- It turns to face where it runs; a dodge's burst leaves its facing as it is.
  if not self.dodging and length2(vx, vz) > 0.2 then turnToward(manager, me, vx, vz, <<TURN_RATE>>, dt) end
  x, z = groundOf(manager, me)
  self.lastX, self.lastZ = x, z
  if self.jumpAsked then
    self.jumpAsked = false
    local body = GameEntityManager.gameEntityGetComponent(manager, me, "phys")
    if live(body) then GameEntityComponentPhysicsCharacter.jump(body) end
  end
  if self.isInSuperMode and now >= self.glowAt + kGlowSeconds then
    self.glowAt = now
    burst(manager, me)
  end
  local act, seconds = nil, 0
  if self.strikeAt then act, seconds, self.strikeAt = "strike", <<STRIKE_CLIP>>, nil end
  animate(self, manager, me, now, length2(vx, vz) > 0.2, act, seconds)
end
