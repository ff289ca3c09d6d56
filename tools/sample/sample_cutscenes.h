// The cut-scenes of the sample package: the opening (level 0), which a new game plays first, and
// the chapter-1 end (level 6), each the hall of area 1-1 with the hero, the witch, a camera moved
// by the level's one sequence and a director whose script shows the subtitles. The names and
// values are here so that the tests read the files back against them.
#pragma once
#include <string>
#include <vector>

#include "tools/sample/generator.h"

constexpr const char* hxSampleOpeningLevel = "action/level/cutscene/opening/level/level.lvl";
constexpr const char* hxSampleOpeningSequence = "action/level/cutscene/opening/level/opening.seq";
constexpr const char* hxSampleChapterEndLevel = "action/level/cutscene/ch1_end/level/level.lvl";
constexpr const char* hxSampleChapterEndSequence = "action/level/cutscene/ch1_end/level/ch1_end.seq";
constexpr const char* hxSampleCutSceneScript = "action/script/sample/SampleCutScene.lua";
// Each scene's music as its script loads it (on disk with "_win"): every scene plays one.
constexpr const char* hxSampleOpeningMusic = "action/audio/bgm/Opening/Opening.bgm";
constexpr const char* hxSampleChapterEndMusic = "action/audio/bgm/Chapter_End/Chapter_End.bgm";

// The scenes' lengths and the times of their director's events, in seconds.
constexpr float hxSampleOpeningSeconds = 12.0f;
constexpr float hxSampleChapterEndSeconds = 8.0f;
constexpr float hxSampleOpeningLines[3] = {1.0f, 5.5f, 8.5f};
constexpr float hxSampleOpeningClose = 11.0f;
constexpr float hxSampleChapterEndLines[2] = {0.5f, 3.5f};
constexpr float hxSampleChapterEndClose = 7.5f;
// The opening's camera narrows from the wide shot's field of view to the two-shot's.
constexpr float hxSampleOpeningFovWide = 1.05f;
constexpr float hxSampleOpeningFovNarrow = 0.75f;

// The cut-scenes' rows: the two levels and sequences, the templates of the hero, the witch, the
// directors and the scenes' ambient effect, the director's script and the scenes' musics.
std::vector<hxSampleRow> hxSampleCutSceneRows();
// The director script's scene table, as Lua: per sentence image number, its sentences and music.
std::string hxSampleCutSceneScenes();
