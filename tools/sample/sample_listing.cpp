/*
 * Builds the package's Markdown file listing from the manifest rows. After hxSampleCheckRows
 * accepts the rows, each row is placed under the longest kFolders path that prefixes it, and rows
 * sharing a loader, writer and rule become one bullet. The text starts with a count line, then
 * gives each non-empty folder a heading, its description and its bullets. Folders appear in
 * kFolders order, and bullets within a folder keep the manifest order of their first row.
 */
#include "tools/sample/sample_listing.h"

#include <cstring>
#include <iterator>

#include "tools/sample/sample_checks.h"

namespace {

// The wrap limit. A single word longer than this still gets a line of its own, so that line runs
// past the limit.
constexpr size_t kWidth = 100;

// A folder of the package and what its files are. A row belongs to the longest folder its path
// begins with; the listing shows the folders in this order.
struct Folder {
  const char* path;
  const char* what;
};
// Order sets the listing's folder order. Nested entries such as action/level/main and action/level
// both match a path like action/level/main/x, and folderOf picks the longer one.
constexpr Folder kFolders[] = {
    {"engine/shaders",
     "The engine's compiled programs the frame runs: the post-process chain and bloom, the 2D "
     "font, transparency, temporal anti-aliasing, the shadow filter and the particles; copied from "
     "the build, which compiles them from shaders/ with hxshaderc."},
    {"engine/shader",
     "The engine's compiled programs of the optional post-process passes: ambient occlusion, "
     "filmic tone mapping, depth down-scaling and SMAA."},
    {"engine/texture", "The engine's own textures: the font, the split-sum table, SMAA's tables and the engine menu's widgets."},
    {"action/shaders",
     "The compiled variants of the sample's shader sets (lit, lit textured, lit translucent): forward "
     "and depth, static and skinned, instanced, light-mapped and shadowed."},
    {"action/UI",
     "The game screens' atlases: captions, bars, icons, frames and pictures, drawn from the tables "
     "this README describes first; a family (`_en_`, `_ch_`, `_ca_`) once per language."},
    {"action/audio",
     "The sounds (16-bit PCM tones and noise bursts) and the musics (MS-ADPCM loops). The musics peak "
     "at about 0.15 of full scale; every set of sounds the chapter plays together (the boss's slam, "
     "a cry, two impacts and a swing at most) stays below full scale over any music at the game's "
     "default volumes, every sound at its full volume on one side and all started on one sample."},
    {"action/model", "The meshes: models, their renderables and LOD tables, their shader-set descriptions and textures."},
    {"action/anim", "The character's animation: clips, anim trees, states and layers."},
    {"action/character", "The characters' templates and physics: the player, the enemies, the companion and the boss."},
    {"action/ai", "The behaviour trees and their blackboard layouts."},
    {"action/effects", "The particle effects and their textures."},
    {"action/script", "The sample's Lua classes: players, enemies, tasks, levels, cut-scenes, drops and the shop's preview."},
    {"action/util", "The drops' templates, resident in every combat level."},
    {"action/level/main", "The main menu's level and its templates."},
    {"action/level/menu", "The upgrade shop's preview level and its templates."},
    {"action/level/cutscene", "The cut-scenes' and the combat tutorial's levels, sequences and templates."},
    {"action/level", "The combat areas' levels, light maps and templates, a folder per chapter and area."},
};

// The path must be strictly longer than the folder and have '/' right after the prefix. For
// example, "engine/shaders/a" is not within "engine/shader", because its 14th character is 's'.
bool within(const std::string& path, const char* folder) {
  const size_t n = std::strlen(folder);
  return path.size() > n && path.compare(0, n, folder) == 0 && path[n] == '/';
}

// The folder of kFolders a path belongs to, or -1.
int folderOf(const std::string& path) {
  // The comparison is strictly longer, so a later folder replaces the current best only when its
  // path is longer.
  int best = -1;
  for (size_t i = 0; i < std::size(kFolders); ++i)
    if (within(path, kFolders[i].path) && (best < 0 || std::strlen(kFolders[i].path) > std::strlen(kFolders[best].path)))
      best = int(i);
  return best;
}

// Words of text wrapped to kWidth: the first line after first, the others after rest.
std::string wrapped(const std::string& text, const std::string& first, const std::string& rest) {
  // `empty` means the line holds only its prefix, so a line's first word is always placed even
  // when too long. Splitting is on single spaces, so two spaces in a row yield an empty word.
  // Empty text returns `first` plus a newline.
  std::string out, line = first;
  bool empty = true;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // The 1 counts the space that would join the word. A word pushing the line past kWidth flushes
    // the line first.
    if (!empty && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = rest;
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  return out + line + "\n";
}

}  // namespace

bool hxSampleListing(const std::vector<hxSampleRow>& rows, std::string* listing, std::string* fault) {
  // Rows a write refuses are not listed: the README would describe a package never written (a
  // record no level plays would read "level index -1").
  if (!hxSampleCheckRows(rows, fault)) return false;
  // Per folder, the rows' lines in manifest order; rows sharing a loader, writer and rule join
  // the line of the first of them.
  struct Line {
    const hxSampleRow* first;
    std::vector<std::string> files;
  };
  // One list of lines per kFolders entry, indexed like kFolders.
  std::vector<std::vector<Line>> groups(std::size(kFolders));
  for (const hxSampleRow& row : rows) {
    const int folder = folderOf(row.path);
    if (folder < 0) {
      *fault = "hxsample: " + row.path + " lies in no folder the listing describes (tools/sample/sample_listing.cpp)\n";
      return false;
    }
    std::vector<Line>& lines = groups[folder];
    // The file's name relative to its folder, without the folder and its '/'.
    const std::string file = row.path.substr(std::strlen(kFolders[folder].path) + 1);
    Line* same = nullptr;
    // Strings are compared by content. A match always joins an existing line, so each folder holds
    // at most one line per loader, writer and rule.
    for (Line& line : lines)
      if (!std::strcmp(line.first->loader, row.loader) && !std::strcmp(line.first->writer, row.writer) &&
          !std::strcmp(line.first->rule, row.rule))
        same = &line;
    // `first` points into the caller's rows, which outlive this call.
    if (same)
      same->files.push_back(file);
    else
      lines.push_back({&row, {file}});
  }

  // The count adds one for the marker file, which is not a manifest row.
  std::string out = wrapped(std::to_string(rows.size() + 1) + " files: the generator's marker `" + hxSampleMarkerName +
                                "` at the root (it writes only into a folder holding it, and keeps a whole package "
                                "whose marker names the same generator) and " +
                                std::to_string(rows.size()) + " files of the manifest.",
                            "", "");
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    size_t count = 0;
    for (const Line& line : groups[g]) count += line.files.size();
    // The heading counts files rather than lines, using the singular for exactly one.
    out += "\n## " + std::string(kFolders[g].path) + "/ (" + std::to_string(count) + (count == 1 ? " file" : " files") +
           ")\n\n" + wrapped(kFolders[g].what, "", "") + "\n";
    for (const Line& line : groups[g]) {
      std::string text;
      for (size_t f = 0; f < line.files.size(); ++f)
        text += "`" + line.files[f] + "`" + (f + 1 < line.files.size() ? ", " : ": ");
      text += std::string(line.first->rule) + ". Read by: " + line.first->loader + ". Writer: `" + line.first->writer + "`.";
      // Bullets start with "- ", and wrapped continuation lines are indented two spaces under
      // them.
      out += wrapped(text, "- ", "  ");
    }
  }
  *listing = out;
  return true;
}
