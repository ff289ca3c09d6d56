// The sample package generator: writes a small package of the engine's own formats, made by the
// shared content writers and nothing copied from anywhere, so that the game starts on it. The
// package is built in a temporary sibling folder and renamed into place last, so a failed run
// leaves no half package; a folder that does not hold the generator's marker file is never
// written into (unless its caller says the folder is its own scratch, as the tests' copies are).
// The output is the same bytes on every run and machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"

// The marker file at the package's root and its first line, which names the marker's format. A
// whole package's marker goes on with the generator that made it ("generator <identity>", when
// known) and a line per file ("file <size> <digest> <path>", the digest as 16 hex digits).
constexpr const char* hxSampleMarkerName = ".generated-sample";
constexpr const char* hxSampleMarkerText = "hxsample 2\n";

// The digest of a file's bytes the marker lists: any change to one 8-byte word of the file changes
// it, other damage with the odds of a 64-bit hash. A guard against damage, not against a forger.
uint64_t hxSampleFileDigest(const uint8_t* bytes, size_t size);

// The musics' tones, each used by no other music of the sample: the main menu's, the chapter
// start's, the combat area's, the opening cut-scene's and the chapter-1 end's.
constexpr uint32_t hxSampleMenuMusicHz = 220;
constexpr uint32_t hxSampleChapterMusicHz = 165;
constexpr uint32_t hxSampleCombatMusicHz = 330;
constexpr uint32_t hxSampleOpeningMusicHz = 196;
constexpr uint32_t hxSampleChapterEndMusicHz = 262;

// The limit on a name a reader puts on the row's file (0: none beyond the file system's).
enum hxSampleNameRule : uint32_t {
  hxSampleNameFree,
  hxSampleNameShader,     // a compiled shader file: its logical name at most 250 characters
  hxSampleNameShaderSet,  // a shader-set variant file: the set's base name at most 202 characters
};

// The longest names the level and entity-template readers take: an entity name fills the
// 64-byte name block with its NUL, and every string of those files is at most 256 bytes with its
// NUL.
constexpr size_t hxSampleEntityNameMax = 63;
constexpr size_t hxSampleContentStringMax = 255;

// A name the row's file holds in a field of fixed size: what it is, the name and the field's
// limit in characters.
struct hxSampleFieldName {
  const char* field;
  std::string name;
  size_t limit;
};

// What the game needs a file to hold beyond its format, where the code that reads it has no
// handling of its own for the file without it.
enum hxSampleContentKind : uint32_t {
  hxSampleContentPlain,
  hxSampleContentCombatLevel,  // the entity "LevelStart", where the player starts
  hxSampleContentPlayer,       // the attributes 'cmRd' and 'cmHg' the combat camera reads
  hxSampleContentCompiledProgram,  // a program the build compiled: its file missing fails the generation
  hxSampleContentMeshParticleModel,  // a model mesh emitters draw: every node in the particle programs' layout
  hxSampleContentModel,  // a model: holds the vertex attributes of its meshes ("HX_UV0", "HX_UV1")
  hxSampleContentClip,   // a clip: holds the path of the model row whose skeleton its tracks drive
  // The tutorial's level: a combat level whose sequences hold "start" (auto-play, its end shows
  // the HUD) and "end" (not auto-play, its end leaves for the first area).
  hxSampleContentTutorialLevel,
  // The tutorial's player template: as the player's, with the player's script and camera
  // attributes (one script serves both).
  hxSampleContentTutorialPlayer,
  // A behaviour tree: every node a built-in type or a script node whose script is a row, every
  // key it reads in the blackboard layout its holds name first.
  hxSampleContentBehaviorTree,
  // A blackboard layout: its key names are its holds.
  hxSampleContentBlackboardLayout,
};

// A vertex attribute a row's file makes the programs read from a model of the package: a
// textured set reads HX_UV0, a light map HX_UV1. A program's input layout skips the draw of a
// model without it, so the generator refuses such content instead of shipping it.
struct hxSampleModelNeed {
  std::string model;      // the model's row path
  const char* attribute;  // as the model row holds it
  const char* why;        // what the row does with the model, for the refusal
};

// What the scene checks of hxSampleCheckRows read of a row, made from the same description as its
// file: a level's entities and sequences, a template's components, a sequence's channels and
// events, the sentences a script adds.
struct hxSampleComponentFact {
  uint32_t tag, type;
  std::vector<std::string> states;  // an AnimLayers component's states (its layers' states file)
};
struct hxSampleEventFact {
  uint32_t kind;  // hxSequenceEventKind
  std::string entity;
  uint32_t tag = 0;        // the component an event acts on
  uint32_t stateHash = 0;  // an anim-state event's state
};
struct hxSampleNodeFact {
  std::string type;
  std::string script;             // the script a script node names, empty for a built-in type
  std::vector<std::string> keys;  // the blackboard keys it reads
};
// A level's entity: its name, its template's path and the matrix the level places it at.
struct hxSampleEntityFact {
  std::string name, templatePath;
  Matrix4x4 matrix = hxMatrix4x4Identity();
};
// The top face of a combat level's floor: its reach on the ground and its height.
struct hxSampleFloorFact {
  float minX, maxX, minZ, maxZ, top;
};
struct hxSampleSentenceFact {
  uint32_t image;  // the dialog atlas's sentence image number
  double uMin, vMin, uMax, vMax;
};
struct hxSampleFacts {
  std::vector<hxSampleEntityFact> entities;                    // a level's
  std::vector<std::pair<std::string, std::string>> sequences;  // a level's: file path, name
  std::vector<hxSampleComponentFact> components;               // a template's
  uint32_t sequenceFlags = 0;                                  // a sequence's hxSequenceFlag
  std::vector<std::string> channels;                           // a sequence's channels' entity names
  std::vector<hxSampleEventFact> events;                       // a sequence's events
  std::vector<hxSampleSentenceFact> sentences;                 // a script's
  std::vector<hxSampleNodeFact> nodes;                         // a behaviour tree's, in file order
  std::vector<std::string> enemies;     // an area level's: the enemies its level script waits for
  std::vector<std::string> checkpoints;  // an area level's: the entities its level script passes
  std::vector<std::string> atlases;      // an area level's: the atlas rows its chapter start reads
  std::vector<std::string> attributes;  // a template's attribute tags
  std::vector<hxSampleFloorFact> floors;  // a combat level's: the floors the figures stand on
  Vector3 box = {0, 0, 0};  // a box's LOD description: the size of the box it draws about its origin
};

// One file of the package: where it goes, what loads it, the writer that makes it, and the rule
// for its content.
struct hxSampleRow {
  std::string path;  // under the package folder, '/' separated
  const char* loader;
  const char* writer;
  const char* rule;
  hxSampleNameRule nameRule;
  std::function<std::vector<uint8_t>()> make;  // a row derived from a record holds what it needs of it
  std::vector<hxSampleFieldName> fixedNames = {};  // names the file holds in fixed-size fields
  hxSampleContentKind content = hxSampleContentPlain;
  std::vector<std::string> holds = {};  // a combat level's entity names, a player's attribute tags
  std::vector<hxSampleModelNeed> needs = {};  // attributes the file needs of models of the package
  std::string (*fault)() = nullptr;  // why the row's content is refused, empty when it is not
  std::function<hxSampleFacts()> facts = nullptr;  // what the scene checks read of it
};

// Every file the package holds.
const std::vector<hxSampleRow>& hxSampleManifest();
// The same rows made anew, from the area records in use (see hxSampleAreasInUse).
std::vector<hxSampleRow> hxSampleManifestRows();
// The manifest's blocks: the textures, the compiled shaders, and the combat area (level,
// templates, scripts, models, physics, effects and sounds).
std::vector<hxSampleRow> hxSampleTextureRows();
std::vector<hxSampleRow> hxSampleShaderRows();
std::vector<hxSampleRow> hxSampleCombatRows();
// A music loop of whole periods at hz with its fifth, as the sample's musics are made.
std::vector<uint8_t> hxSampleMusic(uint32_t hz);
// A short 16-bit PCM mono tone of hz for seconds, as the sample's sounds are made.
std::vector<uint8_t> hxSampleSound(double hz, double seconds);

enum hxSampleExit : int {
  hxSampleExitOk = 0,
  hxSampleExitFailed = 1,   // a refused manifest, a failed write, flush, close, rename or removal, or
                            // content not the generator's where no package can be started on (a
                            // file at the package's place, a temporary sibling neither empty nor
                            // holding the marker)
  hxSampleExitRefused = 2,  // the folder exists, holds something and not the marker: a user's package
};

// What a folder holding something but not the marker, found where a package goes (the folder
// itself or one of its temporary siblings), is taken for. An empty folder holds nothing to keep.
enum hxSampleUnmarked : uint32_t {
  hxSampleUnmarkedRefused,   // a user's: left as it is (hxSampleExitRefused)
  hxSampleUnmarkedReplaced,  // the caller's own scratch folder (the tests'): replaced, said in one line
};

// Writes a package's files, all but the marker, into folder (a new folder holding the marker
// already); false with the reason in *message.
using hxSampleFill = std::function<bool(const std::string& folder, std::string* message)>;

// Puts a whole package at folder: fill writes it into a temporary sibling, which is renamed into
// place once whole; the folder that was there is renamed aside first and removed last. A run
// killed at any point leaves at folder the old package, the new one or nothing, never a part of
// one; a sibling such a run left is removed by the next, which says so in one line, naming what in
// it the generator did not make (by the sibling's marker). A folder, at the
// package's place or a sibling, is the generator's own when it holds the marker or is empty (a run
// stopped before writing the marker, or after removing it): a removal takes the marker last.
// Messages (each naming its path) go to *message.
int hxSamplePlace(const char* folder, const hxSampleFill& fill, hxSampleUnmarked unmarked, std::string* message);

// Writes the package of rows into folder through hxSamplePlace, every file taken to the disk
// before the rename; its marker names generator (see hxSampleGeneratorIdentity) when given.
int hxSampleGenerate(const char* folder, const std::vector<hxSampleRow>& rows, std::string* message,
                     hxSampleUnmarked unmarked = hxSampleUnmarkedRefused, const std::string& generator = "");

// Which generator writes the package of rows: the program file's size and digest, those of the
// rows' compiled programs, which the build changes without changing the program, and the physics
// library's version, whose own image of the trees the package holds. Empty when the program file
// cannot be read.
std::string hxSampleGeneratorIdentity(const std::string& program, const std::vector<hxSampleRow>& rows);

// What `hxsample <folder>` does: keeps the generator's own package at folder when its marker
// names generator (not empty) and the package is whole (every file the marker lists there with
// its listed size and digest, nothing else), and writes it with hxSampleGenerate otherwise (an
// empty folder there included). Says in one line which it did and why a package was written; a
// rewrite, whatever made it due, also names each file or folder there that the generator did not
// make (neither listed by the marker nor a row's), which the rewrite removes: the first five by
// name, the rest by their number. A folder of a user's or a file there is refused as
// hxSampleGenerate refuses it. A kept package's line also names each temporary sibling: the
// generator's own removed, anyone else's left as it is (the run still succeeds; a write refuses
// it).
int hxSampleRefresh(const char* folder, const std::vector<hxSampleRow>& rows, const std::string& generator,
                    std::string* message);
