// The sample played as a person with no save plays it, from New Game through the chapter, in one
// run of the application entry: the one static game object of this process on the generated
// package, an empty save folder, the driver's clock, pad, Escape key and sound sink
// (e2e_driver.h). The table of steps: the main menu (NEW GAME, OPTIONS and ABOUT only), New Game
// at NORMAL, the opening left to end by itself, the tutorial's prompts each answered with what it
// asks, the chapter start and fight of area 1-1 and its panels, the chapter start of 1-2 with a
// visit to the shop across its tabs, the fight of 1-2 with the companion and its panels, 1-3 with
// its checkpoint, one restart from it and a walk past the grunts to its north wall, where the
// fight is left behind a while, 1-4 looked at a while before any input and then fought with its
// boss, the chapter-1 end skipped from its pause list, and the chapter start of 2-1, whose MENU
// returns to the main menu (now with CONTINUE and AREAS), and the quit through the quit overlay.
// What the fight camera shows is checked on the way, and what the mix sounds: within full scale,
// stepping into and out of the silence of each change of state, and every set of sounds heard
// together one whose level the sample's sound test holds below full scale.
// The device draws through the GL back end (registered as the program does; skipped without GL
// 4.5 unless HX_PIXELS_REQUIRED=1), but only near the captures: each capture's window begins at
// its event and draws the frames up to its frame; every other frame is not drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "action/data/entity_names.h"
#include "action/data/level_table.h"
#include "action/game_state_combat_tutorial.h"
#include "action/game_state_cutscene.h"
#include "action/ui/dialog_box.h"
#include "engine/audio/audio_records.h"
#include "engine/camera/camera_blender.h"
#include "engine/core/save_file.h"
#include "engine/framework/save_loader.h"
#include "engine/framework/world_systems.h"
#include "engine/particles/particle_system.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/scene/render_scene.h"
#include "engine/ui/ui_kinds.h"
#include "platform/gfx/gpu.h"
#include "tests/e2e/e2e_driver.h"
#include "tests/support/game_saves.h"
#include "tests/support/temp_dir.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_cutscenes.h"
#include "tools/sample/sample_sounds.h"
#include "tools/sample/sample_tutorial.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

using namespace e2e;

// What the run saw on its way, read between frames.
struct Seen {
  std::vector<uint32_t> firstMenuIds, lastMenuIds;  // the main list's entries by id
  uint64_t lastMenuAreaRows = 0;
  bool openingLeft = false;  // the opening was left by a choice (skip or main menu), not by its end
  std::vector<int32_t> prompts;  // the tutorial's prompts in the order shown
  std::set<int32_t> shopTabsShown, shopTabsOffered;
  bool companion[16] = {};  // the HUD's companion flag, by level
  // 1-3: the restart from the checkpoint.
  bool checkpointPassed = false, restored = false;
  float restoredAt = 1e9f;  // the player's distance from the checkpoint after the restore
  bool totalsDifferedBeforeRestart = false, totalsRestored = false;
  // 1-4: the boss bar and the level's totals.
  bool bossBarShown = false, bossBarHidden = false;
  float bossBarLowest = 2.0f;
  uint32_t bossDefeated = 0;
  bool bossLine[16] = {};  // the chapter-result panel's boss-defeated bonus line, by level
  // The ambient effect's smoke (its billboards) in 1-1's fight and on 1-3's walk to the checkpoint.
  struct Smoke {
    int particles = 0;
    float darkest = 1e9f;   // the lowest luminance of a particle's colour
    float weakest = 1e9f;   // the lowest channel of a particle's colour
    float light = -1.0f;    // the hall's light at the emitter (luminance; see hallLight)
  } smoke11, smoke13;
  // How near the frame camera's eye came to the smoke in each level played (by level index): the
  // least distance from the eye to a smoke billboard's centre less its sprite's half diagonal, the
  // smoke particles seen alive, and where the eye and that particle stood.
  struct SmokeReach {
    std::string level;
    bool area = false;  // the frames are an area's fight
    int particles = 0;
    float nearest = 1e9f;
    std::string where;
  };
  std::map<int32_t, SmokeReach> smokeReach;
  // The player's figure in the fight camera's picture (normalised device y, up): its feet's least
  // height over the top of the tutorial's prompt box while the box is open, and over the top of
  // the boss bar while the bar is shown; its head at its highest and its widest from the centre
  // line in those frames.
  float feetOverPromptBox = 9, feetOverBossBar = 9, highestHead = -9, widest = 0;
  int framedFrames = 0;
  // A first view: the tutorial's once its opening sweep has handed over, and area 1-4's once the
  // screen has faded in, each until the first input. The frames noted, those in which the player
  // was not whole in the picture, the foe it opens on (the dummy, the boss) not in it, or the
  // level stood between the camera and either, and the first such frame's fault.
  struct View {
    int frames = 0, failed = 0;
    std::string fault;
  } tutorialView, bossAreaView;
  // The tutorial's opening, noted as a first view: from the first frame the fade lets through
  // until the opening sweep's camera has gone.
  View tutorialOpening;
  // The frames in which the player and a foe face each other, and those in which the foe's head
  // was off the picture or inside the player's box in it, with the first such frame's fault.
  int facingFrames = 0, foeHidden = 0;
  std::string foeHiddenFault;
  // The frames the companion stands in the level, and those in which the player's head lay inside
  // her box in the picture, she nearer the camera.
  int companionFrames = 0, playerHidden = 0;
  std::string playerHiddenFault;
  // The frames outside the boss camera in which the player faces a foe within the reach of its
  // strikes, and those in which the foe stood beyond the player with its hands (the lowest its
  // arms reach, as they hang and as a strike swings them through) no higher in the picture than
  // the top of the player's head, so that its swing and its body above the hands did not show
  // whole over the player's head; the least height of the hands over the head (normalised device
  // y) and the first such frame's fault. A foe pressed against the player (see kPressed) is
  // counted apart, with the least height of its hands over the head.
  int reachFrames = 0, swingHidden = 0, pressedFrames = 0;
  float handsOverHead = 9, pressedHandsOverHead = 9;
  std::string swingHiddenFault;
  // The foes within kFacingDistance of the player whichever way they stand from it (one count per
  // foe and frame), those frames in which the foe or the player was not whole in the picture, and
  // those in which the foe hid the player, with the first such frame's fault. A foe hides the
  // player when it stands nearer the camera than the player (the depth of its centre below the
  // player's) and its box in the picture holds the centre of the player's head or the player's own
  // centre, halfway up its figure: it may stand over the player's feet, never over its body or head.
  int nearFoes = 0, nearFoeCut = 0, playerHiddenByFoe = 0;
  std::string nearFoeCutFault, playerHiddenByFoeFault;
  // The frames of the boss fight with the boss camera at full weight and the boss standing, those
  // in which the boss was not whole in the picture, with the first such frame's fault, and those in
  // which its centre lay no higher than the top of the player's head, with the least height.
  int bossFrames = 0, bossNotWhole = 0, bossCentreLow = 0;
  float bossCentreOverHead = 9;
  std::string bossNotWholeFault;
};
Seen gSeen;

std::vector<uint32_t> mainIds(const hxGameStateMainMenu& menu) {
  const auto& ids = menu.screen.mainDescriptions.ids;
  return std::vector<uint32_t>(ids.data, ids.data + ids.size);
}

// The lowest channel a smoke particle's colour may have (see the smoke check).
constexpr float kSmokeWeakest = 0.05f;
// The least room between the eye and a smoke sprite: nearer, a pale sprite fills the picture and
// the near plane (1 m) cuts it with a hard edge.
constexpr float kSmokeClearance = 1.5f;

bool isTutorial(E2eGame& game) { return top<hxGameStateCombatTutorial>(game) != nullptr; }

// The combat state of an area (not the tutorial's).
hxGameStateCombat* areaCombat(E2eGame& game) {
  return isTutorial(game) ? nullptr : top<hxGameStateCombat>(game);
}

// The area table's row of the level the context holds; null for a level that is no area of it.
const hxSampleArea* areaOfLevel(E2eGame& game) {
  const uint64_t chapterAndArea = hxGameProgress::getChapterAndArea(game.context);
  return hxSampleAreaAt(int(uint32_t(chapterAndArea)), int(chapterAndArea >> 32));
}

// ---- the captures

// The dialog box's sentence k fully revealed.
bool sentenceShown(const hxHudDialog* box, int32_t k) {
  return box && box->current == k && box->state == DialogSentenceShown;
}

bool openingSecondSubtitle(E2eGame& game) {
  auto* scene = top<hxGameStateCutScene>(game);
  return scene && game.context->levelIndex == 0 && sentenceShown(scene->getDialogBox(), 1);
}

bool tutorialSecondPrompt(E2eGame& game) {
  auto* tutorial = top<hxGameStateCombatTutorial>(game);
  return tutorial && sentenceShown(&tutorial->hud.dialog, 1);
}

// The boss bar faded in whole and the boss camera's weight at 1.
bool bossInView(E2eGame& game) {
  hxGameStateCombat* combat = areaCombat(game);
  const hxGameCameraBlender* blender = combat && combat->world ? combat->world->cameraBlender : nullptr;
  return blender && combat->hud.bossBar.alphaTarget > 0.0f && combat->hud.bossBar.alpha >= 1.0f &&
         blender->bossWeight >= 1.0f;
}

const Capture kCutScenePicture{"scene_cutscene", "the opening's second subtitle wiped in", openingSecondSubtitle, 40};
const Capture kTutorialPromptPicture{"scene_tutorial_prompt", "the tutorial's second prompt wiped in",
                                     tutorialSecondPrompt, 40};
const Capture kBossPicture{"scene_boss", "the boss bar faded in and the boss camera's weight at 1", bossInView, 40};

// Notes where the player's figure stands in the picture against a box of the HUD whose top edge
// lies at item's place (a top-level item of the game's screen).
void noteFraming(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player, const hxUIItem* box,
                 float* feetOverBox) {
  const hxGfxCamera* camera = state.frameCamera();
  const float height = game.uiContext.screenSize.y;
  if (!camera || !player || !box || !(height > 0)) return;
  const FigureInPicture f = figureInPicture(*camera, player);
  *feetOverBox = std::min(*feetOverBox, f.feet - (1.0f - 2.0f * box->position.y / height));
  gSeen.highestHead = std::max(gSeen.highestHead, f.head);
  gSeen.widest = std::max(gSeen.widest, f.side);
  ++gSeen.framedFrames;
}

// ---- what the run heard: the capture sink's frames, pulled after every frame

// The mix's samples at full scale and beyond, and each change of the top state: the old state's
// voices end and, after the gap the change leaves, the new state's begin. Where they end and
// begin the mix steps into and out of silence: the sound level next to the first run of 1 ms of
// silence within the change's window, which spans the pull before the change to two pulls after
// the new state's music began (two seconds' pulls at most, or up to the next change).
struct Heard {
  uint64_t samples = 0, atFullScale = 0, beyond = 0;
  float peak = 0;
  const char* top = "none";  // the top state's kind (a new state may take the old one's place in memory)
  std::vector<float> lastPull;
  float beforeLastPull = 0;  // the level of the frame before it
  struct Change {
    std::string what;
    bool silence;     // a run of silence was found
    float into, out;  // the levels of the frames before and after it (0: none before the window ended)
  };
  std::vector<Change> changes;
  std::vector<float> window;  // the open change's frames
  float before = 0;           // the level of the frame before them
  int closesIn = 0;  // pulls until the open window closes; 0: none is open
};
Heard gHeard;

const char* stateName(const hxGameState* state) {
  if (!state) return "none";
  if (dynamic_cast<const hxGameStateMainMenu*>(state)) return "main menu";
  if (dynamic_cast<const hxGameStateCutScene*>(state)) return "cut-scene";
  if (dynamic_cast<const hxGameStateCombatTutorial*>(state)) return "tutorial";
  if (dynamic_cast<const hxGameStateCombat*>(state)) return "fight";
  if (dynamic_cast<const hxGameStateChapterStart*>(state)) return "chapter start";
  if (dynamic_cast<const hxGameStateUpgrade*>(state)) return "shop";
  return "another state";
}

float frameLevel(const std::vector<float>& x, size_t frame) {
  return std::max(std::fabs(x[2 * frame]), std::fabs(x[2 * frame + 1]));
}

// Measures the open window into the last change.
void closeWindow() {
  constexpr size_t kSilentRun = 48;  // 1 ms
  const std::vector<float>& x = gHeard.window;
  Heard::Change& change = gHeard.changes.back();
  const size_t frames = x.size() / 2;
  for (size_t i = 0, run = 0; i < frames; ++i) {
    run = frameLevel(x, i) == 0.0f ? run + 1 : 0;
    if (run < kSilentRun) continue;
    const size_t first = i + 1 - run;
    change.silence = true;
    change.into = first > 0 ? frameLevel(x, first - 1) : gHeard.before;
    while (i < frames && frameLevel(x, i) == 0.0f) ++i;
    change.out = i < frames ? frameLevel(x, i) : 0.0f;
    break;
  }
  gHeard.window.clear();
  gHeard.closesIn = 0;
}

// The sounds heard together in one pull: every voice of a sound that was started and had not
// played out before the pull (it may play out within it) by its name (hxSampleSoundName; twice
// for two voices), and the musics playing, each list in order.
struct Together {
  std::vector<std::string> sounds, musics;
  auto operator<=>(const Together&) const = default;
};
struct HeardTogether {
  int pulls = 0;
  float peak = 0;     // the loudest of those pulls
  std::string first;  // the step it was first heard in
};
std::map<Together, HeardTogether> gTogether;
std::set<const hxAudioEmitter*> gNotPlayedOut;  // the voices not played out at the last pull

// The name of the package's sound or music whose path (a music's with its suffix) has the hash.
std::string soundNamed(uint32_t hash) {
  static const std::map<uint32_t, std::string> names = [] {
    std::map<uint32_t, std::string> byHash;
    for (const hxSampleRow& row : hxSampleManifest())
      byHash[hxHashFnv1a(row.path.c_str())] = hxSampleSoundName(row.path);
    return byHash;
  }();
  const auto found = names.find(hash);
  char unknown[16];
  std::snprintf(unknown, sizeof(unknown), "%08x", hash);
  return found != names.end() ? found->second : unknown;
}

// Notes what the last pull heard together, its loudest sample at level.
void noteTogether(E2eGame& game, float level) {
  const hxAudioManager& audio = game.audioManager;
  Together heard;
  std::set<const hxAudioEmitter*> notPlayedOut;
  const auto voicesOf = [&](const hxAudioSound* sound) {
    for (uint32_t i = 0; i < sound->emitterCount; ++i) {
      const hxAudioEmitter* emitter = sound->emitters[i];
      const hxAudioVoice* voice = emitter->voice.load(std::memory_order_acquire);
      if (!emitter->playing || !voice) continue;
      const bool playedOut = voice->ended.load(std::memory_order_acquire) != 0;
      if (!playedOut) notPlayedOut.insert(emitter);
      if (!playedOut || gNotPlayedOut.count(emitter)) heard.sounds.push_back(soundNamed(sound->pcm->nameHash));
    }
  };
  for (const auto& bucket : audio.soundCache.buckets)
    for (const auto* node = bucket.head; node; node = node->next) voicesOf(node->payload.sound);
  for (const hxAudioSound* sound : audio.parkedSounds) voicesOf(sound);
  for (const hxAudioStreamInstance* instance : audio.playingStreams)
    if (instance->playing) heard.musics.push_back(soundNamed(instance->stream->key));
  gNotPlayedOut = notPlayedOut;
  std::sort(heard.sounds.begin(), heard.sounds.end());
  std::sort(heard.musics.begin(), heard.musics.end());
  HeardTogether& seen = gTogether[heard];
  if (seen.pulls++ == 0) seen.first = game.steps[std::min(game.step, game.stepCount - 1)].name;
  seen.peak = std::max(seen.peak, level);
}

// Whether every sound of some lies in all (sorted lists, a name as often as it stands there).
bool within(const std::vector<std::string>& some, std::vector<std::string> all) {
  std::sort(all.begin(), all.end());
  return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

void hear(E2eGame& game) {
  const std::vector<float>& x = game.pulled;
  float pullLevel = 0;
  for (float sample : x) pullLevel = std::max(pullLevel, std::fabs(sample));
  noteTogether(game, pullLevel);
  for (float sample : x) {
    const float level = std::fabs(sample);
    gHeard.peak = std::max(gHeard.peak, level);
    gHeard.atFullScale += level >= 1.0f;
    gHeard.beyond += level > 1.0f;
  }
  gHeard.samples += x.size();
  const hxGameState* top = game.topState();
  if (std::strcmp(stateName(top), gHeard.top) != 0) {
    if (gHeard.closesIn > 0) closeWindow();
    gHeard.changes.push_back({std::string(gHeard.top) + " -> " + stateName(top), false, 0, 0});
    gHeard.top = stateName(top);
    gHeard.window = gHeard.lastPull;
    gHeard.before = gHeard.beforeLastPull;
    gHeard.closesIn = 120;
  }
  if (gHeard.closesIn > 0) {
    gHeard.window.insert(gHeard.window.end(), x.begin(), x.end());
    const auto* state = dynamic_cast<const hxGameStateAction*>(top);
    const bool playing = state && state->bgmVoice && state->bgmVoice->playing;
    gHeard.closesIn = playing ? std::min(gHeard.closesIn - 1, 2) : gHeard.closesIn - 1;
    if (gHeard.closesIn == 0) closeWindow();
  }
  const std::vector<float>& last = gHeard.lastPull;
  gHeard.beforeLastPull = last.empty() ? 0.0f : frameLevel(last, last.size() / 2 - 1);
  gHeard.lastPull = x;
}

// The largest step from one sample to the next of the sample's musics as the mixer plays them at
// full volume: each one's whole loop through a capture sink of its own.
float musicsLargestStep() {
  const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
  hxSndSetSink(&capture);
  float largest = 0;
  for (uint32_t hz : {hxSampleMenuMusicHz, hxSampleChapterMusicHz, hxSampleCombatMusicHz, hxSampleOpeningMusicHz}) {
    // The file: magic, version, the format block's size, the block, the data's size, the data.
    const std::vector<uint8_t> file = hxSampleMusic(hz);
    uint32_t formatBytes = 0, dataBytes = 0;
    std::memcpy(&formatBytes, &file[8], 4);
    std::memcpy(&dataBytes, &file[12 + formatBytes], 4);
    hxSndEngine* engine = nullptr;
    hxSndVoice *master = nullptr, *voice = nullptr;
    const hxSndBuffer loop{0, dataBytes, &file[16 + formatBytes], 0, 0, 0, 0, hxSndLoopInfinite, nullptr};
    if (hxSndCreateEngine(&engine) != hxSndOk || hxSndInitialize(engine) != hxSndOk ||
        hxSndCreateMasteringVoice(engine, &master, 0, 0) != hxSndOk || hxSndStartEngine(engine) != hxSndOk ||
        hxSndCreateSourceVoice(engine, &voice, &file[12], formatBytes, 0, 1.0f, nullptr, nullptr) != hxSndOk ||
        hxSndSubmitSourceBuffer(voice, &loop) != hxSndOk || hxSndStart(voice) != hxSndOk) {
      ADD_FAILURE() << "the music of " << hz << " Hz does not play";
    } else {
      std::vector<float> out(2 * 48000 * 5);
      hxSndRender(engine, uint32_t(out.size() / 2), out.data());
      for (size_t i = 2; i < out.size(); ++i) largest = std::max(largest, std::fabs(out[i] - out[i - 2]));
    }
    hxSndReleaseEngine(engine);
  }
  return largest;
}

// Whether the level's static geometry stands between the points (the world's ray query, the one
// the boss camera probes with).
bool levelBetween(hxGameWorld* world, const Vector3& from, const Vector3& to) {
  const hxGameCameraBlender* blender = world ? world->cameraBlender : nullptr;
  if (!blender || !blender->rayQuery) return false;
  hxCameraRayResult hit = {};
  blender->rayQuery(&hit, from, to, blender->rayQueryUser);
  return hit.hit != 0;
}

std::string atFrame(const E2eGame& game, const std::string& what) {
  return what + " (step '" + game.steps[game.step].name + "', frame " + std::to_string(game.frameInStep) + ")";
}

// Notes a first view: the player whole in the picture, the foe's head in it, and nothing of the
// level between the camera and the player's head, the player's feet or the foe's head.
void noteFirstView(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player, const hxGameEntity* foe,
                   Seen::View* view) {
  const hxGfxCamera* camera = state.frameCamera();
  if (!camera || !player || !foe || !state.world) return;
  ++view->frames;
  const FigureInPicture figure = figureInPicture(*camera, player);
  const Vector3 feet = positionOf(player) - Vector3{0, hxSampleCharacterCentre - 0.1f, 0};
  std::string fault;
  if (figure.feet < -1 || figure.head > 1 || figure.side > 1)
    fault = "the player is not whole in the picture";
  else if (!inPicture(*camera, headOf(foe)).onScreen())
    fault = "the foe's head is not in the picture";
  else if (levelBetween(state.world, camera->eye, headOf(player)) || levelBetween(state.world, camera->eye, feet))
    fault = "the level stands between the camera and the player";
  else if (levelBetween(state.world, camera->eye, headOf(foe)))
    fault = "the level stands between the camera and the foe";
  if (fault.empty()) return;
  if (view->failed++ == 0) view->fault = atFrame(game, fault);
}

// The horizontal unit direction a figure faces (its +z).
Vector3 facingOf(const hxGameEntity* figure) {
  const Matrix4x4* m = figure->getWorldTransform();
  const Vector3 f = m ? Vector3{m->m[8], 0, m->m[10]} : Vector3{0, 0, 1};
  const float length = std::sqrt(f.x * f.x + f.z * f.z);
  return length > 0 ? f * (1 / length) : Vector3{0, 0, 1};
}

// The top of a standing figure's head as a camera's picture shows it (normalised device y): the
// head's sphere seen from the camera, its centre moved by its radius along the camera's up axis.
float headTopInPicture(const hxGfxCamera& camera, const hxGameEntity* figure) {
  const Vector3 up = {camera.view.m[1], camera.view.m[5], camera.view.m[9]};
  return inPicture(camera, headOf(figure) + up * hxSampleFigureBounds().headRadius).y;
}

// Within this distance of the player a foe is checked: whole in the picture and, when the two face
// each other, in sight.
constexpr float kFacingDistance = 6.0f;
// A foe pressed against the player: their bodies (capsules) within a tenth of a metre of touching.
// There no camera within the rig's pins shows the foe's hands over the player's head (it would
// have to stand within 3.3 m behind the player at 8.5 m up); the player sees the foe's shoulders
// and head, and the swing where it rises past the shoulders.
constexpr float kPressed = 2 * hxSampleCharacterRadius + 0.1f;

// Notes a foe within kFacingDistance of the player, whichever way it stands: the foe and the
// player whole in the picture, and the player not hidden by the foe (see Seen::nearFoes).
void noteNearFoe(E2eGame& game, const hxGfxCamera& camera, const hxGameEntity* player, const hxGameEntity* foe) {
  ++gSeen.nearFoes;
  const PictureBox foeBox = figureBox(camera, foe), playerBox = figureBox(camera, player);
  std::string fault;
  if (!foeBox.whole())
    fault = "a foe within " + std::to_string(int(kFacingDistance)) + " m is not whole in the picture";
  else if (!playerBox.whole())
    fault = "the player is not whole in the picture beside a foe within " + std::to_string(int(kFacingDistance)) + " m";
  if (!fault.empty() && gSeen.nearFoeCut++ == 0) gSeen.nearFoeCutFault = atFrame(game, fault);
  const InPicture middle = inPicture(camera, positionOf(player)), head = inPicture(camera, headOf(player));
  if (inPicture(camera, positionOf(foe)).w < middle.w && (foeBox.covers(head) || foeBox.covers(middle)) &&
      gSeen.playerHiddenByFoe++ == 0)
    gSeen.playerHiddenByFoeFault = atFrame(game, "a foe nearer the camera hides the player");
}

// Notes what the player sees of the foes about it and whether the companion hides the player,
// once the screen has faded in: a foe is a figure the fight camera frames (its camera weight) that
// still stands. Every foe within kFacingDistance, behind and beside the player too, shows whole
// and does not hide the player; a pair faces each other within kFacingDistance when each one's
// front lies within 30 degrees of the other. Where the player's front lies within 30 degrees of a
// foe in reach of its strikes (the boss camera's frames aside), the foe's arms and its body above
// its hands stand above the player's head, as the foe's swing needs to be seen; for a foe pressed
// against the player that is only measured.
void noteSight(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player) {
  const hxGfxCamera* camera = state.frameCamera();
  if (!camera || !player || !state.world || game.fadeActive) return;
  const PictureBox playerBox = figureBox(*camera, player);
  const Vector3 at = positionOf(player), front = facingOf(player);
  const bool bossCamera = state.world->cameraBlender && state.world->cameraBlender->bossWeight > 0;
  for (hxGameEntity* foe : state.world->dynamicEntities) {
    if (foe == player || !foe->getAttribute(hxFourCC("cmWg")) || !(scriptNumber(foe, "HP") > 0)) continue;
    Vector3 to = positionOf(foe) - at;
    to.y = 0;
    const float distance = std::sqrt(to.x * to.x + to.z * to.z);
    if (distance > kFacingDistance || distance == 0) continue;
    noteNearFoe(game, *camera, player, foe);
    to = to * (1 / distance);
    constexpr float kCos30 = 0.8660254f;
    if (hxDot(front, to) < kCos30) continue;
    if (distance <= hxSampleReach && !bossCamera) {
      ++gSeen.reachFrames;
      // Only a foe beyond the player, its centre within the player's breadth in the picture, can
      // be hidden by the player.
      const InPicture centre = inPicture(*camera, positionOf(foe));
      if (centre.w > inPicture(*camera, at).w && centre.x >= playerBox.x0 && centre.x <= playerBox.x1) {
        const Vector3 hands = pointOf(foe, {0, hxSampleFigureBounds().hands, 0});
        const float over = inPicture(*camera, hands).y - headTopInPicture(*camera, player);
        if (distance <= kPressed) {
          ++gSeen.pressedFrames;
          gSeen.pressedHandsOverHead = std::min(gSeen.pressedHandsOverHead, over);
        } else {
          gSeen.handsOverHead = std::min(gSeen.handsOverHead, over);
          if (!(over > 0) && gSeen.swingHidden++ == 0)
            gSeen.swingHiddenFault = atFrame(game, "the foe's arms and body are not above the player's head");
        }
      }
    }
    if (-hxDot(facingOf(foe), to) < kCos30) continue;
    ++gSeen.facingFrames;
    const InPicture head = inPicture(*camera, headOf(foe));
    std::string fault;
    if (!head.onScreen())
      fault = "the foe's head is not in the picture";
    else if (head.w > playerBox.nearest && playerBox.covers(head))
      fault = "the player's box covers the foe's head";
    if (!fault.empty() && gSeen.foeHidden++ == 0) gSeen.foeHiddenFault = atFrame(game, fault);
  }
  const hxGameEntity* companion = state.world->getDynamicEntity(hxCompanionEntityName);
  if (!companion) return;
  ++gSeen.companionFrames;
  const PictureBox box = figureBox(*camera, companion);
  const InPicture head = inPicture(*camera, headOf(player));
  if (box.nearest < head.w && box.covers(head) && gSeen.playerHidden++ == 0)
    gSeen.playerHiddenFault = atFrame(game, "the companion's box covers the player's head");
}

// Notes the boss fight's picture while the boss camera has its whole weight and the boss stands,
// once the screen has faded in: the boss whole in it, and how high its centre stands over the top
// of the player's head.
void noteBossView(E2eGame& game, hxGameStateCombat& combat, hxGameEntity* boss) {
  const hxGfxCamera* camera = combat.frameCamera();
  const hxGameCameraBlender* blender = combat.world ? combat.world->cameraBlender : nullptr;
  if (!camera || !blender || !combat.player || !boss || game.fadeActive || !(blender->bossWeight >= 1.0f) ||
      !(scriptNumber(boss, "HP") > 0))
    return;
  ++gSeen.bossFrames;
  const PictureBox box = figureBox(*camera, boss);
  const float over = inPicture(*camera, positionOf(boss)).y - headTopInPicture(*camera, combat.player);
  gSeen.bossCentreOverHead = std::min(gSeen.bossCentreOverHead, over);
  gSeen.bossCentreLow += !(over > 0);
  if (!box.whole() && gSeen.bossNotWhole++ == 0)
    gSeen.bossNotWholeFault = atFrame(game, "the boss is not whole in the picture");
}

// ---- the steps

bool firstMainMenu(E2eGame& game, int, std::string* waiting) {
  setPad(0);
  *waiting = "the main menu's opening";
  auto* menu = top<hxGameStateMainMenu>(game);
  if (!menu || !mainMenuOpened(game)) return false;
  gSeen.firstMenuIds = mainIds(*menu);
  return true;
}

// NEW GAME on the main list, then NORMAL on the difficulty page; done once the opening plays.
constexpr MenuChoice kNewGameAtNormal[] = {{MainMenuPageMain, MainEntryNewGame}, {MainMenuPageNewGame, kDifficulty}};
bool newGameAtNormal(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the opening through NEW GAME and NORMAL";
  if (top<hxGameStateCutScene>(game)) {
    setPad(0);
    return true;
  }
  walkRoute(game, n, {&kMainMenu, kNewGameAtNormal});
  return false;
}

// The tutorial's first views, from its first frame the fade lets through (a frame the fade covers
// whole shows nothing) until the first lesson is answered: its opening, until the opening sweep's
// camera has come and gone, then the fight camera's.
bool gTutorialAnswered = false;  // the first input of the tutorial given
void noteTutorialView(E2eGame& game) {
  static bool sweepSeen = false, sweepGone = false;
  auto* tutorial = top<hxGameStateCombatTutorial>(game);
  const hxGameCameraBlender* blender = tutorial && tutorial->world ? tutorial->world->cameraBlender : nullptr;
  if (gTutorialAnswered || !blender || !tutorial->player || game.quadColor[3] >= 1.0f) return;
  if (blender->sources.size != 0)
    sweepSeen = true;
  else
    sweepGone = sweepGone || sweepSeen;
  noteFirstView(game, *tutorial, tutorial->player, tutorial->world->getDynamicEntity("Dummy"),
                sweepGone ? &gSeen.tutorialView : &gSeen.tutorialOpening);
}

// No input: the opening runs to its end, and its end starts the tutorial.
bool watchOpening(E2eGame& game, int, std::string* waiting) {
  setPad(0);
  *waiting = "the opening's end and the tutorial";
  if (auto* scene = top<hxGameStateCutScene>(game)) gSeen.openingLeft = gSeen.openingLeft || scene->leaving != 0;
  noteTutorialView(game);
  return isTutorial(game);
}

// Each prompt answered once its box has closed, with what it asks: walk two metres (the stick
// up), three light attacks (X), one heavy attack (Y), then the dummy beaten. The pad is let go
// while a box is open and between lessons, so the next prompt may show.
float gWalkedAtLesson = -1;
bool playTutorial(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the chapter start of area 1-1 after the tutorial";
  if (top<hxGameStateChapterStart>(game) && game.context->levelIndex == 2) {
    setPad(0);
    return true;
  }
  auto* tutorial = top<hxGameStateCombatTutorial>(game);
  if (!tutorial || !tutorial->world || !tutorial->player) {
    setPad(0);
    return false;
  }
  const hxHudDialog& box = tutorial->hud.dialog;
  if (box.boxAlpha >= 1.0f) noteFraming(game, *tutorial, tutorial->player, box.box, &gSeen.feetOverPromptBox);
  noteSight(game, *tutorial, tutorial->player);
  noteTutorialView(game);
  if (box.current >= 0 && (gSeen.prompts.empty() || gSeen.prompts.back() != box.current)) {
    gSeen.prompts.push_back(box.current);
    gWalkedAtLesson = -1;
  }
  // The box forgets its sentence once it has closed: the lesson is the last prompt shown.
  const int lesson = gSeen.prompts.empty() ? 0 : gSeen.prompts.back() + 1;
  if (box.boxAlphaTarget > 0.0f || lesson == 0) {
    setPad(0);
    return false;
  }
  *waiting = "lesson " + std::to_string(lesson) + " of the tutorial";
  gTutorialAnswered = true;
  switch (lesson) {
    case 1: {
      const float walked = scriptNumber(tutorial->player, "walked");
      if (gWalkedAtLesson < 0) gWalkedAtLesson = walked;
      setPad(0, 0, walked - gWalkedAtLesson < hxSampleTutorialWalkMetres ? 1.0f : 0.0f);
      break;
    }
    case 2: setPad(tap(n, hxPadButtonX)); break;
    case 3: setPad(tap(n, hxPadButtonY)); break;
    default: approachAndStrike(tutorial->player, tutorial->world->getDynamicEntity("Dummy"), n); break;
  }
  return false;
}

// What a fight step notes of its level every frame.
void noteFight(E2eGame& game, hxGameStateCombat& combat) {
  const int32_t level = game.context->levelIndex;
  if (level < 0 || level >= 16) return;
  gSeen.companion[level] = gSeen.companion[level] || combat.hud.chr02Present != 0;
  // The fill's last value may be set in the frame the bar is hidden.
  const hxHudBossBar& bar = combat.hud.bossBar;
  gSeen.bossBarShown = gSeen.bossBarShown || bar.alphaTarget > 0.0f;
  if (gSeen.bossBarShown && bar.hpBar) gSeen.bossBarLowest = std::min(gSeen.bossBarLowest, bar.hpBar->end);
  if (combat.levelEnded && level == 5) {
    gSeen.bossBarHidden = gSeen.bossBarShown && !(bar.alphaTarget > 0.0f);
    gSeen.bossDefeated = combat.totals.bossDefeated;
  }
}

// The luminance of a linear colour.
float luminance(const float rgb[3]) { return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]; }

// The light a hall gives a particle at p, averaged over the directions it may be seen from: the
// mean of the ambient the light manager samples there (its band-0 term) plus the main light's
// colour where p is not in its shadow, as luminance.
float hallLight(hxRenderScene* scene, const float p[3]) {
  hxObjectLighting lighting;
  scene->lightManager.sampleLighting(&lighting, {{p[0], p[1], p[2]}, 0.0f});
  constexpr float kSh0 = 0.28209478f, kBand0 = 0.8862269f;  // band-0 basis and its cosine lobe
  const float mean[3] = {kSh0 * kBand0 * 4 * lighting.sh[0], kSh0 * kBand0 * 4 * lighting.sh[4],
                         kSh0 * kBand0 * 4 * lighting.sh[8]};
  const hxLight* sun = lighting.lights[0];
  const float direct[3] = {sun->color[0] * lighting.shadowTerm, sun->color[1] * lighting.shadowTerm,
                           sun->color[2] * lighting.shadowTerm};
  return luminance(mean) + 0.25f * luminance(direct);
}

// The texture of the smoke's billboards, looked up and never loaded: null while no effect holds it.
hxTexture* smokeTexture(E2eGame& game) { return game.gfxEngine.textureCache.find(hxSampleAmbientTexture); }

// Notes the colours the smoke's billboards get as the particle builders write them for the
// frame's camera now, between frames: the build goes into the dynamic vertex buffer past the
// frame's data, and the cursors and the (then empty) command list are put back after reading.
void noteSmoke(E2eGame& game, hxGameStateCombat& combat, Seen::Smoke* smoke) {
  hxParticleSystem* system = combat.world ? combat.world->particleSystem : nullptr;
  hxGfxCamera* camera = combat.frameCamera();
  hxGfxEngine& gfx = game.gfxEngine;
  hxTexture* texture = smokeTexture(game);
  if (!system || !camera || !texture || !texture->view || system->commands.size != 0) return;
  hxDynamicBuffer& vertices = gfx.dynamicVertexBuffer;
  hxDynamicBuffer& indices = gfx.dynamicIndexBuffer;
  const uint32_t kept[4] = {vertices.writeCursor, vertices.uploadStart, indices.writeCursor, indices.uploadStart};
  system->buildDrawCommands(*camera);
  for (const hxParticleDrawCommand& command : system->commands) {
    if (command.kind != 0 || command.texture != texture->view) continue;
    for (uint32_t k = 0; k < command.count / 12; ++k) {  // 12 indices and five vertices a billboard
      hxParticleVertex v;
      std::memcpy(&v, vertices.cpuCopy + command.vertexOffset + 5 * k * sizeof(v), sizeof(v));
      ++smoke->particles;
      smoke->darkest = std::min(smoke->darkest, luminance(v.rgb));
      smoke->weakest = std::min({smoke->weakest, v.rgb[0], v.rgb[1], v.rgb[2]});
    }
  }
  system->commands.size = 0;
  vertices.writeCursor = kept[0], vertices.uploadStart = kept[1];
  indices.writeCursor = kept[2], indices.uploadStart = kept[3];
  // The hall's light at the origin of the effect whose billboards are the smoke.
  if (!combat.world->renderScene) return;
  forEachSmokeEmitter(gfx.textureCache, system, [&](const hxParticleEffect& effect, const hxParticleEmitter&) {
    const Matrix4x4 m = hxDualQuat::toMatrix(effect.transform);
    smoke->light = hallLight(combat.world->renderScene, m.m + 12);
  });
}

std::string point(const Vector3& p) {
  char text[64];
  std::snprintf(text, sizeof(text), "(%.2f, %.2f, %.2f)", double(p.x), double(p.y), double(p.z));
  return text;
}

// Notes how near the frame camera's eye comes to the smoke in the level the top state plays (a
// cut-scene, the tutorial or an area's fight), from the live particles of every smoke emitter:
// each one's distance from the eye less its sprite's half diagonal at the size the builders give
// it for its age and speed (the sprite faces the eye, so no part of it comes nearer). The smoke's
// particles live in world space.
void noteSmokeReach(E2eGame& game) {
  hxGameStateAction* state = top<hxGameStateAction>(game);
  const std::string kind = stateName(state);
  hxGfxCamera* camera = state ? state->frameCamera() : nullptr;
  hxParticleSystem* system = state && state->world ? state->world->particleSystem : nullptr;
  // A state's frames count for the level it began in (a cut-scene moves the index on as it ends);
  // a new state may take the old one's place in memory, but every two levels' states have another
  // kind of state between them.
  static std::string lastKind;
  static int32_t level = -1;
  if (kind != lastKind) lastKind = kind, level = game.context->levelIndex;
  if ((kind != "cut-scene" && kind != "tutorial" && kind != "fight") || !camera || !system) return;
  Seen::SmokeReach& reach = gSeen.smokeReach[level];
  if (reach.level.empty()) {
    const hxSampleArea* area = kind == "fight" ? areaOfLevel(game) : nullptr;
    reach.area = area != nullptr;
    reach.level = area ? "area " + std::to_string(area->chapter) + "-" + std::to_string(area->number)
                       : kind + " (level " + std::to_string(level) + ")";
  }
  const auto note = [&](const hxParticleEffect&, const hxParticleEmitter& emitter) {
    const hxParticleEmitterDef& def = *emitter.def;
    const hxParticleCurve2& size = def.curves.billboard.size;
    for (uint32_t j = 0; j < emitter.count; ++j) {
      const hxParticleBillboard& particle = emitter.billboard.particles[j];
      const float t = hxParticleNormalisedAge(emitter.billboard.life[j].age, emitter.billboard.life[j].lifetime);
      const Vector3 p = {particle.position[0], particle.position[1], particle.position[2]};
      const Vector3 v = {particle.velocity[0], particle.velocity[1], particle.velocity[2]};
      const float speed = std::sqrt(hxDot(v, v));
      const float w = size.value(t, 0) * (1 + speed * def.billboard.sizeBySpeedX);
      const float h = size.value(t, 1) * (1 + speed * def.billboard.sizeBySpeedY);
      const Vector3 to = p - camera->eye;
      const float distance = std::sqrt(hxDot(to, to)) - std::sqrt(w * w + h * h);
      ++reach.particles;
      if (distance >= reach.nearest) continue;
      reach.nearest = distance;
      reach.where = atFrame(game, "the eye at " + point(camera->eye) + ", the particle at " + point(p));
    }
  };
  forEachSmokeEmitter(game.gfxEngine.textureCache, system, note);
}

// The nearest of the named enemies still in the level; null when none is.
hxGameEntity* nearestOf(hxGameStateCombat& combat, const std::vector<std::string>& names) {
  hxGameEntity* nearest = nullptr;
  float best = 0;
  const Vector3 a = positionOf(combat.player);
  for (const std::string& name : names) {
    hxGameEntity* enemy = combat.world->getDynamicEntity(name.c_str());
    if (!enemy) continue;
    const Vector3 b = positionOf(enemy);
    const float d = (b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z);
    if (!nearest || d < best) nearest = enemy, best = d;
  }
  return nearest;
}

// Every enemy of the area's segments from the first given on.
std::vector<std::string> enemiesFrom(const hxSampleArea& area, size_t first) {
  std::vector<std::string> names;
  for (size_t s = first; s < area.segments.size(); ++s) {
    names.insert(names.end(), area.segments[s].enemies.begin(), area.segments[s].enemies.end());
    if (!area.segments[s].boss.empty()) names.push_back(area.segments[s].boss);
  }
  return names;
}

// The fight against the enemies of the area's segments from `first` on, to the level's end; with
// firstOnly, against segment `first`'s enemies until they are down.
bool fightSegments(E2eGame& game, int n, std::string* waiting, size_t first, bool firstOnly) {
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  *waiting = "the combat state of an area in the area table";
  if (!combat || !combat->world || !combat->player || !area || first >= area->segments.size()) {
    setPad(0);
    return false;
  }
  noteFight(game, *combat);
  noteSight(game, *combat, combat->player);
  for (const hxSampleSegment& segment : area->segments)
    if (!segment.boss.empty()) noteBossView(game, *combat, combat->world->getDynamicEntity(segment.boss.c_str()));
  if (game.context->levelIndex == 2 && n % 10 == 0) noteSmoke(game, *combat, &gSeen.smoke11);
  const hxHudBossBar& bar = combat->hud.bossBar;
  if (bar.alphaTarget > 0.0f && bar.alpha >= 1.0f && bar.hpBar)
    noteFraming(game, *combat, combat->player, &bar.hpBar->image.base, &gSeen.feetOverBossBar);
  const std::vector<std::string> names = firstOnly ? area->segments[first].enemies : enemiesFrom(*area, first);
  hxGameEntity* target = nearestOf(*combat, names);
  *waiting = firstOnly ? "the first segment's enemies down" : "the level's end";
  if (combat->levelEnded || (firstOnly && !target)) {
    setPad(0);
    return true;
  }
  approachAndStrike(combat->player, target, n);
  return false;
}

bool fightArea(E2eGame& game, int n, std::string* waiting) { return fightSegments(game, n, waiting, 0, false); }
bool fightFirstSegment(E2eGame& game, int n, std::string* waiting) {
  return fightSegments(game, n, waiting, 0, true);
}
bool fightAfterCheckpoint(E2eGame& game, int n, std::string* waiting) {
  return fightSegments(game, n, waiting, 1, false);
}

// The panels confirmed; done once the level after them has begun (its chapter start, or the
// cut-scene after area 1-4).
int32_t gResultsOf = -1;
bool confirmLevelResults(E2eGame& game, int n, std::string* waiting) {
  if (n == 1) gResultsOf = game.context->levelIndex;
  hxGameStateCombat* combat = areaCombat(game);
  if (combat && combat->hud.chapterResult.shown && gResultsOf >= 0 && gResultsOf < 16)
    gSeen.bossLine[gResultsOf] = (combat->hud.chapterResult.flags & ChapterBonusBoss) != 0;
  // Released once the panels are leaving, as confirmResults does.
  setPad(combat && !combat->leaving ? tap(n, hxPadButtonB) : 0);
  *waiting = "the next level after the panels of level " + std::to_string(gResultsOf);
  const bool next = top<hxGameStateChapterStart>(game) || top<hxGameStateCutScene>(game);
  return next && game.context->levelIndex != gResultsOf;
}

// The chapter start's second choice; done in the shop.
constexpr MenuChoice kChapterStartToShop[] = {{0, ChapterStartChoiceUpgrade}};
bool chooseShop(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the upgrade shop from the chapter start";
  if (top<hxGameStateUpgrade>(game)) {
    setPad(0);
    return true;
  }
  walkRoute(game, n, {&kChapterStartMenu, kChapterStartToShop});
  return false;
}

// Right across every tab the shop offers, then back out; done at the chapter start again.
bool visitShop(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the chapter start after the shop";
  if (top<hxGameStateChapterStart>(game)) {
    setPad(0);
    return true;
  }
  auto* shop = top<hxGameStateUpgrade>(game);
  if (!shop || !shopOpened(game) || shop->leaving) {
    setPad(0);
    return false;
  }
  const hxUpgradeScreen& screen = shop->screen;
  int32_t last = 0;
  for (int32_t t = 0; t < int32_t(hxUpgradeTabCount); ++t)
    if (screen.tabSprites[t]->inputFlag) {
      gSeen.shopTabsOffered.insert(t);
      last = t;
    }
  gSeen.shopTabsShown.insert(screen.currentTab);
  tapWanted(game, n, screen.currentTab < last ? hxPadButtonDpadRight : hxPadButtonA);
  return false;
}

// The main menu from the chapter start's MENU; notes the main list and the area rows it shows.
bool backToMainMenu(E2eGame& game, int n, std::string* waiting) {
  if (!chooseMainMenu(game, n, waiting)) return false;
  auto* menu = top<hxGameStateMainMenu>(game);
  gSeen.lastMenuIds = mainIds(*menu);
  gSeen.lastMenuAreaRows = menu->screen.areaList.rows.size;
  return true;
}

// ---- the chapter's remaining steps

// After the first segment: to the checkpoint's post until the checkpoint record names it.
bool reachCheckpoint(E2eGame& game, int n, std::string* waiting) {
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  const std::string name = area && !area->segments.empty() ? area->segments[0].checkpoint : "";
  *waiting = "the checkpoint record of '" + name + "'";
  if (!combat || !combat->world || name.empty()) {
    setPad(0);
    return false;
  }
  noteFight(game, *combat);
  noteSight(game, *combat, combat->player);
  if (n % 10 == 0) noteSmoke(game, *combat, &gSeen.smoke13);
  const hxGameWorldSaveLoaderEntry* record = game.saveLoader.findEntry(hxCombatCheckpointRecordName);
  const char* passed = record ? record->getStr(hxFourCC("ckPt")) : nullptr;
  if (passed && name == passed) {
    setPad(0);
    gSeen.checkpointPassed = true;
    return true;
  }
  const Vector3 a = positionOf(combat->player), b = positionOf(combat->world->getDynamicEntity(name.c_str()));
  const float dx = b.x - a.x, dz = b.z - a.z, d = std::sqrt(dx * dx + dz * dz);
  if (d > 0.5f)
    setPad(0, -dx / d, dz / d);
  else
    setPad(0);
  return false;
}

// Into the second segment's fight until a grunt's strike has made the totals differ from the
// checkpoint's, then the pause menu's "restart from checkpoint" once; done when
// the restore has run, noting where it put the player and what it made of the totals.
bool restartFromCheckpoint(E2eGame& game, int n, std::string* waiting) {
  static bool downSeen = false, struck = false;
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  *waiting = "a grunt's strike in the second segment";
  if (!combat || !combat->world || !area || area->segments.size() < 2) {
    setPad(0);
    return false;
  }
  noteFight(game, *combat);
  noteSight(game, *combat, combat->player);
  if (!struck) {
    struck = combat->totals.damage != combat->checkpointTotals.damage;
    gSeen.totalsDifferedBeforeRestart = struck;
    // Walks up to the nearest grunt and lets it strike.
    hxGameEntity* grunt = nearestOf(*combat, area->segments[1].enemies);
    const Vector3 a = positionOf(combat->player), b = positionOf(grunt);
    const float dx = b.x - a.x, dz = b.z - a.z, d = std::sqrt(dx * dx + dz * dz);
    setPad(0, grunt && d > 0.75f * hxSampleReach ? -dx / d : 0, grunt && d > 0.75f * hxSampleReach ? dz / d : 0);
    if (!struck) return false;
  }
  *waiting = "the restore from the checkpoint";
  if (combat->playerDownFlag) downSeen = true;
  if (downSeen) {
    setPad(0);
    if (combat->playerDownFlag) return false;
    const hxSampleArea* area = areaOfLevel(game);
    const Vector3 a = positionOf(combat->player),
                  b = positionOf(combat->world->getDynamicEntity(area->segments[0].checkpoint.c_str()));
    gSeen.restored = true;
    gSeen.restoredAt = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
    const hxCombatLevelTotals &now = combat->totals, &at = combat->checkpointTotals;
    gSeen.totalsRestored = now.damage == at.damage && now.maxCombo == at.maxCombo && now.deaths == at.deaths &&
                           now.noItemUsed == at.noItemUsed && now.bossDefeated == at.bossDefeated;
    return true;
  }
  constexpr int kHeld = 4;  // Start acts on its release
  if (!combat->paused) {
    setPad(n % 30 < kHeld ? bit(hxPadButtonStart) : 0);
    return false;
  }
  static constexpr MenuChoice kRestart[] = {{PausePageOptions, PauseOptionRestartCheckpoint}};
  walkRoute(game, n, {&kCombatPauseMenu, kRestart});
  return false;
}

// Area 1-3's far end as a player may first take it, the fight left behind: from the checkpoint,
// past the second segment's grunts to the north wall west of the centre line, then, the pad let
// go, kFarWallFrames there facing the wall while the grunts and the companion come and fight
// behind, and kTurnedFrames more turned round toward them.
constexpr int kFarWallFrames = 240, kTurnedFrames = 120;
constexpr float kFarWallX = -4.0f;
bool standAtFarWall(E2eGame& game, int n, std::string* waiting) {
  static int reachedAt = 0;
  hxGameStateCombat* combat = areaCombat(game);
  *waiting = "the north wall of area 1-3";
  if (!combat || !combat->world || !combat->player) {
    setPad(0);
    return false;
  }
  noteFight(game, *combat);
  noteSight(game, *combat, combat->player);
  const Vector3 at = positionOf(combat->player);
  const float wall = hxSampleLongHallZone.north - hxSampleCharacterRadius;
  if (reachedAt == 0 && at.z >= wall - 0.2f) reachedAt = n;
  if (reachedAt == 0) {
    const float dx = kFarWallX - at.x, dz = wall - at.z, d = std::sqrt(dx * dx + dz * dz);
    setPad(0, -dx / d, dz / d);
    return false;
  }
  *waiting = "the fight behind the player at the north wall of area 1-3";
  const int held = n - reachedAt;
  setPad(0, 0, held >= kFarWallFrames && held < kFarWallFrames + 4 ? -1.0f : 0.0f);  // a tap south turns it
  return held >= kFarWallFrames + kTurnedFrames;
}

// Area 1-4 as a person first sees it: no input from its start until the screen has faded in and
// kFirstViewFrames more (the fight camera has settled by then: a foe's weight in its framing rises
// to the boss's in two seconds), noting that view.
constexpr int kFirstViewFrames = 180;
int gBossAreaShownAt = -1;
bool watchBossAreaOpen(E2eGame& game, int n, std::string* waiting) {
  setPad(0);
  *waiting = "area 1-4 faded in and " + std::to_string(kFirstViewFrames) + " frames more";
  hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = areaOfLevel(game);
  if (!combat || !combat->world || !combat->player || !area || area->segments.empty() || game.fadeActive)
    return false;
  if (gBossAreaShownAt < 0) gBossAreaShownAt = n;
  const hxGameEntity* boss = combat->world->getDynamicEntity(area->segments[0].boss.c_str());
  noteFirstView(game, *combat, combat->player, boss, &gSeen.bossAreaView);
  return n - gBossAreaShownAt >= kFirstViewFrames;
}

// The chapter-1 end: 2 s of it, then its pause list's skip; done at the next chapter start.
int gChapterEndAt = 0;
bool skipChapterEnd(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the chapter start of level 7 after the chapter-1 end";
  if (top<hxGameStateChapterStart>(game) && game.context->levelIndex == 7) {
    setPad(0);
    return true;
  }
  auto* scene = top<hxGameStateCutScene>(game);
  if (!scene || scene->leaving) {
    setPad(0);
    return false;
  }
  if (gChapterEndAt == 0) gChapterEndAt = n;
  const int at = gChapterEndAt + 120;
  if (n < at + 4) {
    setPad(n >= at ? bit(hxPadButtonStart) : 0);
    return false;
  }
  static constexpr MenuChoice kSkip[] = {{0, CutSceneChoiceSkip}};
  walkRoute(game, n, {&kCutScenePauseMenu, kSkip});
  return false;
}

// ---- the tables

const Step kChapterSteps[] = {
    {"main menu", 600, firstMainMenu},
    {"new game at normal", 900, newGameAtNormal},
    {"opening", 1200, watchOpening},
    {"tutorial", 3000, playTutorial},
    {"chapter start 1-1", 600, confirmChapterStart},
    {"fight 1-1", 3600, fightArea},
    {"results 1-1", 1800, confirmLevelResults},
    {"chapter start 1-2: the shop", 600, chooseShop},
    {"shop", 900, visitShop},
    {"chapter start 1-2", 600, confirmChapterStart},
    {"fight 1-2", 3600, fightArea},
    {"results 1-2", 1800, confirmLevelResults},
    {"chapter start 1-3", 600, confirmChapterStart},
    {"area A", 3600, fightFirstSegment},
    {"checkpoint", 1200, reachCheckpoint},
    {"restart from the checkpoint", 900, restartFromCheckpoint},
    {"far wall of 1-3", 1500, standAtFarWall},
    {"area B", 3600, fightAfterCheckpoint},
    {"results 1-3", 1800, confirmLevelResults},
    {"chapter start 1-4", 600, confirmChapterStart},
    {"first view of 1-4", 600, watchBossAreaOpen},
    {"boss fight", 6000, fightArea},
    {"results 1-4", 1800, confirmLevelResults},
    {"chapter-1 end", 900, skipChapterEnd},
    {"chapter start 2-1: menu", 600, backToMainMenu},
    {"quit", 600, quit},
};

TEST(E2eNewGame, TheChapterIsPlayedFromNewGame) {
  gGame.steps = kChapterSteps;
  gGame.stepCount = std::size(kChapterSteps);
  useGlBackEnd();
  for (const Capture* capture : {&kCutScenePicture, &kTutorialPromptPicture, &kBossPicture})
    gGame.shots.emplace_back(capture);
  gGame.drawNearShots = true;
  gGame.freshSaveFolder = true;
  gGame.quality = "high";  // the pictures' goldens are the full frame's
  gGame.hear = [](E2eGame& game) {
    hear(game);
    noteSmokeReach(game);
  };
  TempDir saves;
  LogCapture log;
  int exitCode = -1;
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(runGame(saves.path(), log, kNewGameRunLimit, &exitCode), "");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gGame.failure, "");
  checkShots(gGame);  // before the checks that end the case: a missed frame still writes its picture
  if (gGame.failure.empty() && gGame.step + 1 == gGame.stepCount) gGame.stepFrames.push_back(gGame.frameInStep);
  std::ostringstream frames;
  for (size_t i = 0; i < gGame.stepFrames.size(); ++i) frames << "  " << gGame.steps[i].name << '=' << gGame.stepFrames[i] << '\n';
  std::printf("frames per step:\n%sframes run: %d in %.1f s\n", frames.str().c_str(), gGame.frames, seconds);
  ASSERT_EQ(gGame.stepFrames.size(), gGame.stepCount) << "every step ran";

  EXPECT_EQ(gSeen.firstMenuIds, (std::vector<uint32_t>{1, 3, 5})) << "NEW GAME, OPTIONS and ABOUT only";
  // The opening plays its whole length: its end changes the state in the frame it ends.
  EXPECT_FALSE(gSeen.openingLeft);
  EXPECT_GE(gGame.stepFrames[2], int(std::lround(hxSampleOpeningSeconds * 60))) << "the opening's frames";
  EXPECT_EQ(gSeen.prompts, (std::vector<int32_t>{0, 1, 2, 3})) << "the tutorial's prompts one by one";
  EXPECT_FALSE(gSeen.shopTabsOffered.empty());
  EXPECT_EQ(gSeen.shopTabsShown, gSeen.shopTabsOffered) << "the shop shown on every tab it offers";

  // game.sav: the level after the last area played, the areas it opened, the records of the areas
  // played graded at NORMAL and no other record.
  const int32_t level = 7;
  const uint32_t areasGraded = 4;
  const std::string save = findSave(saves.path(), hxGameSaveFileName);
  ASSERT_NE(save, "") << "game.sav is written";
  const SavedPayload<hxSaveGame> saved = readGameSave(save);
  ASSERT_TRUE(saved.read()) << saved.problem;
  const hxSaveGame& held = saved.payload;
  EXPECT_EQ(held.difficulty, kDifficulty);
  EXPECT_EQ(held.levelIndex, level);
  // Each level end raises byte 14 to the next area's slot + 1: 1-2 opens slot 2 (1-3), 1-4 slot 4 (2-1).
  EXPECT_EQ(held.progress.areasReached, 5);
  for (uint32_t d = 0; d < hxDifficultyCount; ++d)
    for (uint32_t slot = 0; slot < hxAreaSlotCount; ++slot) {
      const int32_t grade = held.records.records[d * hxAreaSlotCount + slot].grade;
      if (d == uint32_t(kDifficulty) && slot < areasGraded) {
        EXPECT_GE(grade, 0) << "slot " << slot;
        EXPECT_LE(grade, 5) << "slot " << slot;
      } else {
        EXPECT_EQ(grade, hxGradeNone) << "difficulty " << d << ", slot " << slot;
      }
    }

  EXPECT_TRUE(gSeen.companion[3]) << "the HUD's companion flag in level 3";
  EXPECT_FALSE(gSeen.bossLine[2] || gSeen.bossLine[3]) << "no boss-defeated line without a boss";
  EXPECT_TRUE(gSeen.companion[4]) << "the HUD's companion flag in level 4";
  EXPECT_TRUE(gSeen.companion[5]) << "the HUD's companion flag in level 5";
  EXPECT_TRUE(gSeen.checkpointPassed);
  EXPECT_TRUE(gSeen.restored) << "the restart from the checkpoint ran";
  EXPECT_LT(gSeen.restoredAt, 0.5f) << "the player stands at the checkpoint after the restore";
  EXPECT_TRUE(gSeen.totalsDifferedBeforeRestart) << "a strike taken after the checkpoint";
  EXPECT_TRUE(gSeen.totalsRestored) << "the totals are the checkpoint's";
  // The smoke column of 1-3 no darker than 1-1's beyond what the halls' light at it differs, and
  // no channel of it so dim that the accumulation's steps draw contours of other hues in its fall.
  const Seen::Smoke &smoke11 = gSeen.smoke11, &smoke13 = gSeen.smoke13;
  std::printf("smoke: 1-1 %d particles, darkest %.4f, weakest channel %.4f, light %.4f; "
              "1-3 %d particles, darkest %.4f, weakest channel %.4f, light %.4f\n",
              smoke11.particles, smoke11.darkest, smoke11.weakest, smoke11.light, smoke13.particles, smoke13.darkest,
              smoke13.weakest, smoke13.light);
  ASSERT_GT(smoke11.particles, 0);
  ASSERT_GT(smoke13.particles, 0);
  ASSERT_GT(smoke11.light, 0.0f);
  EXPECT_GE(smoke13.darkest, smoke11.darkest * std::min(1.0f, smoke13.light / smoke11.light));
  EXPECT_GE(std::min(smoke11.weakest, smoke13.weakest), kSmokeWeakest);
  // The eye stays clear of the smoke everywhere, and every area the run fights in has smoke alive
  // (without it the clearance would hold of nothing there).
  for (const auto& [index, reach] : gSeen.smokeReach) {
    std::printf("smoke reach: %s: %d particles, nearest %.2f m%s%s\n", reach.level.c_str(), reach.particles,
                reach.particles ? double(reach.nearest) : 0.0, reach.particles ? ", " : "", reach.where.c_str());
    EXPECT_GE(reach.nearest, kSmokeClearance) << "the eye inside the smoke in " << reach.level << ": " << reach.where;
    if (reach.area) {
      EXPECT_GT(reach.particles, 0) << "no smoke alive in " << reach.level;
    }
  }
  // The whole player in the picture, its feet above the prompt box and the boss bar.
  std::printf("framing over %d frames: feet over the prompt box %.3f, over the boss bar %.3f; head at most %.3f, "
              "at most %.3f from the centre line\n",
              gSeen.framedFrames, gSeen.feetOverPromptBox, gSeen.feetOverBossBar, gSeen.highestHead, gSeen.widest);
  EXPECT_GE(gSeen.feetOverPromptBox, 0.0f) << "the tutorial's prompt box covers the player's feet";
  EXPECT_GE(gSeen.feetOverBossBar, 0.0f) << "the boss bar covers the player's feet";
  EXPECT_LE(gSeen.highestHead, 1.0f) << "the player's head leaves the picture";
  EXPECT_LE(gSeen.widest, 1.0f) << "the player leaves the picture at a side";
  // The first views show the player and what the area opens on, with nothing of the level before
  // them; the foes the player faces stand clear of the player in the picture, and the companion
  // does not hide the player.
  const Seen::View &tutorialView = gSeen.tutorialView, &bossAreaView = gSeen.bossAreaView;
  std::printf("first views: the tutorial's %d frames, %d failed%s%s; area 1-4's %d frames, %d failed%s%s\n",
              tutorialView.frames, tutorialView.failed, tutorialView.failed ? ", first: " : "",
              tutorialView.fault.c_str(), bossAreaView.frames, bossAreaView.failed,
              bossAreaView.failed ? ", first: " : "", bossAreaView.fault.c_str());
  EXPECT_GT(tutorialView.frames, 0);
  EXPECT_EQ(tutorialView.failed, 0) << "the tutorial opens on " << tutorialView.fault;
  const Seen::View& opening = gSeen.tutorialOpening;
  std::printf("the tutorial's opening: %d frames, %d failed%s%s\n", opening.frames,
              opening.failed, opening.failed ? ", first: " : "", opening.fault.c_str());
  EXPECT_GT(opening.frames, 0);
  EXPECT_EQ(opening.failed, 0) << "the tutorial's opening shows " << opening.fault;
  EXPECT_GT(bossAreaView.frames, 0);
  EXPECT_EQ(bossAreaView.failed, 0) << "area 1-4 opens on " << bossAreaView.fault;
  std::printf("facing a foe in %d frames, its head hidden or out of the picture in %d%s%s; the companion in %d frames, "
              "hiding the player in %d%s%s\n",
              gSeen.facingFrames, gSeen.foeHidden, gSeen.foeHidden ? ", first: " : "", gSeen.foeHiddenFault.c_str(),
              gSeen.companionFrames, gSeen.playerHidden, gSeen.playerHidden ? ", first: " : "",
              gSeen.playerHiddenFault.c_str());
  EXPECT_GT(gSeen.facingFrames, 0);
  EXPECT_EQ(gSeen.foeHidden, 0) << gSeen.foeHiddenFault;
  EXPECT_GT(gSeen.companionFrames, 0);
  EXPECT_EQ(gSeen.playerHidden, 0) << gSeen.playerHiddenFault;
  // Every foe near the player, behind and beside it too, shows whole and leaves the player in
  // sight.
  std::printf("a foe within %d m in %d frames, it or the player not whole in %d%s%s, the player hidden by it in "
              "%d%s%s\n",
              int(kFacingDistance), gSeen.nearFoes, gSeen.nearFoeCut, gSeen.nearFoeCut ? ", first: " : "",
              gSeen.nearFoeCutFault.c_str(), gSeen.playerHiddenByFoe, gSeen.playerHiddenByFoe ? ", first: " : "",
              gSeen.playerHiddenByFoeFault.c_str());
  EXPECT_GT(gSeen.nearFoes, 0);
  EXPECT_EQ(gSeen.nearFoeCut, 0) << gSeen.nearFoeCutFault;
  EXPECT_EQ(gSeen.playerHiddenByFoe, 0) << gSeen.playerHiddenByFoeFault;
  // Where the player's strikes land, a foe's arms and swing show over the player's head; of a foe
  // pressed against the player that is only reported. The boss camera shows the boss whole; it
  // stands too low behind the player (10.5 of the player's camera radii back, 1.5 up) to show the
  // boss's centre over the player's head at striking range, so that is only reported.
  std::printf("a foe in reach in %d frames, its arms and body not above the player's head in %d (least height of "
              "its hands over the head %.3f)%s%s, pressed against the player in %d (least height %.3f); the boss "
              "camera in %d frames, the boss not whole in %d%s%s, its centre not above the player's head in %d (least "
              "height over it %.3f)\n",
              gSeen.reachFrames, gSeen.swingHidden, gSeen.handsOverHead, gSeen.swingHidden ? ", first: " : "",
              gSeen.swingHiddenFault.c_str(), gSeen.pressedFrames, gSeen.pressedHandsOverHead, gSeen.bossFrames,
              gSeen.bossNotWhole,
              gSeen.bossNotWhole ? ", first: " : "", gSeen.bossNotWholeFault.c_str(), gSeen.bossCentreLow,
              gSeen.bossCentreOverHead);
  EXPECT_GT(gSeen.reachFrames, 0);
  EXPECT_EQ(gSeen.swingHidden, 0) << gSeen.swingHiddenFault;
  EXPECT_GT(gSeen.bossFrames, 0);
  EXPECT_EQ(gSeen.bossNotWhole, 0) << gSeen.bossNotWholeFault;
  EXPECT_TRUE(gSeen.bossBarShown);
  EXPECT_LE(gSeen.bossBarLowest, 0.0f) << "the boss bar drained";
  EXPECT_TRUE(gSeen.bossBarHidden);
  EXPECT_EQ(gSeen.bossDefeated, 1u);
  EXPECT_TRUE(gSeen.bossLine[5]) << "the boss-defeated bonus line of 1-4's chapter result";
  // The main menu after the chapter start: CONTINUE and AREAS, and one area row per open area.
  EXPECT_EQ(gSeen.lastMenuIds, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(gSeen.lastMenuAreaRows, uint64_t(held.progress.areasReached));
  EXPECT_EQ(gSeen.lastMenuAreaRows, uint64_t(5)) << "areas 1-1 to 2-1";

  // What a player hears: the mix below full scale, and no change of state stepping into or out
  // of its silence by more than the music's own largest step.
  std::printf("sound: %llu samples, peak %.6f, %llu at full scale, %llu beyond, hash %08x\n",
              (unsigned long long)gHeard.samples, double(gHeard.peak), (unsigned long long)gHeard.atFullScale,
              (unsigned long long)gHeard.beyond, gGame.soundHash());
  // What the chapter sounds together lies within the sets whose levels the sample's sound test
  // holds below full scale over any one music; the largest sets heard, with the loudest pull of
  // each, are the record that table keeps.
  for (const auto& [heard, seen] : gTogether) {
    std::string names;
    for (const std::vector<std::string>* list : {&heard.sounds, &heard.musics})
      for (const std::string& name : *list) names += " " + name;
    bool largest = true;
    for (const auto& [other, unused] : gTogether)
      largest = largest && (other.sounds == heard.sounds || !within(heard.sounds, other.sounds));
    if (largest)
      std::printf("heard together in %d pulls from '%s', loudest %.4f:%s\n", seen.pulls, seen.first.c_str(),
                  double(seen.peak), names.c_str());
    bool tested = false;
    for (const std::vector<std::string>& set : hxSampleSoundsTogether) tested = tested || within(heard.sounds, set);
    EXPECT_TRUE(tested && heard.musics.size() <= 1)
        << "heard together from '" << seen.first << "':" << names
        << "; a set of sounds beyond hxSampleSoundsTogether, or two musics, whose level no test holds";
  }
  EXPECT_EQ(gHeard.beyond, 0u);
  EXPECT_EQ(gHeard.atFullScale, 0u) << "the sounds heard together stay below full scale";
  const float ownStep = musicsLargestStep();
  std::printf("the musics' own largest step %.4f; the changes of state, into and out of their silence:\n",
              double(ownStep));
  ASSERT_GT(ownStep, 0.0f);
  for (const Heard::Change& change : gHeard.changes) {
    std::printf("  %s: %.4f, %.4f\n", change.what.c_str(), double(change.into), double(change.out));
    EXPECT_TRUE(change.silence) << change.what << ": no silence between the states' sounds";
    EXPECT_LE(change.into, ownStep) << change.what << ": the old state's sound stops in one step";
    EXPECT_LE(change.out, ownStep) << change.what << ": the new state's sound starts in one step";
  }

  for (const std::string& line : log.messages()) EXPECT_FALSE(luaError(line)) << line;
  EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
}

}  // namespace
