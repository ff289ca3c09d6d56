// What the chapter run notes on its way (tests/e2e/e2e_new_game_test.cpp): what the fight camera
// shows of the player, the foes and the companion, where the smoke stands from the eye, and what
// the mix sounds. One ChapterNotes record lives in the test case; its notes are called between
// frames, on the main thread, by the run's steps and by the driver's hear hook, and the case
// reads the record once the run has ended.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "action/data/entity_names.h"
#include "action/game_state_combat_tutorial.h"
#include "action/game_state_cutscene.h"
#include "engine/audio/audio_records.h"
#include "engine/camera/camera_blender.h"
#include "engine/particles/particle_system.h"
#include "engine/render/dynamic_buffer.h"
#include "engine/render/scene/render_scene.h"
#include "tests/e2e/e2e_driver.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_combat.h"
#include "tools/sample/sample_sounds.h"

namespace e2e {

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
  // was off the picture or the player's box stood on the line from the camera to it, with the
  // first such frame's fault.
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
  // player when its box (about its body, arms and head) stands on the line from the camera's eye
  // to the centre of the player's head or to the player's own centre, halfway up its figure: it may
  // stand over the player's feet, never over its body or head.
  int nearFoes = 0, nearFoeCut = 0, playerHiddenByFoe = 0;
  std::string nearFoeCutFault, playerHiddenByFoeFault;
  // The frames of the boss fight from a second after each wake while the boss stands, those in
  // which the player or the boss was not whole in the picture or one covered the other's head, with
  // the first such frame's fault, and those in which the boss's centre lay no higher than the top
  // of the player's head, with the least height.
  int bossFrames = 0, bossOutOfSight = 0, bossCentreLow = 0;
  float bossCentreOverHead = 9;
  std::string bossOutOfSightFault;
  // The player's strikes at the boss in reach, each after a tap toward it as the picture shows it,
  // and those that landed, with the first miss's fault.
  int bossStrikes = 0, bossStrikesLanded = 0;
  std::string bossStrikeMissed;
  // The frames of the boss fight (from the boss's wake while it stands), the least room between
  // the drawn camera's near plane and a solid box of the level (a wall, a corner piece, a crate:
  // hxSampleSolidBoxes) and the frames in which there was none, with the first such frame's fault.
  int bossFightFrames = 0, solidCut = 0;
  float solidRoom = 9;
  std::string solidCutFault;
  // The fight's frames outside the boss camera, and those in which the camera's eye stood in a
  // wall, or a wall stood between it and the player's head or middle, with the first such frame's
  // fault; the most the picture rolled in them (degrees) and where.
  int wallFrames = 0, wallFaults = 0;
  std::string wallFault;
  float mostRoll = 0;
  std::string mostRollAt;
  // 1-1 backed against its south wall: the least room between the player's capsule and the wall,
  // and the nearest the foe came while the player stood there.
  float southWallRoom = 9, foeAtSouthWall = 1e9f;
  // The health the foes lost to the player's hits and to the companion's in each area fought (by
  // level index), from the counts their scripts keep ("dealt"); each count's last value read, so
  // that a count started anew (a figure made again) still adds up.
  struct Dealt {
    float player = 0, companion = 0;
    float lastPlayer = 0, lastCompanion = 0;
  };
  std::map<int32_t, Dealt> dealt;
  // 1-2 met standing still: the health the player and the companion lost until both grunts stood
  // at the player and had struck it.
  float stillPlayerLost = 0, stillCompanionLost = -1;
  // The downs the combat state began (a death's or a restart's fade-out) and the deaths of the
  // level's result, by level index; after 1-2's death, the player's health and its distance from
  // its start on the first frame after the restore.
  std::map<int32_t, int> downs;
  std::map<int32_t, uint32_t> deaths;
  float deathRestoredHP = -1, deathRestoredFromStart = 1e9f;
  // The swings a figure began with what it strikes in the level (by the figure's name), those whose
  // drawn front lay more than kStrikeFacing off the way to it along the ground, the widest such
  // angle in degrees and the first such swing's fault.
  std::map<std::string, int> swings;
  int swingsOff = 0;
  float widestSwing = 0;
  std::string swingOffFault;
};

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
  // From an area's START (its chapter start leaving for the fight) to the area's first result
  // panel: the longest run of digital silence (every channel exactly 0), in sample frames.
  struct ToFirstPanel {
    int32_t level;
    uint64_t longestSilence = 0;
    bool panelShown = false;  // the stretch ended at the panel
  };
  std::vector<ToFirstPanel> toFirstPanel;
  uint64_t silentRun = 0;  // the sample frames of silence up to the last pulled
  // A down fades the music out from the death wait's start (or the restart's choice) until the
  // level script plays it again after the restore: its silence is the down's, not the area's. The
  // death wait runs while the combat state's count of it grows.
  bool musicDown = false;
  float deathTimer = 0;
  // From New Game to the 2-1 page: the longest run of digital silence begun in each span (see
  // SilenceSpan), in sample frames, and where it began; and every run longer than its span's bound.
  struct Silence {
    uint64_t frames = 0;
    std::string where;
    int span = 0;
  };
  bool fromNewGame = false, toNextChapter = false;  // the measure began at New Game, ended at the 2-1 page
  std::vector<Silence> longestSilence;              // by span
  std::vector<Silence> overBound;
  Silence silence;  // the run up to the last pulled sample frame
};

// Where a run of silence between New Game and the 2-1 page begins. The panels' own timing keeps
// two spans quiet for longer than the rest: from an area's end (its music fades out) to its result
// panel's first count, and from a level's end (its last area's) to its chapter panel's first
// count, the last area's panel counting and fading out between; so does a down, from its death
// wait to the music after its restore. Each span has its own bound, in
// seconds of game time (the frame clock's: the mix's sample frames), a frame or two over its own
// length for the pull the count's sound begins in.
enum SilenceSpan {
  SilenceElsewhere,
  SilenceToAreaPanelCount,
  SilenceToChapterPanelCount,
  SilenceDown,
  kSilenceSpans
};
struct SilenceBound {
  const char* span;
  double seconds;
};
inline constexpr double kPullSeconds = 1.0 / 60;
inline const SilenceBound kSilenceBounds[kSilenceSpans] = {
    {"anywhere else", 3.0},
    // The area's panel shows as the area ends and counts its first row when its clock, four a
    // second, reaches 2.75.
    {"from an area's end to its result panel's first count", 2.75 / 4 + 2 * kPullSeconds},
    // The chapter's panel shows hxSampleAreaResultSeconds after the level's end and counts its
    // first line at 3.75 beats, four a second.
    {"from a level's end to its chapter panel's first count", hxSampleAreaResultSeconds + 3.75 / 4 + 2 * kPullSeconds},
    // A down (see Heard::musicDown): the death wait's 3 s, the fade-out's half second and the half
    // second the level script waits after the restore before it plays the music again.
    {"from a down to the music after its restore", 3.0 + 0.5 + 0.5 + 2 * kPullSeconds},
};
// The level the chapter-1 end leads to: area 2-1.
inline constexpr int32_t kNextChapterLevel = 7;

// The capture sink's rate: sample frames per second.
inline constexpr uint64_t kHeardRate = 48000;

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

// The notes, and what they keep between frames.
class ChapterNotes {
 public:
  Seen seen;
  Heard heard;
  std::map<Together, HeardTogether> together;
  bool tutorialAnswered = false;  // the first input of the tutorial given: its first views end

  // Where the player's figure stands in the picture against a box of the HUD.
  void noteFraming(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player, const hxUIItem* box,
                   float* feetOverBox);
  // Each frame's pull from the capture sink (the driver's hear hook).
  void hear(E2eGame& game);
  void noteFirstView(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player, const hxGameEntity* foe,
                     Seen::View* view);
  void noteSight(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player);
  void noteBossView(E2eGame& game, hxGameStateCombat& combat, hxGameEntity* boss);
  void noteSolidsBeforeTheEye(E2eGame& game, hxGameStateCombat& combat, const hxSampleArea& area, hxGameEntity* boss);
  void noteTutorialView(E2eGame& game);
  void noteFight(E2eGame& game, hxGameStateCombat& combat);
  void noteSmoke(E2eGame& game, hxGameStateCombat& combat, Seen::Smoke* smoke);
  void noteSmokeReach(E2eGame& game);

 private:
  void closeWindow();
  void noteTogether(E2eGame& game, float level);
  void noteSilenceToFirstPanel(E2eGame& game);
  void noteSilences(E2eGame& game);
  std::string soundNamed(uint32_t hash);
  void noteNearFoe(E2eGame& game, const hxGfxCamera& camera, const hxGameEntity* player, const hxGameEntity* foe);
  void noteStrikes(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player);

  std::map<uint32_t, float> swingsSeen_;  // each figure's count of swings at the last frame, by handle
  bool downBefore_ = false;  // the combat state's playerDown at the last fight frame noted
  std::set<const hxAudioEmitter*> notPlayedOut_;  // the voices not played out at the last pull
  std::map<uint32_t, std::string> soundNames_;    // the package's sounds and musics by path hash
  bool sweepSeen_ = false, sweepGone_ = false;    // the tutorial's opening sweep came, and went
  bool levelEnding_ = false;  // the level's last area has ended; its chapter panel has not counted yet
  int bossFightFrames_ = 0;  // the frames since the boss bar came up; 0 while it is not shown
  // The state kind of the last frame noteSmokeReach saw, and the level that state began in.
  std::string smokeStateKind_;
  int32_t smokeLevel_ = -1;
};

// The lowest channel a smoke particle's colour may have (see the smoke check).
inline constexpr float kSmokeWeakest = 0.05f;
// The least room between the eye and a smoke sprite: nearer, a pale sprite fills the picture and
// the near plane (1 m) cuts it with a hard edge.
inline constexpr float kSmokeClearance = 1.5f;

inline bool isTutorial(E2eGame& game) { return top<hxGameStateCombatTutorial>(game) != nullptr; }

// The combat state of an area (not the tutorial's).
inline hxGameStateCombat* areaCombat(E2eGame& game) {
  return isTutorial(game) ? nullptr : top<hxGameStateCombat>(game);
}

// The area table's row of the level the context holds; null for a level that is no area of it.
inline const hxSampleArea* areaOfLevel(E2eGame& game) {
  const uint64_t chapterAndArea = hxGameProgress::getChapterAndArea(game.context);
  return hxSampleAreaAt(int(uint32_t(chapterAndArea)), int(chapterAndArea >> 32));
}

// Notes where the player's figure stands in the picture against a box of the HUD whose top edge
// lies at item's place (a top-level item of the game's screen).
inline void ChapterNotes::noteFraming(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player,
                                      const hxUIItem* box, float* feetOverBox) {
  const hxGfxCamera* camera = state.frameCamera();
  const float height = game.uiContext.screenSize.y;
  if (!camera || !player || !box || !(height > 0)) return;
  const FigureInPicture f = figureInPicture(*camera, player);
  *feetOverBox = std::min(*feetOverBox, f.feet - (1.0f - 2.0f * box->position.y / height));
  seen.highestHead = std::max(seen.highestHead, f.head);
  seen.widest = std::max(seen.widest, f.side);
  ++seen.framedFrames;
}

// ---- what the run heard: the capture sink's frames, pulled after every frame


inline const char* stateName(const hxGameState* state) {
  if (!state) return "none";
  if (dynamic_cast<const hxGameStateMainMenu*>(state)) return "main menu";
  if (dynamic_cast<const hxGameStateCutScene*>(state)) return "cut-scene";
  if (dynamic_cast<const hxGameStateCombatTutorial*>(state)) return "tutorial";
  if (dynamic_cast<const hxGameStateCombat*>(state)) return "fight";
  if (dynamic_cast<const hxGameStateChapterStart*>(state)) return "chapter start";
  if (dynamic_cast<const hxGameStateUpgrade*>(state)) return "shop";
  return "another state";
}

inline float frameLevel(const std::vector<float>& x, size_t frame) {
  return std::max(std::fabs(x[2 * frame]), std::fabs(x[2 * frame + 1]));
}

// Measures the open window into the last change.
inline void ChapterNotes::closeWindow() {
  constexpr size_t kSilentRun = 48;  // 1 ms
  const std::vector<float>& x = heard.window;
  Heard::Change& change = heard.changes.back();
  const size_t frames = x.size() / 2;
  for (size_t i = 0, run = 0; i < frames; ++i) {
    run = frameLevel(x, i) == 0.0f ? run + 1 : 0;
    if (run < kSilentRun) continue;
    const size_t first = i + 1 - run;
    change.silence = true;
    change.into = first > 0 ? frameLevel(x, first - 1) : heard.before;
    while (i < frames && frameLevel(x, i) == 0.0f) ++i;
    change.out = i < frames ? frameLevel(x, i) : 0.0f;
    break;
  }
  heard.window.clear();
  heard.closesIn = 0;
}


// The name of the package's sound or music whose path (a music's with its suffix) has the hash.
inline std::string ChapterNotes::soundNamed(uint32_t hash) {
  if (soundNames_.empty())
    for (const hxSampleRow& row : hxSampleManifest())
      soundNames_[hxHashFnv1a(row.path.c_str())] = hxSampleSoundName(row.path);
  const auto found = soundNames_.find(hash);
  char unknown[16];
  std::snprintf(unknown, sizeof(unknown), "%08x", hash);
  return found != soundNames_.end() ? found->second : unknown;
}

// Notes what the last pull heard together, its loudest sample at level.
inline void ChapterNotes::noteTogether(E2eGame& game, float level) {
  const hxAudioManager& audio = game.audioManager;
  Together now;
  std::set<const hxAudioEmitter*> notPlayedOut;
  const auto voicesOf = [&](const hxAudioSound* sound) {
    for (uint32_t i = 0; i < sound->emitterCount; ++i) {
      const hxAudioEmitter* emitter = sound->emitters[i];
      const hxAudioVoice* voice = emitter->voice.load(std::memory_order_acquire);
      if (!emitter->playing || !voice) continue;
      const bool playedOut = voice->ended.load(std::memory_order_acquire) != 0;
      if (!playedOut) notPlayedOut.insert(emitter);
      if (!playedOut || notPlayedOut_.count(emitter)) now.sounds.push_back(soundNamed(sound->pcm->nameHash));
    }
  };
  for (const auto& bucket : audio.soundCache.buckets)
    for (const auto* node = bucket.head; node; node = node->next) voicesOf(node->payload.sound);
  for (const hxAudioSound* sound : audio.parkedSounds) voicesOf(sound);
  for (const hxAudioStreamInstance* instance : audio.playingStreams)
    if (instance->playing) now.musics.push_back(soundNamed(instance->stream->key));
  notPlayedOut_ = notPlayedOut;
  std::sort(now.sounds.begin(), now.sounds.end());
  std::sort(now.musics.begin(), now.musics.end());
  HeardTogether& entry = together[now];
  if (entry.pulls++ == 0) entry.first = game.steps[std::min(game.step, game.stepCount - 1)].name;
  entry.peak = std::max(entry.peak, level);
}

// Whether every sound of some lies in all (sorted lists, a name as often as it stands there).
inline bool within(const std::vector<std::string>& some, std::vector<std::string> all) {
  std::sort(all.begin(), all.end());
  return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

inline void ChapterNotes::hear(E2eGame& game) {
  const std::vector<float>& x = game.pulled;
  float pullLevel = 0;
  for (float sample : x) pullLevel = std::max(pullLevel, std::fabs(sample));
  noteTogether(game, pullLevel);
  for (float sample : x) {
    const float level = std::fabs(sample);
    heard.peak = std::max(heard.peak, level);
    heard.atFullScale += level >= 1.0f;
    heard.beyond += level > 1.0f;
  }
  heard.samples += x.size();
  const hxGameState* top = game.topState();
  if (std::strcmp(stateName(top), heard.top) != 0) {
    if (heard.closesIn > 0) closeWindow();
    heard.changes.push_back({std::string(heard.top) + " -> " + stateName(top), false, 0, 0});
    heard.top = stateName(top);
    heard.window = heard.lastPull;
    heard.before = heard.beforeLastPull;
    heard.closesIn = 120;
  }
  if (heard.closesIn > 0) {
    heard.window.insert(heard.window.end(), x.begin(), x.end());
    const auto* state = dynamic_cast<const hxGameStateAction*>(top);
    const bool playing = state && state->bgmVoice && state->bgmVoice->playing;
    heard.closesIn = playing ? std::min(heard.closesIn - 1, 2) : heard.closesIn - 1;
    if (heard.closesIn == 0) closeWindow();
  }
  noteSilenceToFirstPanel(game);
  noteSilences(game);
  const std::vector<float>& last = heard.lastPull;
  heard.beforeLastPull = last.empty() ? 0.0f : frameLevel(last, last.size() / 2 - 1);
  heard.lastPull = x;
}

// Measures the silences of the last pull while an area runs from its START to its first result
// panel.
inline void ChapterNotes::noteSilenceToFirstPanel(E2eGame& game) {
  std::vector<Heard::ToFirstPanel>& stretches = heard.toFirstPanel;
  if (stretches.empty() || stretches.back().panelShown) {
    const auto* chapter = top<hxGameStateChapterStart>(game);
    if (!chapter || !chapter->leaving || game.context->nextKind != hxGameStateKind::Combat) return;
    stretches.push_back({game.context->levelIndex});
    heard.silentRun = 0;
  }
  Heard::ToFirstPanel& stretch = stretches.back();
  const hxGameStateCombat* combat = areaCombat(game);
  const bool waiting = combat && combat->deathTimer > heard.deathTimer;
  heard.deathTimer = combat ? combat->deathTimer : 0.0f;
  if (combat && (combat->playerDownFlag || waiting)) heard.musicDown = true;
  if (heard.musicDown && combat && !combat->playerDownFlag && !waiting && combat->bgmFadeDirection > 0.0f &&
      combat->bgmVoice && combat->bgmVoice->playing)
    heard.musicDown = false;
  const std::vector<float>& x = game.pulled;
  for (size_t i = 0; i < x.size() / 2; ++i) {
    heard.silentRun = frameLevel(x, i) == 0.0f && !heard.musicDown ? heard.silentRun + 1 : 0;
    stretch.longestSilence = std::max(stretch.longestSilence, heard.silentRun);
  }
  stretch.panelShown = combat && combat->hud.areaResult.shown;
}

// The largest step from one sample to the next of the sample's musics as the mixer plays them at
// full volume: each one's whole loop through a capture sink of its own.
inline float musicsLargestStep() {
  const hxSndSinkConfig capture{hxSndSinkCapture, 0, nullptr, nullptr};
  hxSndSetSink(&capture);
  float largest = 0;
  for (uint32_t hz : {hxSampleMenuMusicHz, hxSampleChapterMusicHz, hxSampleCombatMusicHz, hxSampleOpeningMusicHz,
                      hxSampleChapterEndMusicHz}) {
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

inline std::string point(const Vector3& p) {
  char text[64];
  std::snprintf(text, sizeof(text), "(%.2f, %.2f, %.2f)", double(p.x), double(p.y), double(p.z));
  return text;
}

// Whether the level's static geometry stands between the points (the world's ray query, the one
// the boss camera probes with).
inline bool levelBetween(hxGameWorld* world, const Vector3& from, const Vector3& to) {
  const hxGameCameraBlender* blender = world ? world->cameraBlender : nullptr;
  if (!blender || !blender->rayQuery) return false;
  hxCameraRayResult hit = {};
  blender->rayQuery(&hit, from, to, blender->rayQueryUser);
  return hit.hit != 0;
}

inline std::string atFrame(const E2eGame& game, const std::string& what) {
  return what + " (step '" + game.steps[game.step].name + "', frame " + std::to_string(game.frameInStep) + ")";
}

// Whether a result panel's first row or line has counted: its number shown whole, which sounds the
// panel's count.
inline bool counted(const hxUIItem* firstNumber) { return firstNumber && firstNumber->colour[3] >= 1.0f; }

// Measures the runs of silence of the last pull from New Game (the main menu leaving for the
// opening) to the 2-1 page (its chapter start on top), each by the span it began in.
inline void ChapterNotes::noteSilences(E2eGame& game) {
  if (heard.toNextChapter) return;
  if (!heard.fromNewGame) {
    const auto* menu = top<hxGameStateMainMenu>(game);
    if (!menu || !menu->leaving || game.context->nextKind != hxGameStateKind::CutScene) return;
    heard.fromNewGame = true;
    heard.longestSilence.assign(kSilenceSpans, {});
  }
  int span = SilenceElsewhere;
  const hxGameStateCombat* combat = areaCombat(game);
  const hxSampleArea* area = combat ? areaOfLevel(game) : nullptr;
  if (!combat || !area) {
    levelEnding_ = false;
  } else {
    const hxHudAreaResult& panel = combat->hud.areaResult;
    const bool toAreaCount = panel.shown && !counted(panel.comboNumber);
    if (toAreaCount && combat->segments.size >= area->segments.size()) levelEnding_ = true;
    const hxHudChapterResult& chapter = combat->hud.chapterResult;
    if (chapter.shown && counted(chapter.comboNumber)) levelEnding_ = false;
    span = levelEnding_ ? SilenceToChapterPanelCount : toAreaCount ? SilenceToAreaPanelCount : SilenceElsewhere;
    if (heard.musicDown) span = SilenceDown;
  }
  const auto endRun = [&] {
    Heard::Silence& longest = heard.longestSilence[size_t(heard.silence.span)];
    if (heard.silence.frames > longest.frames) longest = heard.silence;
    if (double(heard.silence.frames) > kSilenceBounds[heard.silence.span].seconds * kHeardRate)
      heard.overBound.push_back(heard.silence);
    heard.silence = {};
  };
  const std::vector<float>& x = game.pulled;
  for (size_t i = 0; i < x.size() / 2; ++i) {
    if (frameLevel(x, i) != 0.0f) {
      endRun();
      continue;
    }
    if (heard.silence.frames++ == 0) {
      heard.silence.span = span;
      const auto step = std::min(game.step, game.stepCount - 1);
      heard.silence.where =
          "step '" + std::string(game.steps[step].name) + "', frame " + std::to_string(game.frameInStep);
    }
  }
  heard.toNextChapter = top<hxGameStateChapterStart>(game) && game.context->levelIndex == kNextChapterLevel;
  if (heard.toNextChapter) endRun();
}

// Notes a first view: the player whole in the picture, the foe's head in it, and nothing of the
// level between the camera and the player's head, the player's feet or the foe's head.
inline void ChapterNotes::noteFirstView(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player,
                                        const hxGameEntity* foe, Seen::View* view) {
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
inline Vector3 facingOf(const hxGameEntity* figure) {
  const Matrix4x4* m = figure->getWorldTransform();
  const Vector3 f = m ? Vector3{m->m[8], 0, m->m[10]} : Vector3{0, 0, 1};
  const float length = std::sqrt(f.x * f.x + f.z * f.z);
  return length > 0 ? f * (1 / length) : Vector3{0, 0, 1};
}

// The top of a standing figure's head as a camera's picture shows it (normalised device y): the
// head's sphere seen from the camera, its centre moved by its radius along the camera's up axis.
inline float headTopInPicture(const hxGfxCamera& camera, const hxGameEntity* figure) {
  const Vector3 up = {camera.view.m[1], camera.view.m[5], camera.view.m[9]};
  return inPicture(camera, headOf(figure) + up * hxSampleFigureBounds().headRadius).y;
}

// Within this distance of the player a foe is checked: whole in the picture and, when the two face
// each other, in sight.
inline constexpr float kFacingDistance = 6.0f;
// A foe pressed against the player: their bodies (capsules) within a tenth of a metre of touching.
// There the halls' cameras do not show the foe's hands over the player's head (a camera would have
// to stand nearly straight above it); the player sees the foe's shoulders and head, and the swing
// where it rises past the shoulders.
inline constexpr float kPressed = 2 * hxSampleCharacterRadius + 0.1f;

// Notes a foe within kFacingDistance of the player, whichever way it stands: the foe and the
// player whole in the picture, and the player not hidden by the foe (see Seen::nearFoes).
inline void ChapterNotes::noteNearFoe(E2eGame& game, const hxGfxCamera& camera, const hxGameEntity* player,
                                      const hxGameEntity* foe) {
  ++seen.nearFoes;
  const PictureBox foeBox = figureBox(camera, foe), playerBox = figureBox(camera, player);
  std::string fault;
  if (!foeBox.whole())
    fault = "a foe within " + std::to_string(int(kFacingDistance)) + " m is not whole in the picture";
  else if (!playerBox.whole())
    fault = "the player is not whole in the picture beside a foe within " + std::to_string(int(kFacingDistance)) + " m";
  if (!fault.empty() && seen.nearFoeCut++ == 0) seen.nearFoeCutFault = atFrame(game, fault);
  const bool inSight = !figureBoxOnSegment(foe, camera.eye, headOf(player)) &&
                       !figureBoxOnSegment(foe, camera.eye, positionOf(player));
  if (!inSight && seen.playerHiddenByFoe++ == 0)
    seen.playerHiddenByFoeFault = atFrame(game, "a foe nearer the camera hides the player");
}

// How far off the way to what it strikes a figure's drawn front may lie as its swing starts.
inline constexpr float kStrikeFacing = 30.0f;

// Of the foes in the level (figures the fight camera frames; one the swing felled is still there
// in its frame) within distance of the figure along the ground, the one whose way lies nearest the
// figure's front; null when none stands there.
inline const hxGameEntity* foeAimedAt(hxGameWorld* world, const hxGameEntity* figure, float distance) {
  const hxGameEntity* chosen = nullptr;
  float best = 0;
  const Vector3 at = positionOf(figure), front = facingOf(figure);
  for (hxGameEntity* foe : world->dynamicEntities) {
    if (foe == figure || !foe->getAttribute(hxFourCC("cmWg"))) continue;
    const Vector3 p = positionOf(foe);
    const float dx = p.x - at.x, dz = p.z - at.z, d = std::sqrt(dx * dx + dz * dz);
    if (d > distance || d == 0) continue;
    const float score = -(front.x * dx + front.z * dz) / d;
    if (!chosen || score < best) chosen = foe, best = score;
  }
  return chosen;
}

// Notes each swing a figure of the level begins (its script counts them in its field "swings"):
// its drawn front (the entity's +z) against the way to what it strikes, along the ground. What it
// strikes: a foe's target (its script's field "target", an entity's handle; 1-1's enemy, which
// has none, strikes the player); the player and the companion strike at the foe within their
// reach whose way lies nearest their front (none: a swing at the air, not noted).
inline void ChapterNotes::noteStrikes(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player) {
  hxGameWorld* world = state.world;
  for (hxGameEntity* figure : world->dynamicEntities) {
    const float swings = scriptNumber(figure, "swings");
    float& before = swingsSeen_[figure->handle];
    if (!(swings > before)) {
      before = std::max(swings, 0.0f);
      continue;
    }
    before = swings;
    const std::string name = figure->getName();
    const hxGameEntity* target = nullptr;
    hxGameEntityComponent* c = figure->getComponent(hxFourCC("scpt"));
    hxScriptObject* object = c ? hxScriptComponentInstance(c) : nullptr;
    double handle = 0;
    if (object && object->getNumber("target", &handle)) {
      for (hxGameEntity* e : world->dynamicEntities)
        if (e->handle == uint32_t(int64_t(handle))) target = e;
    } else if (figure == player) {
      target = foeAimedAt(world, figure, hxSampleReach);
    } else if (name == hxCompanionEntityName) {
      target = foeAimedAt(world, figure, std::max(hxSampleCompanionReach, hxSampleBossKeepBack + 1));
    } else {
      target = player;
    }
    if (!target) continue;
    ++seen.swings[name];
    Vector3 to = positionOf(target) - positionOf(figure);
    const Vector3 front = facingOf(figure);
    const float off = std::fabs(std::atan2(front.x * to.z - front.z * to.x, front.x * to.x + front.z * to.z)) *
                      57.29578f;
    if (!(off > kStrikeFacing)) continue;
    seen.widestSwing = std::max(seen.widestSwing, off);
    if (seen.swingsOff++ == 0)
      seen.swingOffFault = atFrame(game, name + "'s front lies " + std::to_string(int(off)) + " degrees off " +
                                             target->getName() + " as its swing starts");
  }
}

// Notes what the player sees of the foes about it and whether the companion hides the player,
// once the screen has faded in: a foe is a figure the fight camera frames (its camera weight) that
// still stands. Every foe within kFacingDistance, behind and beside the player too, shows whole
// and does not hide the player; a pair faces each other within kFacingDistance when each one's
// front lies within 30 degrees of the other. Where the player's front lies within 30 degrees of a
// foe in reach of its strikes (the boss camera's frames aside), the foe's arms and its body above
// its hands stand above the player's head, as the foe's swing needs to be seen; for a foe pressed
// against the player that is only measured. Outside the boss camera's frames the camera stands
// inside the hall or above its walls, and no wall stands between it and the player's head or
// middle.
inline void ChapterNotes::noteSight(E2eGame& game, hxGameStateAction& state, const hxGameEntity* player) {
  if (state.world && player) noteStrikes(game, state, player);
  const hxGfxCamera* camera = state.frameCamera();
  if (!camera || !player || !state.world || game.fadeActive) return;
  const PictureBox playerBox = figureBox(*camera, player);
  const Vector3 at = positionOf(player), front = facingOf(player);
  const bool bossCamera = state.world->cameraBlender && state.world->cameraBlender->bossWeight > 0;
  if (!bossCamera) {
    // An eye below the walls' top with a wall above it stands in that wall; one beyond a wall has
    // the wall on its way to the player.
    ++seen.wallFrames;
    const Vector3 eye = camera->eye;
    std::string fault;
    if (eye.y <= hxSampleWallHeight && levelBetween(state.world, {eye.x, hxSampleWallHeight + 1, eye.z}, eye))
      fault = "the camera stands in a wall";
    else if (levelBetween(state.world, eye, headOf(player)) || levelBetween(state.world, eye, at))
      fault = "a wall stands between the camera and the player";
    if (!fault.empty() && seen.wallFaults++ == 0)
      seen.wallFault = atFrame(game, fault + ", the eye at " + point(eye) + ", the player at " + point(at));
    const float roll = rollDegrees(*camera);
    if (roll > seen.mostRoll) seen.mostRoll = roll, seen.mostRollAt = atFrame(game, "the player at " + point(at));
  }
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
      ++seen.reachFrames;
      // Only a foe beyond the player, its centre within the player's breadth in the picture, can
      // be hidden by the player.
      const InPicture centre = inPicture(*camera, positionOf(foe));
      if (centre.w > inPicture(*camera, at).w && centre.x >= playerBox.x0 && centre.x <= playerBox.x1) {
        const Vector3 hands = pointOf(foe, {0, hxSampleFigureBounds().hands, 0});
        const float over = inPicture(*camera, hands).y - headTopInPicture(*camera, player);
        if (distance <= kPressed) {
          ++seen.pressedFrames;
          seen.pressedHandsOverHead = std::min(seen.pressedHandsOverHead, over);
        } else {
          seen.handsOverHead = std::min(seen.handsOverHead, over);
          if (!(over > 0) && seen.swingHidden++ == 0)
            seen.swingHiddenFault = atFrame(game, "the foe's arms and body are not above the player's head");
        }
      }
    }
    if (-hxDot(facingOf(foe), to) < kCos30) continue;
    ++seen.facingFrames;
    const InPicture head = inPicture(*camera, headOf(foe));
    std::string fault;
    if (!head.onScreen())
      fault = "the foe's head is not in the picture";
    else if (figureBoxOnSegment(player, camera->eye, headOf(foe)))
      fault = "the player's box covers the foe's head";
    if (!fault.empty() && seen.foeHidden++ == 0) seen.foeHiddenFault = atFrame(game, fault);
  }
  const hxGameEntity* companion = state.world->getDynamicEntity(hxCompanionEntityName);
  if (!companion) return;
  ++seen.companionFrames;
  const PictureBox box = figureBox(*camera, companion);
  const InPicture head = inPicture(*camera, headOf(player));
  if (box.nearest < head.w && box.covers(head) && seen.playerHidden++ == 0)
    seen.playerHiddenFault = atFrame(game, "the companion's box covers the player's head");
}

// Notes the boss fight's picture from a second after each wake (its bar shown) while the boss
// stands: the player and the boss both whole in it, neither covering the other's head, and how
// high the boss's centre stands over the top of the player's head.
inline void ChapterNotes::noteBossView(E2eGame& game, hxGameStateCombat& combat, hxGameEntity* boss) {
  const hxGfxCamera* camera = combat.frameCamera();
  const bool fighting = combat.hud.bossBar.alphaTarget > 0.0f && !combat.totals.bossDefeated;
  bossFightFrames_ = fighting ? bossFightFrames_ + 1 : 0;
  if (!camera || !combat.player || !boss || bossFightFrames_ <= 60 || !(scriptNumber(boss, "HP") > 0)) return;
  ++seen.bossFrames;
  const float over = inPicture(*camera, positionOf(boss)).y - headTopInPicture(*camera, combat.player);
  seen.bossCentreOverHead = std::min(seen.bossCentreOverHead, over);
  seen.bossCentreLow += !(over > 0);
  const std::string fault = bothInSight(*camera, combat.player, "the player", boss, "the boss");
  if (!fault.empty() && seen.bossOutOfSight++ == 0) seen.bossOutOfSightFault = atFrame(game, fault);
}

// Every frame of the boss fight, the room between the near plane and the level's solid boxes: a
// box nearer the eye than the near plane is cut open, and what stands behind it shows through.
inline void ChapterNotes::noteSolidsBeforeTheEye(E2eGame& game, hxGameStateCombat& combat, const hxSampleArea& area,
                                                 hxGameEntity* boss) {
  const hxGfxCamera* camera = combat.frameCamera();
  if (!camera || !boss || !(combat.hud.bossBar.alphaTarget > 0.0f) || !(scriptNumber(boss, "HP") > 0)) return;
  ++seen.bossFightFrames;
  for (const hxSampleSolidBox& box : hxSampleSolidBoxes(hxSampleAreaEntries(area))) {
    const float room = hxSampleSolidDistance(box, camera->eye) - camera->near;
    seen.solidRoom = std::min(seen.solidRoom, room);
    if (room > 0) continue;
    if (seen.solidCut++ == 0)
      seen.solidCutFault = atFrame(game, box.name + " lies within the near plane's distance of the eye at " +
                                             std::to_string(camera->eye.x) + ", " + std::to_string(camera->eye.y) +
                                             ", " + std::to_string(camera->eye.z));
    break;
  }
}

// The tutorial's first views, from its first frame the fade lets through (a frame the fade covers
// whole shows nothing) until the first lesson is answered: its opening, until the opening sweep's
// camera has come and gone, then the fight camera's.
inline void ChapterNotes::noteTutorialView(E2eGame& game) {
  auto* tutorial = top<hxGameStateCombatTutorial>(game);
  const hxGameCameraBlender* blender = tutorial && tutorial->world ? tutorial->world->cameraBlender : nullptr;
  if (tutorialAnswered || !blender || !tutorial->player || game.quadColor[3] >= 1.0f) return;
  if (blender->sources.size != 0)
    sweepSeen_ = true;
  else
    sweepGone_ = sweepGone_ || sweepSeen_;
  noteFirstView(game, *tutorial, tutorial->player, tutorial->world->getDynamicEntity("Dummy"),
                sweepGone_ ? &seen.tutorialView : &seen.tutorialOpening);
}

// What a fight step notes of its level every frame.
inline void ChapterNotes::noteFight(E2eGame& game, hxGameStateCombat& combat) {
  const int32_t level = game.context->levelIndex;
  if (level < 0 || level >= 16) return;
  seen.companion[level] = seen.companion[level] || combat.hud.chr02Present != 0;
  // The fill's last value may be set in the frame the bar is hidden.
  const hxHudBossBar& bar = combat.hud.bossBar;
  seen.bossBarShown = seen.bossBarShown || bar.alphaTarget > 0.0f;
  if (seen.bossBarShown && bar.hpBar) seen.bossBarLowest = std::min(seen.bossBarLowest, bar.hpBar->end);
  if (combat.playerDownFlag && !downBefore_) ++seen.downs[level];
  downBefore_ = combat.playerDownFlag != 0;
  if (combat.levelEnded) seen.deaths[level] = combat.totals.deaths;
  if (combat.levelEnded && level == 5) {
    seen.bossBarHidden = seen.bossBarShown && !(bar.alphaTarget > 0.0f);
    seen.bossDefeated = combat.totals.bossDefeated;
  }
  Seen::Dealt& dealt = seen.dealt[level];
  const auto add = [](float count, float* last, float* sum) {
    if (count < 0) return;  // no such figure
    *sum += count >= *last ? count - *last : count;
    *last = count;
  };
  add(scriptNumber(combat.player, "dealt"), &dealt.lastPlayer, &dealt.player);
  if (combat.world)
    add(scriptNumber(combat.world->getDynamicEntity(hxCompanionEntityName), "dealt"), &dealt.lastCompanion,
        &dealt.companion);
}

// The luminance of a linear colour.
inline float luminance(const float rgb[3]) { return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2]; }

// The light a hall gives a particle at p, averaged over the directions it may be seen from: the
// mean of the ambient the light manager samples there (its band-0 term) plus the main light's
// colour where p is not in its shadow, as luminance.
inline float hallLight(hxRenderScene* scene, const float p[3]) {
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
inline hxTexture* smokeTexture(E2eGame& game) { return game.gfxEngine.textureCache.find(hxSampleAmbientTexture); }

// Notes the colours the smoke's billboards get as the particle builders write them for the
// frame's camera now, between frames: the build goes into the dynamic vertex buffer past the
// frame's data, and the cursors and the (then empty) command list are put back after reading.
inline void ChapterNotes::noteSmoke(E2eGame& game, hxGameStateCombat& combat, Seen::Smoke* smoke) {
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

// Notes how near the frame camera's eye comes to the smoke in the level the top state plays (a
// cut-scene, the tutorial or an area's fight), from the live particles of every smoke emitter:
// each one's distance from the eye less its sprite's half diagonal at the size the builders give
// it for its age and speed (the sprite faces the eye, so no part of it comes nearer). The smoke's
// particles live in world space.
inline void ChapterNotes::noteSmokeReach(E2eGame& game) {
  hxGameStateAction* state = top<hxGameStateAction>(game);
  const std::string kind = stateName(state);
  hxGfxCamera* camera = state ? state->frameCamera() : nullptr;
  hxParticleSystem* system = state && state->world ? state->world->particleSystem : nullptr;
  // A state's frames count for the level it began in (a cut-scene moves the index on as it ends);
  // a new state may take the old one's place in memory, but every two levels' states have another
  // kind of state between them.
  if (kind != smokeStateKind_) smokeStateKind_ = kind, smokeLevel_ = game.context->levelIndex;
  const int32_t level = smokeLevel_;
  if ((kind != "cut-scene" && kind != "tutorial" && kind != "fight") || !camera || !system) return;
  Seen::SmokeReach& reach = seen.smokeReach[level];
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

}  // namespace e2e
