// The package's files: one row each, with what loads it, the writer that makes it and the rule
// for its content. A missing or extra file is a one-row change here.
#include <cstdint>
#include <vector>

#include "tools/sample/generator.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_boss.h"
#include "tools/sample/sample_camera.h"
#include "tools/sample/sample_character.h"
#include "tools/sample/sample_cutscenes.h"
#include "tools/sample/sample_level.h"
#include "tools/sample/sample_sounds.h"
#include "tools/sample/sample_shop.h"
#include "tools/sample/sample_tutorial.h"

namespace {

// Each tone's pitch and length match the rule text of its row in menuSoundRows (880 Hz for 0.12 s
// for the confirm sound, and so on), so changing a number here means changing that text too.
std::vector<uint8_t> uiConfirm() { return hxSampleSound(880, 0.12); }
std::vector<uint8_t> uiSelect() { return hxSampleSound(660, 0.06); }
std::vector<uint8_t> uiError() { return hxSampleSound(180, 0.2); }
std::vector<uint8_t> uiPause() { return hxSampleSound(440, 0.1); }
std::vector<uint8_t> uiGradeRow() { return hxSampleSound(587, 0.08); }
std::vector<uint8_t> uiGrade() { return hxSampleSound(784, 0.3); }

// The menu music's tone is hxSampleMenuMusicHz, 220 Hz, which the row's rule names and no other
// music of the sample uses.
std::vector<uint8_t> menuMusic() { return hxSampleMusic(hxSampleMenuMusicHz); }

// Each row gives only its path, loader, writer, rule, name rule and maker. Its content is
// therefore plain, and it holds, needs and refuses nothing.
std::vector<hxSampleRow> menuSoundRows() {
  return {
      {"action/audio/sfx/ui/ui_confirm/ui_confirm.ado", "main-menu screen", "AdoFile",
       "16-bit PCM mono 22050 Hz, 880 Hz tone, 0.12 s", hxSampleNameFree, uiConfirm},
      {"action/audio/sfx/ui/ui_select/ui_select.ado", "scroll list", "AdoFile",
       "16-bit PCM mono 22050 Hz, 660 Hz tone, 0.06 s", hxSampleNameFree, uiSelect},
      {"action/audio/sfx/ui/ui_error/ui_error.ado", "scroll list", "AdoFile",
       "16-bit PCM mono 22050 Hz, 180 Hz tone, 0.2 s", hxSampleNameFree, uiError},
      {"action/audio/sfx/ui/ui_pause/ui_pause.ado", "pause menu", "AdoFile",
       "16-bit PCM mono 22050 Hz, 440 Hz tone, 0.1 s", hxSampleNameFree, uiPause},
      {"action/audio/sfx/ui/ui_grade_1/ui_grade_1.ado", "area- and chapter-result panels (a row)", "AdoFile",
       "16-bit PCM mono 22050 Hz, 587 Hz tone, 0.08 s", hxSampleNameFree, uiGradeRow},
      {"action/audio/sfx/ui/ui_grade_2/ui_grade_2.ado", "area- and chapter-result panels (the grade)", "AdoFile",
       "16-bit PCM mono 22050 Hz, 784 Hz tone, 0.3 s", hxSampleNameFree, uiGrade},
      {"action/audio/bgm/Space_Atmosphere/Space_Atmosphere.bgm_win", "main-menu state (music)", "BgmFile",
       "MS-ADPCM mono 22050 Hz, 496-byte blocks, 4 s loop (90 whole blocks) of a 220 Hz tone with its fifth",
       hxSampleNameFree, menuMusic},
  };
}

}  // namespace

// Calls every block once, in the listed order, and moves its rows into one vector. The manifest's
// row order is the blocks' order, and each call builds every row anew.
std::vector<hxSampleRow> hxSampleManifestRows() {
  std::vector<hxSampleRow> rows;
  for (std::vector<hxSampleRow> (*block)() :
       {menuSoundRows, hxSampleTextureRows, hxSampleShaderRows, hxSampleLevelRows, hxSampleCombatRows, hxSampleCharacterRows,
        hxSampleCutSceneRows, hxSampleTutorialRows, hxSampleAiRows, hxSampleAreaRows, hxSampleBossRows,
        hxSampleSoundRows, hxSampleShopRows, hxSampleCameraRows})
    for (hxSampleRow& row : block()) rows.push_back(std::move(row));
  return rows;
}

const std::vector<hxSampleRow>& hxSampleManifest() {
  // Built on the first call only, by a function-local static that C++ initialises once even across
  // threads; every later call returns these same rows.
  static const std::vector<hxSampleRow> rows = hxSampleManifestRows();
  return rows;
}
