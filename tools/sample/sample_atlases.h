// The game screens' atlases as tables: one table per atlas (or per language family), one row per
// rectangle the screens cut from it, written as the screens write it in the atlas's units (an
// atlas is as large as that unit, so every edge falls on a texel). A row names what it serves and
// what it shows, and the drawing follows the kind: a caption is white segment glyphs with a dark
// outline on clear texels (so it reads as text on whatever the screen draws under it), a strip is
// one colour (the fill columns, opaque, and sample texels), an icon a drawn mark on an opaque face,
// a frame piece a bar or a panel corner, a picture an opaque drawing. Every texel no row covers is
// the dark background. The generator refuses a table whose rows would not read as what they
// stand for: see hxSampleDrawAtlas.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/content/image.h"

enum hxSampleShows : uint32_t {
  hxSampleShowsCaption,  // text: the row's words
  hxSampleShowsStrip,    // an opaque colour; "band": a vertical band, bright in the middle
  hxSampleShowsIcon,     // the mark named by the row's text (see hxSampleMarkNames) on an opaque face
  hxSampleShowsFrame,    // "corner": a rounded panel corner; "window": a track clear inside; else a framed bar
  hxSampleShowsPicture,  // an opaque drawing, with the row's words as its caption when it has any
};

struct hxSampleAtlasRow;
// Draws a picture into the row's rectangle for the language; false when a caption it holds would
// be less than five texels tall.
using hxSamplePainter = bool (*)(Image* image, const hxSampleAtlasRow& row, int language);

struct hxSampleAtlasRow {
  double x0, y0, x1, y1;  // as the screens write it; y0 > y1 is a sprite stored upside down
  std::string serves;     // the screens and items that cut it
  hxSampleShows shows;
  std::string text;
  // A turned caption: the screen shows the rectangle's bottom-left texel at its top-left, so the
  // text runs up the atlas and its lines to the right.
  bool turned = false;
  Rgba colour = {0, 0, 0, 0};  // a strip's, an icon's face or a picture's ground; alpha 0: the atlas's own walk
  hxSamplePainter paint = nullptr;  // a picture drawn by its own routine
  double unit = 0;  // the unit the rectangle is written in when not the atlas's side
  double inset = 0;  // a caption's words kept this many texels from its left and right edges
  // A caption's words kept to this width from its left edge, in the rectangle's units (0: the
  // whole width): a label whose screen sets something beside its words.
  double room = 0;
  bool narrow = false;  // a caption in narrow glyphs: long words in a short row
  // A family's row that the screens stand this many of its units further right in the other
  // languages: their words keep to the part that stays where the English row stands.
  double shift = 0;
  // The area slot the row stands for (see hxSampleAreaSlot), -1 none: a caption's words are the
  // area's name, a picture's painter draws the area.
  int area = -1;
  // Captions of one atlas with the same size group (0: none) are set in one letter size, the
  // largest at which each of them fits, in each language: a dialog family's sentences, which one
  // box shows in turn, or the descriptions one page of a menu shows in one place.
  int sizeGroup = 0;
};

// The row with its caption in narrow glyphs.
inline hxSampleAtlasRow hxSampleNarrow(hxSampleAtlasRow row) {
  row.narrow = true;
  return row;
}

struct hxSampleAtlas {
  const char* path;  // with "%s" for the language code in a family
  uint32_t side;
  std::function<std::vector<hxSampleAtlasRow>()> rows;  // an area's atlases hold what they need of its record
};

constexpr Rgba hxSampleAtlasBackground = {24, 24, 32, 255};
constexpr Rgba hxSampleCaptionColour = {255, 255, 255, 255};
// The framed panels' fill and the icon atlas's last texel, which the panels' centre and the
// screens' veils (black, tinted by the veil's alpha) stretch over the screen: three quarters
// opaque, so a veil dims the scene under it and a panel lets it show through, one fill throughout.
constexpr Rgba hxSamplePanelFill = {38, 44, 62, 191};
constexpr const char* hxSampleLanguageCodes[3] = {"en", "ch", "ca"};

// The areas page's slots, (chapter - 1) * 4 + area - 1. Every atlas row that names an area takes
// its words from hxSampleAreaName (the area records), so the areas page and the chapter starts
// agree in every language.
constexpr int hxSampleAreaSlots = 10;
// A row naming the area of the slot: a caption of its name in the rectangle.
hxSampleAtlasRow hxSampleAreaNameRow(double x0, double y0, double x1, double y1, const std::string& serves, int slot);

// Every atlas the screens cut from (the chapter starts' follow the area records in use).
const std::vector<hxSampleAtlas>& hxSampleAtlases();
// The atlas's path in the language (the family's code in place of each "%s").
std::string hxSampleAtlasPath(const hxSampleAtlas& atlas, int language);

// Draws the rows over the background into *image (side x side) in the language (a family's
// non-English captions add their code, so the bound language can be told apart; the captions
// of one size group share one glyph height) and returns
// empty, or refuses the table and returns why, naming the atlas and the row: two rows with
// different contents overlapping beyond their border bands (one texel and a twenty-fifth of the
// smaller side, where no caption's glyphs reach), a caption whose words in the language touch
// its rectangle's edge (cut) or reach past the part its room and shift leave (off the screen, or
// under what stands beside it), a caption that is a placeholder word (ICON n, ITEM n, FRAME,
// CONTROL n, LOCKED, PICTURE, KEYBOARD, GAMEPAD, RULE), a caption whose glyphs would be less
// than five texels tall, an icon whose mark is unknown.
std::string hxSampleDrawAtlas(const char* path, uint32_t side, const std::vector<hxSampleAtlasRow>& rows, int language,
                              Image* image);

// Why the atlases disagree on an area's name, naming both atlases and the two names: every caption
// that names an area slot must carry that slot's one name; empty when they agree.
std::string hxSampleAreaNameFault(const std::vector<hxSampleAtlas>& atlases);

// The marks an icon row may name.
std::vector<std::string> hxSampleMarkNames();

// Pieces pictures are painted from: an icon's face and mark in the box (false for an unknown
// mark), and a key cap (a raised face and its label in white; false when the label would be
// less than five texels tall).
bool hxSampleDrawIcon(Image* image, double x0, double y0, double x1, double y1, const std::string& mark, Rgba face);
bool hxSampleDrawKeyCap(Image* image, double x0, double y0, double x1, double y1, const std::string& label);
// A picture's painter that draws the row as a key cap labelled with its text.
bool hxSamplePaintKeyCap(Image* image, const hxSampleAtlasRow& row, int language);
