-- The sample areas' level script, one class for every area. The table below gives each area's
-- level par time and its segments in order: the enemies whose fall ends a segment, its par time
-- and combo target (and, where an area has them, the checkpoint passed after it and its boss).
-- The script's entity names its area by its attribute 'area'. It starts the chapter on the first
-- frame, passes the checkpoint at the player's start (<<START_CHECKPOINT>>, one of the hall's
-- entries) so that a death or a restart before any other checkpoint returns to a record of the
-- start, the player's health included, and starts the first segment; it ends a segment when its
-- enemies are all gone and starts the next once that segment's results are done, and ends the
-- chapter in the frame the last segment ends (endLevel). An enemy that is not in the level, or
-- has no script, never counts as fallen, and a checkpoint not in the level is never passed: the
-- script tells the combat state that such an area cannot be won. The area's music plays as each
-- segment begins, so that the area is heard from its first frame, a boss's too, which waits for its
-- boss to wake before it starts; the segment's start keeps it playing, and its end fades it out. On
-- the walk to a checkpoint it fades in again as the ended segment's result panel fades away, so the
-- walk is never silent. A segment begins before its foes can be fought: the script holds every foe
-- (asleep where the level put it, taking no hit) until its segment begins, so a segment ends when
-- its own last foe falls, wherever the player met them and in whatever order.
SampleLevel = {}
SampleLevel.__index = SampleLevel

local kAreas = {
<<AREAS>>
}
-- The physics filter groups of a ray that meets the level's static geometry only.
local kDefaultGroup, kStaticGroup = 1, 2
-- Seconds from an area's end until its result panel, its count done, begins to fade out.
local kAreaResultHold = <<AREA_RESULT_HOLD>>

function SampleLevel:new() return setmetatable({phase = 0, areaEndTime = 0, segment = 1}, SampleLevel) end

function SampleLevel:init(systems) self.systems = systems end
function SampleLevel:release(systems) end

-- The area's chapter and number ("1-2") from its row's key: its slot + 1, the slot
-- (chapter - 1) * 4 + area - 1.
local function areaLabel(key)
  local slot = key - 1
  return (slot - slot % 4) / 4 + 1 .. "-" .. slot % 4 + 1
end

-- The names of a segment's foes: its boss, if it has one, and its enemies.
local function foesOf(segment)
  local names = {segment.boss}
  for k = 1, #segment.enemies do names[#names + 1] = segment.enemies[k] end
  return names
end

-- Calls the method on the script of every foe in the level of the segments from first to last
-- that has it.
function SampleLevel:tellFoes(world, manager, first, last, method)
  for i = first, last do
    local names = foesOf(self.area.segments[i])
    for k = 1, #names do
      local foe = namedEntity(world, manager, names[k])
      local script = foe and scriptOf(manager, foe)
      if script and script[method] then script[method](script) end
    end
  end
end

-- Holds every foe of the area until its segment begins.
function SampleLevel:holdFoes(world, manager)
  self:tellFoes(world, manager, 1, #self.area.segments, "hold")
end

-- Notes, on the first frame, what keeps the area from ever being won: an enemy or boss that is not
-- in the level or has no script to take its hits (it can never fall, so it never counts as
-- defeated and its segment never ends), and a checkpoint that is no dynamic entity of the level
-- (it can never be passed, so the segment after it never starts). The combat state is told once,
-- naming each with the template its level entry is made from (a damaged template is the usual
-- cause): it says so and goes back to the main menu. The area stays unwon meanwhile.
function SampleLevel:noteUnbeatable(state, world, manager)
  self.unbeatable = {}
  local faults = nil
  local function fault(name, why)
    local made = self.area.templates and self.area.templates[name]
    faults = (faults and faults .. ", " or "") .. "'" .. name .. "' " .. (made and "(" .. made .. ") " or "") .. why
  end
  for i = 1, #self.area.segments do
    local s = self.area.segments[i]
    local names = foesOf(s)
    for k = 1, #names do
      local name = names[k]
      local entity = namedEntity(world, manager, name)
      local why = nil
      if not entity then
        why = "is not in the level"
      elseif not scriptOf(manager, entity) then
        why = "has no script to take its hits"
      end
      if why and not self.unbeatable[name] then
        self.unbeatable[name] = true
        fault(name, why)
      end
    end
    if s.checkpoint and not namedEntity(world, manager, s.checkpoint) then
      fault(s.checkpoint, "is no dynamic entity of the level")
    end
  end
  if faults then
    GameStateCombat.gameCannotBeWon(state, "area " .. areaLabel(self.areaKey) .. " cannot be won: " .. faults)
  end
end

-- Whether every enemy of the current segment has fallen and is gone; never for a segment with an
-- enemy that cannot fall.
function SampleLevel:segmentCleared(world, manager)
  local s = self.area.segments[self.segment]
  if s.boss and self.unbeatable[s.boss] then return false end
  for k = 1, #s.enemies do
    if self.unbeatable[s.enemies[k]] or namedEntity(world, manager, s.enemies[k]) then return false end
  end
  return true
end

-- The boss's fight: it starts when the boss wakes, which its own script decides (when the player
-- comes within <<BOSS_WAKE>> m of it, or once it has slept <<BOSS_WAKE_SECONDS>> s of the area's
-- time), at once when the level lacks the boss (whose segment then never ends: see
-- noteUnbeatable) and never for a boss without a script. It shows the boss's health bar and lets
-- the fight camera frame the boss across the arena (<<BOSS_FRAMING>> m, less with a wall close behind
-- the player: see bossFramingReach): the hall's camera shows the boss beside the player wherever
-- the player has room. While the boss camera has room behind the player
-- (see roomBehindPlayer) the camera is handed to it, and back to the hall's camera where it has
-- none; each hit on the boss drains the bar; at HP 0 (or once the fallen boss is gone) the boss
-- counts as defeated, the bar hides and the camera returns, and the segment ends as any other.
function SampleLevel:bossAwake(world, manager)
  local boss = namedEntity(world, manager, self.area.segments[self.segment].boss)
  if not boss then return true end
  local script = scriptOf(manager, boss)
  return script ~= nil and not script.asleep
end

-- After a restore, which has put the level's entities back where the level holds them: every foe
-- of the area still standing falls asleep again, if it is one that wakes (so that a boss's fight
-- starts over when it wakes); when no segment's checkpoint was passed (the restore returned to the
-- start's) the level starts again, and each stands again at full health, 1-1's enemy too, whose
-- state no record keeps. Every foe is held again until its segment begins anew.
function SampleLevel:putFoesBack(world, manager)
  for i = 1, #self.area.segments do
    local names = foesOf(self.area.segments[i])
    for k = 1, #names do
      local foe = namedEntity(world, manager, names[k])
      local script = foe and scriptOf(manager, foe)
      if script and not self.passed and script.standAgain then
        script:standAgain()
      elseif script and script.sleep then
        script:sleep()
      end
    end
  end
  self:holdFoes(world, manager)
end

function SampleLevel:setBossCamera(world, weight)
  self.bossCamera = weight
  local blender = GameWorld.getCameraBlender(world)
  if live(blender) then GameCameraBlender.setBossCameraWeight(blender, weight) end
end

-- The boss camera's room: how far the way behind the player, away from the boss, is clear of the
-- level's static geometry, and how far it must be for the boss camera to have room (its reach).
-- The boss camera stands <<BOSS_CAMERA_BACK>> of the player's camera radii ('cmRd') behind the
-- player, away from the point it looks at between the player and the boss, <<BOSS_CAMERA_UP>>
-- radii above the player's aim ('cmHg' over its middle), as the camera blender places it; the
-- way is looked along from the player at that height, to that place and <<BOSS_CAMERA_ROOM>> m
-- farther. The room is the reach when nothing stands in the way, 0 without a player or a boss, or
-- with the two at one place.
function SampleLevel:roomBehindPlayer(world, manager, boss)
  local player = namedEntity(world, manager, "player")
  local radius = player and GameEntityManager.gameEntityGetAttributeF32(manager, player, "cmRd") or 0
  local reach = <<BOSS_CAMERA_BACK>> * radius + <<BOSS_CAMERA_ROOM>>
  if not player or not boss then return 0, reach end
  local aim = GameEntityManager.gameEntityGetAttributeF32(manager, player, "cmHg") or 0
  local px, pz = groundOf(manager, player)
  local bx, bz = groundOf(manager, boss)
  local d = length2(px - bx, pz - bz)
  if d == 0 then return 0, reach end
  local y = Vector3.y(GameEntityManager.gameEntityGetPosition(manager, player)) + aim
  y = y + <<BOSS_CAMERA_UP>> * radius
  local _, _, _, fraction = GameWorld.rayQueryPhysics(world, Vector3.create(px, y, pz),
    Vector3.create(px + (px - bx) / d * reach, y, pz + (pz - bz) / d * reach), kDefaultGroup, kStaticGroup)
  return reach * smaller(1, fraction), reach
end

-- How far the fight camera frames the awake boss, from the boss camera's room (roomBehindPlayer):
-- across the arena (<<BOSS_FRAMING>> m) where the boss camera has room, and the nearer a wall, a
-- corner piece or a prop stands behind the player, away from the boss, the less, down to the
-- distance the boss wakes at (<<BOSS_WAKE>> m) against it. Framed, the boss turns the hall's
-- camera toward the point between the two and draws it back until the player shows: with a wall
-- close behind the player and the boss across the arena, the camera looked along the floor and
-- was drawn out behind the wall, which then stood between it and the player. So there the
-- player's view wins: the hall's camera shows the player as its rig places it, and the boss comes
-- into the picture as it comes nearer; a boss as near as it wakes at turns the camera to look
-- down steeply, and drawn back the camera rises inside the hall, so such a boss is framed
-- wherever the player stands, as before its wake.
function SampleLevel:bossFramingReach(room, reach)
  return <<BOSS_WAKE>> + (<<BOSS_FRAMING>> - <<BOSS_WAKE>>) * room / reach
end

function SampleLevel:startBossFight(state, world, manager)
  local boss = namedEntity(world, manager, self.area.segments[self.segment].boss)
  local script = boss and scriptOf(manager, boss)
  if not script then return end
  self.bossHP, self.bossMaxHP = script.HP, script.maxHP or script.HP
  GameStateCombat.gameShowBossHp(state, 0)
  GameStateCombat.gameSetBossHpBarPercentage(state, 0, 1)
  self.bossReach = self:bossFramingReach(self:roomBehindPlayer(world, manager, boss))
  GameStateCombat.setCameraCombatTargetFadeOutDistance(state, self.bossReach)
  self.bossCamera = nil
end

-- From the frame after the fight starts: the boss camera's weight 1 while it has room behind the
-- player (roomBehindPlayer), else 0; the framing's reach for that room; the bar as the boss's
-- health falls.
function SampleLevel:followBossFight(state, world, manager)
  if not self.bossHP then return end
  local boss = namedEntity(world, manager, self.area.segments[self.segment].boss)
  local script = boss and scriptOf(manager, boss)
  local hp = 0
  if script then hp = larger(0, script.HP or 0) end
  if hp > 0 then
    local room, reach = self:roomBehindPlayer(world, manager, boss)
    local weight = 0
    if room >= reach then weight = 1 end
    if weight ~= self.bossCamera then self:setBossCamera(world, weight) end
    local framing = self:bossFramingReach(room, reach)
    if framing ~= self.bossReach then
      self.bossReach = framing
      GameStateCombat.setCameraCombatTargetFadeOutDistance(state, framing)
    end
  end
  if hp < self.bossHP then
    self.bossHP = hp
    GameStateCombat.gameSetBossHpBarPercentage(state, 0, hp / self.bossMaxHP)
  end
  if hp > 0 then return end
  self.bossHP = nil
  GameStateCombat.gameBossDefeated(state)
  GameStateCombat.gameHideBossHp(state, 0)
  self:setBossCamera(world, 0)
end

function SampleLevel:startSegment(state, now)
  local s = self.area.segments[self.segment]
  GameStateCombat.gameAreaStart(state, now, s.par, s.combo)
end

-- Plays the area's music, lets the current segment's foes go and starts the segment, or, for a
-- boss's, waits for the boss to wake. Until it wakes, the fight camera frames no foe farther than
-- the boss wakes at: the sleeping boss does not draw the camera back from the player.
function SampleLevel:beginSegment(state, world, manager, now)
  GameStateAction.playBGM(state)
  self:tellFoes(world, manager, self.segment, self.segment, "areaBegins")
  self.walkMusic = nil
  if self.area.segments[self.segment].boss then
    GameStateCombat.setCameraCombatTargetFadeOutDistance(state, <<BOSS_WAKE>>)
    self.phase = 7
  else
    self:startSegment(state, now)
    self.phase = 1
  end
end

function SampleLevel:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  local state = combatState(self.systems)
  if not me or not state then return end
  if not self.area then
    self.areaKey = GameEntityManager.gameEntityGetAttributeF32(manager, me, "area") or 1
    if not kAreas[self.areaKey] then self.areaKey = 1 end
    self.area = kAreas[self.areaKey]
  end
  local now = Timer.getTotalGameTime(timer)
  if self.phase == 0 then
    self:noteUnbeatable(state, world, manager)
    GameStateCombat.gameChapterStart(state, now, self.area.levelPar)
    self:holdFoes(world, manager)
    -- Not a segment's checkpoint (self.passed stays unset): a restore to it starts the level again.
    GameStateCombat.passCheckPoint(state, "<<START_CHECKPOINT>>")
    self:beginSegment(state, world, manager, now)
  elseif self.phase == 7 then
    if self:bossAwake(world, manager) then
      self:startSegment(state, now)
      self:startBossFight(state, world, manager)
      self.phase = 1
    end
  elseif self.phase == 1 then
    self:followBossFight(state, world, manager)
    if self:segmentCleared(world, manager) then
      GameStateCombat.gameAreaEnd(state, now, true)
      self.areaEndTime = now
      if self.area.segments[self.segment].checkpoint then
        self.phase = 5
      elseif self.segment < #self.area.segments then
        self.phase = 4
      else
        self:endLevel(state, now)
      end
    end
  elseif self.phase == 4 and now - self.areaEndTime >= 1.0 and not GameStateCombat.gameAreaIsStarted(state) then
    self.segment = self.segment + 1
    self:beginSegment(state, world, manager, now)
  elseif self.phase == 5 then
    self:checkpointUpdate(state, world, manager, now)
  elseif self.phase == 6 then
    self:restartUpdate(state, world, manager, now)
  end
end

-- Ends the chapter in the frame its last area ends, without the chapter's own panel: the area's
-- panel shows, counts and closes as any area's, and the chapter's panel, with its souls, follows
-- as it closes. So the level is won from its last foe's fall: whichever way the game is left from
-- then on (the quit question, the window's close, a signal, the pause menu's quit) keeps the next
-- level and pays the area's and the chapter's souls once, and a fall, the player's or the
-- companion's, starts no death wait whose restore would take the win back: the down figure lies
-- until the level is left.
function SampleLevel:endLevel(state, now)
  GameStateCombat.gameChapterEnd(state, now, false)
  self.phase = 3
end

-- ---- the checkpoint

-- Passes the ended segment's checkpoint once the player stands beyond the post's line across the
-- hall (through the post, square to its front: its entity's forward along the ground), or within
-- <<CHECKPOINT_REACH>> m short of it, wherever along the line: a player who walks past the post
-- wide of it, or who has gone on to the next segment's foes, passes it too. The next segment
-- starts a second later. The phase is set first: the checkpoint saves this script's state. Until
-- then the player walks the hall: the music comes back as the ended segment's panel fades away.
function SampleLevel:checkpointUpdate(state, world, manager, now)
  if not self.walkMusic and now - self.areaEndTime >= kAreaResultHold then
    self.walkMusic = true
    GameStateAction.fadeInBGM(state)
  end
  local name = self.area.segments[self.segment].checkpoint
  local post, player = namedEntity(world, manager, name), namedEntity(world, manager, "player")
  if not post or not player then return end
  local x, z = groundOf(manager, post)
  local px, pz = groundOf(manager, player)
  local front = GameEntityManager.gameEntityGetForward(manager, post)
  local fx, fz = Vector3.x(front), Vector3.z(front)
  local length = length2(fx, fz)
  if length > 0 then fx, fz = fx / length, fz / length else fx, fz = 0, 1 end
  if (px - x) * fx + (pz - z) * fz < -<<CHECKPOINT_REACH>> then return end
  self.phase, self.areaEndTime, self.passed = 4, now, self.segment
  GameStateCombat.passCheckPoint(state, name)
end

function SampleLevel:canSaveLoadState() return true end
function SampleLevel:saveState(record)
  GameWorldSaveLoaderEntry.addS32(record, "sgmt", self.passed or 0)
end
-- The restore puts the level's entities back (setWorldTransform), then hands the checkpoint's
-- state to those it saved (loadState). The segments resume half a second later, after the
-- restore's own settling update: from the one after the checkpoint's, or from the first when
-- there was no checkpoint to return to.
function SampleLevel:setWorldTransform(matrix)
  if self.phase == 0 then return end
  self.phase, self.restartTime, self.resume = 6, nil, 0
  local me, manager, world = placeOf(self)
  if me then self:putFoesBack(world, manager) end
end
function SampleLevel:loadState(record, value)
  self.resume = GameWorldSaveLoaderEntry.getS32(record, "sgmt")
end
function SampleLevel:restartUpdate(state, world, manager, now)
  self.restartTime = self.restartTime or now
  if now - self.restartTime < 0.5 or GameStateCombat.gameAreaIsStarted(state) then return end
  self.passed = self.resume > 0 and self.resume or nil
  self.segment = (self.passed or 0) + 1
  if self.bossHP then
    -- The restored boss stands again at full health: its fight starts over when it wakes.
    self.bossHP = nil
    GameStateCombat.gameHideBossHp(state, 0)
    self:setBossCamera(world, 0)
  end
  -- A foe the restore added to the world after this script was put back is held too.
  self:holdFoes(world, manager)
  self:beginSegment(state, world, manager, now)
end
