-- The combat tutorial's level script. It starts the chapter and its one area on the first frame,
-- so the HUD's counters run, and adds the lessons' prompts to the dialog box. Once the opening
-- sweep "start" has finished it teaches one lesson at a time: the prompt is shown in the box
-- (the player does not advance it) until it has been read, standing whole for its reading time;
-- the box closes (the box holds the menu controls while it is open) and the lesson waits for the
-- player to do what the prompt asks, read from the player's script fields and the dummy's health.
-- The dummy stands through the first three lessons; after the last, the closing sequence "end"
-- plays, whose end leaves for the first area. A prompt waits until the player has let go of the
-- move keys and the stick: the box's menu controls leave the move actions as they were when it
-- opened, so a key held then would walk the player on while the box is up. Nothing here ends the
-- chapter: the tutorial has no results.
SampleTutorial = {}
SampleTutorial.__index = SampleTutorial

-- The prompts: the sentence image of their dialog atlas, and each prompt's {uMin, vMin, uMax,
-- vMax, speaker} in it (0..1; no speaker, so no portrait moves), in the lessons' order.
local kDialog = <<DIALOG>>
local kPrompts = <<PROMPTS>>
-- Seconds from each prompt's ask to its box's close, in the lessons' order: the box's opening and
-- the sentence's reveal, then its reading time; and the seconds the box takes to close, the
-- sentence wiping out meanwhile, before the next prompt may be asked.
local kShowSeconds = <<SHOW_SECONDS>>
local kBoxSeconds = <<BOX_SECONDS>>
local kWalkMetres = <<WALK_METRES>>
local kLightAttacks = <<LIGHT_ATTACKS>>
local kHeavyAttacks = <<HEAVY_ATTACKS>>
local kMove, kMoveUp, kMoveRight = 0, 7, 10

function SampleTutorial:new() return setmetatable({lesson = 0, phase = "opening"}, SampleTutorial) end

function SampleTutorial:init(systems) self.systems = systems end
function SampleTutorial:release(systems) end

-- Whether the player has done what lesson asks since its prompt closed (base: the player's
-- counts then).
local function lessonDone(lesson, player, base, dummy)
  if lesson == 1 then return player.walked - base.walked >= kWalkMetres end
  if lesson == 2 then return player.lightAttacks - base.lightAttacks >= kLightAttacks end
  if lesson == 3 then return player.heavyAttacks - base.heavyAttacks >= kHeavyAttacks end
  return not dummy or dummy.HP <= 0
end

-- Whether pad 0 steers: a move action down, or the stick off centre.
local function steering(input)
  if not live(input) then return false end
  for action = kMoveUp, kMoveRight do
    if InputSystem.isActionDigitalDown(input, 0, action) then return true end
  end
  return length2(InputSystem.getActionAnalogX(input, 0, kMove), InputSystem.getActionAnalogY(input, 0, kMove)) > 0.2
end

function SampleTutorial:preUpdate(timer, camera)
  local me, manager, world = placeOf(self)
  local state = combatState(self.systems)
  if not me or not state then return end
  local now = Timer.getTotalGameTime(timer)
  if not self.started then
    self.started = true
    GameStateCombat.gameChapterStart(state, now, <<LEVEL_PAR>>)
    GameStateCombat.gameAreaStart(state, now, <<AREA_PAR>>, <<COMBO_TARGET>>)
    self.sentences = {}
    for k = 1, #kPrompts do
      local p = kPrompts[k]
      self.sentences[k] = GameStateAction.HUDDialogAddSentence(state, kDialog, p[1], p[2], p[3], p[4], p[5])
    end
  end
  local playerEntity = namedEntity(world, manager, "player")
  local player = playerEntity and scriptOf(manager, playerEntity)
  local dummyEntity = namedEntity(world, manager, "Dummy")
  local dummy = dummyEntity and scriptOf(manager, dummyEntity)
  if not player then return end
  -- The dummy cannot fall before the lesson that asks for it.
  if dummy and self.lesson < #kPrompts and dummy.maxHP and dummy.HP > 0 then dummy.HP = dummy.maxHP end
  local input = GameEngineSystems.getInputSystem(self.systems)
  if self.phase == "opening" then
    if GameWorld.isPlayingSequence(world, "start") or steering(input) then return end
    self:prompt(state, now, 1)
  elseif self.phase == "reading" then
    if now - self.shownAt < kShowSeconds[self.lesson] then return end
    GameStateAction.HUDDialogHideDialog(state)
    self.hiddenAt = now
    self.base = {walked = player.walked, lightAttacks = player.lightAttacks, heavyAttacks = player.heavyAttacks}
    self.phase = "doing"
  elseif self.phase == "doing" then
    if not lessonDone(self.lesson, player, self.base, dummy) then return end
    if self.lesson < #kPrompts then
      if steering(input) or now - self.hiddenAt < kBoxSeconds then return end
      self:prompt(state, now, self.lesson + 1)
    else
      GameWorld.playSequence(world, "end")
      self.phase = "done"
    end
  end
end

-- Shows lesson's prompt in the box, which the player does not advance.
function SampleTutorial:prompt(state, now, lesson)
  self.lesson = lesson
  GameStateAction.HUDDialogShowDialog(state, false)
  GameStateAction.HUDDialogShowSentence(state, self.sentences[lesson])
  self.shownAt = now
  self.phase = "reading"
end
