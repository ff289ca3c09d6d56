-- The cut-scenes' director: the level's sequence sends it "line1", "line2", ... and "close"; it
-- shows the scene's subtitles in the state's dialog box as they come (the sequence advances the
-- lines, not the player) and plays the scene's music. Which scene it directs is the sentence
-- image number its entity carries ("dlgI"); the scenes' sentences are the rows of their dialog
-- atlases, each {uMin, vMin, uMax, vMax, speaker}.
SampleCutScene = {}
SampleCutScene.__index = SampleCutScene

local scenes = <<SCENES>>

function SampleCutScene:new() return setmetatable({lines = {}}, SampleCutScene) end

function SampleCutScene:init(systems) self.systems = systems end
function SampleCutScene:release(systems) end

-- Adds the scene's sentences and starts its music once the entity stands in the world under the
-- cut-scene state; the state, or nil before that. The music fades in as the scene does from the
-- black the last state left.
function SampleCutScene:prepare()
  if self.state then return self.state end
  local me, manager = placeOf(self)
  local state = combatState(self.systems)
  if not me or not state then return nil end
  self.state = state
  local image = GameEntityManager.gameEntityGetAttributeS32(manager, me, "dlgI")
  local scene = scenes[image]
  if not scene then return state end
  GameStateAction.HUDDialogInitChr01(state)
  GameStateAction.HUDDialogInitChr02(state)
  for i = 1, #scene.sentences do
    local s = scene.sentences[i]
    self.lines["line" .. i] = GameStateAction.HUDDialogAddSentence(state, image, s[1], s[2], s[3], s[4], s[5])
  end
  if scene.music ~= "" then
    GameStateAction.loadBGM(state, scene.music)
    GameStateAction.fadeInBGM(state)
  end
  return state
end

function SampleCutScene:preUpdate(timer, camera) self:prepare() end

function SampleCutScene:onEvent(events, index)
  local state = self:prepare()
  if not state then return end
  local name = GameEventManager.getEventName(events, index)
  if name == "close" then
    GameStateAction.HUDDialogHideDialog(state)
    return
  end
  local sentence = self.lines[name]
  if sentence == nil then return end
  if name == "line1" then GameStateAction.HUDDialogShowDialog(state, false) end
  GameStateAction.HUDDialogShowSentence(state, sentence)
end
