// The atlas tables, one function per atlas (or language family), listed by hxSampleAtlases.
#pragma once
#include <vector>

#include "tools/sample/sample_atlases.h"

std::vector<hxSampleAtlasRow> hxSampleHudIconRows();
std::vector<hxSampleAtlasRow> hxSampleHudIcon2Rows();
std::vector<hxSampleAtlasRow> hxSampleHudTextRows();
std::vector<hxSampleAtlasRow> hxSampleHudItemsRows();
std::vector<hxSampleAtlasRow> hxSampleChr01Rows();
std::vector<hxSampleAtlasRow> hxSampleChr02Rows();
std::vector<hxSampleAtlasRow> hxSamplePadRows();
std::vector<hxSampleAtlasRow> hxSampleKeyboardRows();
std::vector<hxSampleAtlasRow> hxSampleLogoRows();
std::vector<hxSampleAtlasRow> hxSampleMainMenu1Rows();
std::vector<hxSampleAtlasRow> hxSampleMainMenu2Rows();
std::vector<hxSampleAtlasRow> hxSampleMainMenu3Rows();
std::vector<hxSampleAtlasRow> hxSampleMainMenuTextRows();
std::vector<hxSampleAtlasRow> hxSampleQuitRows();
std::vector<hxSampleAtlasRow> hxSampleUpgradeRows();
std::vector<hxSampleAtlasRow> hxSampleUpgradeText1Rows();
std::vector<hxSampleAtlasRow> hxSampleUpgradeText2Rows();
std::vector<hxSampleAtlasRow> hxSampleUpgradeText3Rows();
std::vector<hxSampleAtlasRow> hxSampleChapterStartStripRows();
std::vector<hxSampleAtlasRow> hxSampleChapterStartCommonRows();
std::vector<hxSampleAtlasRow> hxSampleCutscenePauseRows();
std::vector<hxSampleAtlasRow> hxSampleUnlockTextRows();
// The chapter starts' atlases, each area's picture and caption family derived from its record
// (sample_atlas_screens.cpp), appended to the list.
void hxSampleAddChapterStartAtlases(std::vector<hxSampleAtlas>* atlases);
// The dialog families' atlases (sample_atlas_dialog.cpp), appended to the list.
void hxSampleAddDialogAtlases(std::vector<hxSampleAtlas>* atlases);
