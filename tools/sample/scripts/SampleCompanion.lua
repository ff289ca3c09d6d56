-- The companion "chr02": she keeps to one side of the player as the camera sees it (the side she
-- starts on), her following distance from it across the camera's line to it, walking up when she is
-- a metre from that place and stopping within half a metre of it. The player fights; she lends a
-- hand: her foe is the one the player struck last or one striking her (the nearer of those that
-- can be fought: standing and awake). When her foe stands within her following distance and her reach of the player, she
-- walks up to it instead, to a place at that side of the player's line to it. Caught between the
-- camera and the player, near its line to the player, she steps out of it first: she never hides
-- the player for long, nor stands in its way to the foe. She strikes her foe when it stands within
-- her reach at a fixed interval for half the player's damage, naming herself to it (a grunt answers
-- her). A foe that names a distance to keep back from (the boss) she never comes nearer than that,
-- stepping back when it comes at her, her foe or not, and strikes it from there, a metre farther.
-- She turns to face where she walks, or her foe in her reach, and swings only once she faces it;
-- standing, she faces the way the player faces.
-- Her hits are her own: they are not reported as the player's combo; the health they took is her
-- field "dealt". The game reads her field "HP" for her bar and her death wait; at HP 0 she goes
-- down (goDown) and lies until the restore her fall ends in, which loads back the health a
-- checkpoint saved (her maximum where the record holds no health above 0: restoredHealth). Her
-- strikes and her fall sound.
SampleCompanion = {}
SampleCompanion.__index = SampleCompanion

local kFoes = {<<FOES>>}

function SampleCompanion:new()
  local o = setmetatable({}, SampleCompanion)
  o.HP = <<COMPANION_HP>>
  o.maxHP = <<COMPANION_HP>>
  o.nextStrike = 0
  o.dealt = 0
  o.following = false
  return o
end

-- Her maximum health, which the combat state's healing and the restore read.
function SampleCompanion:getMaxHP() return self.maxHP end
function SampleCompanion:init(systems) self.systems = systems end
function SampleCompanion:release(systems) end

function SampleCompanion:canSaveLoadState() return true end
function SampleCompanion:saveState(record) GameWorldSaveLoaderEntry.addF32(record, "HP", self.HP) end
function SampleCompanion:loadState(record, value)
  self.HP = restoredHealth(self, GameWorldSaveLoaderEntry.getF32(record, "HP"))
end

function SampleCompanion:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  if not me then return end
  local dt = Timer.getElapsedGameTime(timer)
  local now = Timer.getTotalGameTime(timer)
  if self.HP <= 0 then return goDown(self, manager, me, now, dt) end
  self.fallen = false
  local x, z = groundOf(manager, me)
  local player = namedEntity(world, manager, "player")
  local px, pz = x, z
  if player then px, pz = groundOf(manager, player) end
  local guide = player and scriptOf(manager, player)
  -- Her foe (see above), which she goes for while it is in the player's fight, and the nearest
  -- foe standing, whichever, which she keeps back from.
  local foe, foeX, foeZ, nearest
  local near, nearX, nearZ, closest
  for k = 1, #kFoes do
    local entity = namedEntity(world, manager, kFoes[k])
    local script = entity and scriptOf(manager, entity)
    if script and script.takeHit and (script.HP or 0) > 0 then
      local fx, fz = groundOf(manager, entity)
      local d = length2(fx - x, fz - z)
      if not closest or d < closest then near, nearX, nearZ, closest = script, fx, fz, d end
      local hers = fightable(script) and ((guide and guide.struckLast == script) or script.target == me)
      if hers and (not nearest or d < nearest) then foe, foeX, foeZ, nearest = script, fx, fz, d end
    end
  end
  local keep = foe and foe.keepBack or 0
  local reach = larger(<<COMPANION_REACH>>, keep + 1)
  local engaged = foe and player and length2(foeX - px, foeZ - pz) <= <<COMPANION_FOLLOW>> + reach
  -- The way the camera looks at the player (from its eye to the player, along the ground; the
  -- player's front when there is no camera) and her side of that line: +1 its right-hand side,
  -- (x - px, z - pz) . (vz, -vx) > 0, chosen where she first stands.
  local vx, vz = 0, 1
  if guide and guide.facingX then vx, vz = guide.facingX, guide.facingZ end
  local eyeX, eyeZ
  if live(camera) then
    local eye = GfxCamera.getPos(camera)
    eyeX, eyeZ = Vector3.x(eye), Vector3.z(eye)
    local l = length2(px - eyeX, pz - eyeZ)
    if l > 0.01 then vx, vz = (px - eyeX) / l, (pz - eyeZ) / l end
  end
  if not self.side then
    if (x - px) * vz - (z - pz) * vx >= 0 then self.side = 1 else self.side = -1 end
  end
  local moving, wayX, wayZ = false, 0, 0
  local function toward(tx, tz, d)
    walk(manager, me, (tx - x) / d * <<COMPANION_SPEED>>, (tz - z) / d * <<COMPANION_SPEED>>, dt)
    moving, wayX, wayZ = true, tx - x, tz - z
  end
  -- Walks to the place once she is farther from it than start, until she is within stop of it.
  local function keepTo(tx, tz, start, stop)
    local d = length2(tx - x, tz - z)
    if d > start then self.following = true end
    if d <= stop then self.following = false end
    if self.following then toward(tx, tz, d) end
  end
  -- Between the camera and the player and nearer the camera's line to it than <<COMPANION_ASIDE>> m, she
  -- steps straight out of it, to the side she stands on.
  local across = (x - px) * vz - (z - pz) * vx
  local between = eyeX and (x - eyeX) * vx + (z - eyeZ) * vz > 0 and (px - x) * vx + (pz - z) * vz > 0
  if player and between and across > -<<COMPANION_ASIDE>> and across < <<COMPANION_ASIDE>> then
    local s = 1
    if across < 0 then s = -1 end
    toward(x + s * vz, z - s * vx, 1)
  elseif near and closest < (near.keepBack or 0) then
    self.following = false
    if closest > 0 then toward(2 * x - nearX, 2 * z - nearZ, closest) end
  elseif engaged then
    -- Where she strikes: of the two places 60 degrees off the line from the foe to the player,
    -- the one farther to her side of the camera's line. The other would lie across that line,
    -- where stepping out of the camera's way would keep her from ever reaching it.
    local ux, uz = px - foeX, pz - foeZ
    local u = length2(ux, uz)
    if u > 0 then ux, uz = ux / u, uz / u else ux, uz = -vx, -vz end
    local stand = larger(keep + 0.3, reach * 0.75)
    local tx, tz, best
    for k = -1, 1, 2 do
      local sx = foeX + stand * (0.5 * ux + k * 0.8660254 * uz)
      local sz = foeZ + stand * (0.5 * uz - k * 0.8660254 * ux)
      local out = self.side * ((sx - px) * vz - (sz - pz) * vx)
      if not best or out > best then tx, tz, best = sx, sz, out end
    end
    keepTo(tx, tz, 0.6, 0.3)
  elseif player then
    keepTo(px + self.side * <<COMPANION_FOLLOW>> * vz, pz - self.side * <<COMPANION_FOLLOW>> * vx, 1.0, 0.5)
  end
  if not moving then walk(manager, me, 0, 0, dt) end
  local act, seconds = nil, 0
  if self.HP < (self.lastHP or self.HP) then act, seconds = "hit", <<HIT_CLIP>> end
  self.lastHP = self.HP
  -- With her foe in her reach she turns to face it, walking or not, and swings only once she
  -- does; else she faces where she walks, and standing she faces the way the player faces: once
  -- her foe has fallen she does not stay turned toward the place where it stood.
  local facing = false
  if foe and nearest <= reach then
    facing = turnToward(manager, me, foeX - x, foeZ - z, <<TURN_RATE>>, dt)
  elseif moving then
    turnToward(manager, me, wayX, wayZ, <<TURN_RATE>>, dt)
  elseif guide and guide.facingX then
    turnToward(manager, me, guide.facingX, guide.facingZ, <<TURN_RATE>>, dt)
  end
  if facing and now >= self.nextStrike then
    hitFoe(self, foe, <<PLAYER_DAMAGE>> / 2, me)
    figureSound(manager, me, "sSwg")
    self.nextStrike = now + <<COMPANION_STRIKE_SECONDS>>
    act, seconds = "strike", <<STRIKE_CLIP>>
  end
  animate(self, manager, me, now, moving, act, seconds)
end
