// The generator's content checks: what every row must hold beyond its format before any file
// of the package is written, so that content the game would read wrongly never ships. Each
// refusal names the row's path and what is wrong with it.
#include "tools/sample/sample_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

#include "action/data/entity_names.h"
#include "action/data/level_table.h"
#include "engine/anim/anim_clip.h"
#include "engine/anim/components/sequence.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/core/heap.h"
#include "engine/framework/component.h"
#include "engine/framework/entity_template.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/rigid_body_component.h"
#include "engine/render/gfx_device.h"
#include "engine/render/model.h"
#include "engine/render/vertex_format.h"
#include "tools/content/shader_files.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_areas.h"
#include "tools/sample/sample_atlas_dialog.h"
#include "tools/sample/sample_atlases.h"
#include "tools/sample/sample_character.h"

namespace {

size_t nameLimit(hxSampleNameRule rule) {
  switch (rule) {
    case hxSampleNameShader: return 250;
    case hxSampleNameShaderSet: return 202;
    default: return 0;
  }
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The name a reader limits: a compiled shader's whole logical name (the path without the
// "_hlsl" the cache appends), or the shader-set base name of a variant file (that name without
// its variant suffix). False when the path is not of the rule's form.
bool limitedName(const std::string& path, hxSampleNameRule rule, std::string* name) {
  static const std::string kPlatform = "_hlsl";
  if (!endsWith(path, kPlatform)) return false;
  *name = path.substr(0, path.size() - kPlatform.size());
  if (rule == hxSampleNameShader) return true;
  std::vector<const char*> suffixes(std::begin(hxShaderSetVertexSuffixes), std::end(hxShaderSetVertexSuffixes));
  for (const hxShaderSetPixelVariant& pixel : hxShaderSetPixelVariants) suffixes.push_back(pixel.suffix);
  for (const char* suffix : suffixes) {
    if (!endsWith(*name, suffix)) continue;
    name->resize(name->size() - std::strlen(suffix));
    return true;
  }
  return false;
}

// The element a mesh-particle program reads from slot 0 and its offset there.
struct FixedElement {
  uint32_t attribute, offset;
};
constexpr FixedElement kRigidElements[] = {{hxVertexAttributePosition, 0},
                                           {hxVertexAttributeNormal, 12},
                                           {hxVertexAttributeBinormal, 24},
                                           {hxVertexAttributeUv, 40}};
constexpr FixedElement kSkinnedElements[] = {{hxVertexAttributeColor, 48},
                                             {hxVertexAttributeJointIdx, 60},
                                             {hxVertexAttributeJointWeight, 64}};
constexpr uint32_t kRigidStride = 48, kSkinnedStride = 80;

// Whether the node's format holds exactly the elements (at semantic index 0, per vertex, in
// slot 0) at their offsets, as the engine's input layouts walk it.
bool fixedLayout(const hxVertexFormat& format, bool skinned) {
  hxGpuInputElementDesc elements[hxGpuInputElementLimit];
  const uint32_t count = format.buildInputElements(elements);
  const size_t expected = std::size(kRigidElements) + (skinned ? std::size(kSkinnedElements) : 0);
  if (count != expected) return false;
  for (uint32_t i = 0; i < 4; ++i)
    if (format.instanceMask[i] || (i && format.attributeMask[i])) return false;
  std::vector<FixedElement> wanted(std::begin(kRigidElements), std::end(kRigidElements));
  if (skinned) wanted.insert(wanted.end(), std::begin(kSkinnedElements), std::end(kSkinnedElements));
  for (const FixedElement& e : wanted) {
    uint32_t slot = 0, offset = 0;
    if (!format.findElement(e.attribute, &slot, &offset) || slot != 0 || offset != e.offset) return false;
  }
  return true;
}

// The engine's own readers as the checks use them: a heap for the records they build (past its
// small region it continues in system memory) and a software device for the model reader's
// buffers and input layouts. Made once per check run and gone with it, so that no device object
// outlives the run.
struct EngineReaders {
  alignas(64) uint8_t region[4096];
  hxHeap heap;
  hxGfxDevice* device = nullptr;  // null when the device could not be made: every model is refused
  hxModelCache models;

  EngineReaders() {
    hxHeap::create(&heap, region, sizeof(region));
    hxGpuDevice* gpu = nullptr;
    if (hxGpuSucceeded(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &gpu, nullptr, nullptr)) &&
        gpu) {
      device = hxGfxDevice::create(&heap, gpu);
      if (!device) gpu->release();
    }
    models.init(nullptr, &heap, device);
  }
  ~EngineReaders() {
    if (device) hxGfxDevice::destroy(device);
    hxHeap::destroy(&heap);
  }
  EngineReaders(const EngineReaders&) = delete;
  EngineReaders& operator=(const EngineReaders&) = delete;
};

// Hands the model of a row's file, as the engine's model reader builds it, to use, which returns
// a fault or empty. A file the reader refuses (its log line names the field at fault) or a model
// without a node is a fault of its own.
template <typename Use>
std::string withModel(EngineReaders& readers, const hxSampleRow& row, Use use) {
  if (!readers.device) return "the engine's model reader has no device to read it with";
  const std::vector<uint8_t> bytes = row.make();
  hxModel* model = hxReadModelFile(&readers.models, bytes.data(), bytes.size(), row.path.c_str());
  if (!model) return "the engine's model reader refuses it";
  const std::string fault = model->meshCount ? use(*model) : "it has no node";
  readers.models.freeModel(model);
  return fault;
}

// The joint names of a model's skeleton 0 (none without a skeleton).
std::vector<std::string> jointNames(const hxModel& model) {
  std::vector<std::string> names;
  for (uint32_t j = 0; model.skeletonCount && j < model.skeletons[0].jointCount; ++j)
    names.push_back(model.skeletons[0].jointNames[j] ? model.skeletons[0].jointNames[j] : "");
  return names;
}

// Why a model is not one the mesh-particle programs can draw, or empty when it is: every node
// one vertex stream whose elements are exactly HX_POSITION0 @0, HX_NORMAL0 @12, HX_BINORMAL0 @24
// and HX_UV0 @40 with stride 48, or, skinned, those and HX_COLOR0 @48, HX_JOINT_IDX0 @60 and
// HX_JOINT_WEIGHT0 @64 with stride 80.
std::string meshParticleLayoutFault(const hxModel& model) {
  for (uint32_t m = 0; m < model.meshCount; ++m) {
    const hxMesh& mesh = *model.meshes[m];
    const std::string node = "node " + std::to_string(m);
    if (mesh.streamCount != 1) return node + " has " + std::to_string(mesh.streamCount) + " vertex streams, not one";
    const bool skinned = (mesh.flags & hxMeshSkinned) != 0;
    if (!fixedLayout(mesh.inputLayout->format, skinned))
      return node + "'s elements are not exactly P0 @0, N0 @12, B0 @24, U0 @40" +
             (skinned ? ", C0 @48, J0 @60, W0 @64" : "");
    if (mesh.strides[0] != (skinned ? kSkinnedStride : kRigidStride))
      return node + "'s stride is " + std::to_string(mesh.strides[0]) + ", not " +
             std::to_string(skinned ? kSkinnedStride : kRigidStride);
  }
  return {};
}

// Why a model's skinned nodes would be drawn wrongly, or empty: a vertex weighting a joint index
// at or past skeleton 0's joint count, or weights not summing to 1 (within 1e-4).
std::string skinFault(const hxModel& model) {
  const uint64_t joints = model.skeletonCount ? model.skeletons[0].jointCount : 0;
  for (uint32_t m = 0; m < model.meshCount; ++m) {
    const hxMesh& mesh = *model.meshes[m];
    if (!(mesh.flags & hxMeshSkinned)) continue;
    const std::string node = "node " + std::to_string(m);
    uint32_t idxSlot = 0, idxAt = 0, weightSlot = 0, weightAt = 0;
    const hxVertexFormat& format = mesh.inputLayout->format;
    if (!format.findElement(hxVertexAttributeJointIdx, &idxSlot, &idxAt) ||
        !format.findElement(hxVertexAttributeJointWeight, &weightSlot, &weightAt) || idxSlot || weightSlot)
      return node + " is skinned without joint indices and weights in its first stream";
    const uint32_t stride = mesh.strides[0];
    if (stride < idxAt + 4 || stride < weightAt + 16) return node + " has a stride shorter than its elements";
    for (uint64_t v = 0; v < mesh.streamBytes[0] / stride; ++v) {
      const uint8_t* vertex = mesh.streamData[0] + v * stride;
      float weights[4];
      std::memcpy(weights, vertex + weightAt, sizeof(weights));
      float sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum += weights[k];
        if (weights[k] != 0 && vertex[idxAt + k] >= joints)
          return node + ", vertex " + std::to_string(v) + ": joint index " + std::to_string(vertex[idxAt + k]) +
                 " reaches the skeleton's " + std::to_string(joints) + " joints";
      }
      if (std::fabs(sum - 1.0f) > 1e-4f)
        return node + ", vertex " + std::to_string(v) + ": its weights sum to " + std::to_string(sum) + ", not 1";
    }
  }
  return {};
}

// The track names of a row's clip as the engine's clip reader reads them; false when it refuses
// the file (its log line names the field at fault).
bool clipTrackNames(EngineReaders& readers, const hxSampleRow& row, std::vector<std::string>* names) {
  const std::vector<uint8_t> bytes = row.make();
  hxAnimClip* clip = hxAnimClip::parse(&readers.heap, bytes.data(), bytes.size(), row.path.c_str());
  if (!clip) return false;
  for (uint32_t t = 0; t < clip->trackCount; ++t) names->push_back(clip->trackNames[t]);
  hxAnimClip::destroy(clip);
  return true;
}

// The levels a new game's flow reaches from the opening: the tutorial, its successor area 1-1, and
// the chapter-1 end.
constexpr int32_t kFlowLevels[] = {1, 2, 6};

std::string tagText(uint32_t tag) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += char((tag >> (8 * i)) & 0xFF);
  return s;
}

// Why the rows' scenes would not play as the game plays them, or empty.
std::string sceneFault(const std::vector<hxSampleRow>& rows) {
  std::map<std::string, const hxSampleRow*> byPath;
  std::map<std::string, hxSampleFacts> facts;
  for (const hxSampleRow& row : rows) {
    byPath[row.path] = &row;
    if (row.facts) facts[row.path] = row.facts();
  }
  const auto factsOf = [&](const std::string& path) -> const hxSampleFacts* {
    const auto found = facts.find(path);
    return found == facts.end() ? nullptr : &found->second;
  };

  if (byPath.count(hxGetLevelRow(0)->path)) {
    for (int32_t index : kFlowLevels)
      if (!byPath.count(hxGetLevelRow(index)->path))
        return "the package starts new games at " + std::string(hxGetLevelRow(0)->path) + " but lacks level " +
               std::to_string(index) + ", " + hxGetLevelRow(index)->path + ", which its flow reaches";
  }

  for (int32_t index = 0; index < hxLevelCount; ++index) {
    const hxLevelRow* level = hxGetLevelRow(index);
    if (level->kind != hxGameStateKind::CutScene || !byPath.count(level->path)) continue;
    const hxSampleFacts* scene = factsOf(level->path);
    uint32_t ending = 0;
    for (size_t i = 0; scene && i < scene->sequences.size(); ++i) {
      const hxSampleFacts* sequence = factsOf(scene->sequences[i].first);
      if (!sequence)
        return "the cut-scene level " + std::string(level->path) + " lists the sequence " +
               scene->sequences[i].first + ", which is no sequence row";
      ending += (sequence->sequenceFlags & SequenceFlagLoop) ? 0 : 1;
    }
    if (ending != 1)
      return "the cut-scene level " + std::string(level->path) + " (level " + std::to_string(index) + ") holds " +
             std::to_string(ending) +
             " sequences that end, not one: the scene ends on the first that finishes, and never without one";
  }

  // The tutorial's level: "start" must play by itself when the level is added (its end shows the
  // HUD), "end" must wait for the script (played by itself it would end the tutorial at once).
  for (const hxSampleRow& row : rows) {
    if (row.content != hxSampleContentTutorialLevel) continue;
    const hxSampleFacts* level = factsOf(row.path);
    const std::string where = "the tutorial's level " + row.path;
    for (const auto& [name, autoPlay] : {std::pair<const char*, bool>{"start", true}, {"end", false}}) {
      const std::pair<std::string, std::string>* named = nullptr;
      for (size_t i = 0; level && i < level->sequences.size(); ++i)
        if (level->sequences[i].second == name) named = &level->sequences[i];
      if (!named) return where + " has no sequence named \"" + name + "\"";
      const hxSampleFacts* sequence = factsOf(named->first);
      if (!sequence)
        return where + " names the sequence \"" + name + "\" in " + named->first + ", which is no sequence row";
      if (((sequence->sequenceFlags & SequenceFlagAutoPlay) != 0) != autoPlay)
        return where + " has the sequence \"" + name + "\" " +
               (autoPlay ? "not auto-play: the HUD would never show" : "auto-play: it would end the tutorial at once");
    }
  }

  for (const auto& entry : facts) {
    // Named, not a structured binding: the lambdas below capture it.
    const std::string& path = entry.first;
    const hxSampleFacts& level = entry.second;
    const auto entity = [&](const std::string& name) -> const hxSampleFacts* {
      for (const hxSampleEntityFact& e : level.entities)
        if (e.name == name) return factsOf(e.templatePath);
      return nullptr;
    };
    const auto hasEntity = [&](const std::string& name) {
      for (const hxSampleEntityFact& e : level.entities)
        if (e.name == name) return true;
      return false;
    };
    for (const auto& listed : level.sequences) {
      const hxSampleFacts* sequence = factsOf(listed.first);
      if (!sequence) continue;
      const std::string where = "the sequence " + listed.first + " of " + path;
      for (const std::string& name : sequence->channels)
        if (!hasEntity(name)) return where + " drives the entity " + name + ", which the level does not hold";
      for (const hxSampleEventFact& event : sequence->events) {
        if (event.entity.empty()) continue;
        if (!hasEntity(event.entity))
          return where + " has an event for the entity " + event.entity + ", which the level does not hold";
        const hxSampleFacts* body = entity(event.entity);
        const auto component = [&](uint32_t type) -> const hxSampleComponentFact* {
          for (size_t c = 0; body && c < body->components.size(); ++c)
            if (body->components[c].tag == event.tag && body->components[c].type == type) return &body->components[c];
          return nullptr;
        };
        if (event.kind == SequenceEventSetCamera && !component(TypeCamera))
          return where + " sets the camera of " + event.entity + "'s component '" + tagText(event.tag) +
                 "', which is not a Camera";
        if (event.kind == SequenceEventAnimState) {
          const hxSampleComponentFact* layers = component(TypeAnimLayers);
          bool known = false;
          for (size_t k = 0; layers && k < layers->states.size(); ++k)
            known = known || hxHashFnv1a(layers->states[k].c_str()) == event.stateHash;
          if (!known)
            return where + " changes " + event.entity + "'s figure to a state (hash " + std::to_string(event.stateHash) +
                   ") its states file does not hold";
        }
      }
    }
  }

  for (const auto& [path, script] : facts) {
    for (const hxSampleSentenceFact& sentence : script.sentences) {
      const std::string atlasPath = hxSampleDialogAtlasPath(sentence.image);
      const hxSampleAtlas* atlas = nullptr;
      for (const hxSampleAtlas& a : hxSampleAtlases())
        if (atlasPath == a.path) atlas = &a;
      bool found = false;
      const std::vector<hxSampleAtlasRow> atlasRows = atlas ? atlas->rows() : std::vector<hxSampleAtlasRow>{};
      for (const hxSampleAtlasRow& row : atlasRows) {
        const double k = row.unit > 0 ? row.unit : atlas->side;
        const auto same = [](double a, double b) { return a - b < 1e-6 && b - a < 1e-6; };
        found = found || (same(row.x0 / k, sentence.uMin) && same(row.y0 / k, sentence.vMin) &&
                          same(row.x1 / k, sentence.uMax) && same(row.y1 / k, sentence.vMax));
      }
      if (!found) {
        char rect[160];
        std::snprintf(rect, sizeof(rect), "(%g, %g)-(%g, %g)", sentence.uMin, sentence.vMin, sentence.uMax,
                      sentence.vMax);
        return "the script " + path + " adds the sentence " + rect + " of image " + std::to_string(sentence.image) +
               ", which is no row of " + atlasPath;
      }
    }
  }
  return {};
}

// What a template holds that two templates must share (its attribute blocks by tag and the
// script each Script or BehaviorTree component runs) and its dynamic flag, as the engine's template
// reader reads them.
struct TemplateShares {
  uint32_t dynamic = 0;
  std::vector<uint32_t> components;  // their types, in order
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;
  std::vector<std::string> scripts;
  std::vector<std::string> meshes;  // the LOD description each Mesh component names first
};

// The property of a component type that names the script it runs: a Script component's first, a
// BehaviorTree component's third (after its tree and its blackboard layout); -1 for other types.
int scriptProperty(uint32_t type) {
  if (type == TypeScript) return 0;
  if (type == TypeBehaviorTree) return 2;
  return -1;
}

// False when the engine's template reader refuses the row's file (its log line names the field at
// fault).
bool readTemplate(EngineReaders& readers, const hxSampleRow& row, TemplateShares* out) {
  const std::vector<uint8_t> bytes = row.make();
  hxEntityTemplate* read = hxReadEntityTemplate(&readers.heap, bytes.data(), bytes.size(), row.path.c_str());
  if (!read) return false;
  out->dynamic = read->dynamic;
  for (uint32_t b = 0; b < read->blockCount; ++b)
    out->blocks.push_back({read->blockTags[b], std::vector<uint8_t>(read->blockData[b], read->blockData[b] + 64)});
  uint32_t property = 0;
  for (uint32_t c = 0; c < read->componentCount; ++c) {
    out->components.push_back(read->componentTypes[c]);
    for (uint32_t k = 0; k < read->propertyCounts[c]; ++k, ++property) {
      if (read->propertyKinds[property] != PropertyString) continue;
      const char* text = reinterpret_cast<const char*>(uintptr_t(read->propertyValues[property]));
      if (int(k) == scriptProperty(read->componentTypes[c])) out->scripts.push_back(text);
      if (k == 0 && read->componentTypes[c] == TypeMesh) out->meshes.push_back(text);
    }
  }
  hxFreeEntityTemplate(read);
  return true;
}

// Why the tutorial's player template differs from the player's where the two must agree, or
// empty.
std::string tutorialPlayerFault(EngineReaders& readers, const hxSampleRow& tutorial,
                                const std::vector<hxSampleRow>& rows) {
  const auto player =
      std::find_if(rows.begin(), rows.end(), [](const hxSampleRow& r) { return r.content == hxSampleContentPlayer; });
  if (player == rows.end()) return "there is no player template to match";
  TemplateShares mine, theirs;
  if (!readTemplate(readers, tutorial, &mine)) return "the engine's template reader refuses it";
  if (!readTemplate(readers, *player, &theirs)) return "the engine's template reader refuses " + player->path;
  if (mine.scripts != theirs.scripts) return "its script is not the one of " + player->path;
  for (const char* code : {"cmRd", "cmHg"}) {
    const auto find = [&](const TemplateShares& t) {
      for (const auto& b : t.blocks)
        if (b.first == hxFourCC(code)) return b.second;
      return std::vector<uint8_t>();
    };
    if (find(mine) != find(theirs)) return std::string("its camera attribute '") + code + "' is not that of " + player->path;
  }
  return {};
}

// Whether a script's source defines the method on a class: a line that begins (after its indent)
// "function <Class>:<method>(".
bool definesMethod(const std::string& source, const std::string& method) {
  const std::string opening = "function ", tail = ":" + method + "(";
  for (size_t line = 0; line < source.size();) {
    size_t end = source.find('\n', line);
    if (end == std::string::npos) end = source.size();
    const size_t at = source.find_first_not_of(" \t", line);
    if (at < end && source.compare(at, opening.size(), opening) == 0) {
      size_t name = at + opening.size();
      while (name < end && (std::isalnum(static_cast<unsigned char>(source[name])) || source[name] == '_' ||
                            source[name] == '.'))
        ++name;
      if (name > at + opening.size() && source.compare(name, tail.size(), tail) == 0) return true;
    }
    line = end + 1;
  }
  return false;
}

// The methods a foe's script answers its level script with: held asleep until its area begins,
// let go as it begins. A foe without them would fight from the level's first frame, its area not
// begun.
constexpr const char* kFoeHoldMethods[] = {"hold", "areaBegins"};

// Why a foe of an area level (the entity its level script waits for) could not be held until its
// area begins ("whose script ... has no method ..."), or empty: a script its template runs lacks
// a hold method. A template or script that is no row is left to the checks of those rows and to
// the level script, which names a foe without a script when the area starts. rowAt gives the row
// of a path, or null.
template <typename RowAt>
std::string foeHoldFault(EngineReaders& readers, const RowAt& rowAt, const std::string& templatePath) {
  const hxSampleRow* body = rowAt(templatePath);
  TemplateShares shares;
  if (!body || !body->make || !readTemplate(readers, *body, &shares)) return {};
  for (const std::string& script : shares.scripts) {
    const hxSampleRow* code = rowAt(script);
    if (!code || !code->make) continue;
    const std::vector<uint8_t> bytes = code->make();
    const std::string source(bytes.begin(), bytes.end());
    std::string missing;
    for (const char* method : kFoeHoldMethods)
      if (!definesMethod(source, method)) missing += std::string(missing.empty() ? "" : " and ") + method;
    if (!missing.empty())
      return "whose script " + script + " has no method " + missing +
             ": its level cannot hold it until its area begins, so it would fight from the level's first frame";
  }
  return {};
}

// An area level's faults: an enemy its level script waits for that the level does not hold (the
// segment would never end), a checkpoint it passes that is no dynamic entity of the level (the
// restore finds the checkpoint among the world's dynamic entities only and would start the level
// over), a chapter-start atlas of the area that is no row (the screen before the area would show
// nothing), a companion "chr02" whose template lacks the attribute 'H','P',0,0 or the Script
// component the game reads her health from, and a foe whose script cannot be held (foeHoldFault).
std::string areaFault(EngineReaders& readers, const std::vector<hxSampleRow>& rows) {
  const auto rowAt = [&](const std::string& path) -> const hxSampleRow* {
    for (const hxSampleRow& r : rows)
      if (r.path == path) return &r;
    return nullptr;
  };
  std::map<std::string, hxSampleFacts> facts;
  for (const hxSampleRow& row : rows)
    if (row.facts) facts[row.path] = row.facts();
  for (const hxSampleRow& row : rows) {
    const auto found = facts.find(row.path);
    if (found == facts.end() || found->second.entities.empty()) continue;
    const hxSampleFacts& level = found->second;
    for (const std::string& enemy : level.enemies) {
      const auto entity = std::find_if(level.entities.begin(), level.entities.end(),
                                       [&](const hxSampleEntityFact& e) { return e.name == enemy; });
      if (entity == level.entities.end())
        return "the area level " + row.path + " has a level script waiting for the enemy " + enemy +
               ", which the level does not hold";
      const std::string hold = foeHoldFault(readers, rowAt, entity->templatePath);
      if (!hold.empty())
        return "the area level " + row.path + " holds the foe " + enemy + " (template " + entity->templatePath +
               "), " + hold;
    }
    for (const std::string& checkpoint : level.checkpoints) {
      const auto entity = std::find_if(level.entities.begin(), level.entities.end(),
                                       [&](const hxSampleEntityFact& e) { return e.name == checkpoint; });
      const hxSampleRow* body = entity == level.entities.end() ? nullptr : rowAt(entity->templatePath);
      TemplateShares shares;
      if (!body || !body->make || !readTemplate(readers, *body, &shares) || !shares.dynamic)
        return "the area level " + row.path + " has a level script passing the checkpoint " + checkpoint +
               ", which is no dynamic entity of the level";
    }
    for (const std::string& atlas : level.atlases) {
      if (!rowAt(atlas))
        return "the area level " + row.path + " has no chapter-start atlas " + atlas + " for the screen before it";
    }
    for (const hxSampleEntityFact& entity : level.entities) {
      if (entity.name != hxCompanionEntityName) continue;
      const auto body = facts.find(entity.templatePath);
      const hxSampleFacts* companion = body == facts.end() ? nullptr : &body->second;
      const bool hp = companion && std::find(companion->attributes.begin(), companion->attributes.end(), "HP") !=
                                       companion->attributes.end();
      const bool script = companion && std::any_of(companion->components.begin(), companion->components.end(),
                                                   [](const hxSampleComponentFact& c) { return c.type == TypeScript; });
      if (!hp || !script)
        return "the companion chr02 of " + row.path + " (template " + entity.templatePath + ") has no " +
               (hp ? "Script component" : "attribute 'H','P',0,0") + " the game reads her health from";
    }
  }
  return {};
}

// A combat level's faults of what stands in it: a floor prop without a body (an entity drawn by
// a Mesh, with no rigid body or character, whose origin stands over a floor less than a figure's
// height above it), which the figures would walk into and the boss camera's rays pass through;
// and an entity whose PhysicsRigidBody the level scales, which the library's body takes without
// the scale (the body is not the box drawn, and a scaled place breaks its contacts: figures stick
// in such a wall), where PhysicsRigidBodyScalable sizes its body by the scale.
std::string propFault(EngineReaders& readers, const std::vector<hxSampleRow>& rows) {
  const float figureHeight = 2 * hxSampleCharacterCentre;
  for (const hxSampleRow& row : rows) {
    if (!row.facts || (row.content != hxSampleContentCombatLevel && row.content != hxSampleContentTutorialLevel))
      continue;
    const hxSampleFacts level = row.facts();
    for (const hxSampleEntityFact& e : level.entities) {
      const auto body =
          std::find_if(rows.begin(), rows.end(), [&](const hxSampleRow& r) { return r.path == e.templatePath; });
      TemplateShares shares;
      if (body == rows.end() || !body->make || !readTemplate(readers, *body, &shares)) continue;
      const auto holds = [&](uint32_t type) {
        return std::find(shares.components.begin(), shares.components.end(), type) != shares.components.end();
      };
      const std::string named = e.name + " (template " + e.templatePath + ")";
      if (holds(TypePhysicsRigidBody) && hxHasScale(e.matrix))
        return "the combat level " + row.path + " scales the entity " + named +
               ", whose PhysicsRigidBody takes no scale: its body would not be the box drawn, and figures stick in "
               "it (a scaled body is PhysicsRigidBodyScalable)";
      if (!holds(TypeMesh) || holds(TypePhysicsRigidBody) || holds(TypePhysicsRigidBodyScalable) ||
          holds(TypePhysicsCharacter))
        continue;
      const float x = e.matrix.m[12], y = e.matrix.m[13], z = e.matrix.m[14];
      for (const hxSampleFloorFact& f : level.floors) {
        if (x < f.minX || x > f.maxX || z < f.minZ || z > f.maxZ || y < f.top || y >= f.top + figureHeight) continue;
        return "the combat level " + row.path + " holds the floor prop " + named +
               " without a body: figures would walk into it and the boss camera's rays pass through it";
      }
    }
  }
  return {};
}

// A face of a drawn box: its centre, its outward unit normal and its two half edges, in metres.
struct BoxFace {
  double centre[3], normal[3], edges[2][3];
};

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The six faces of the box of the size about the origin, placed by the matrix (which may turn and
// scale it along its rows).
std::vector<BoxFace> boxFaces(const Matrix4x4& matrix, const Vector3& size) {
  const float* m = matrix.m;
  const double half[3] = {size.x / 2.0, size.y / 2.0, size.z / 2.0};
  double axes[3][3];  // each row times the half extent along it
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 3; ++k) axes[a][k] = double(m[4 * a + k]) * half[a];
  std::vector<BoxFace> faces;
  for (int a = 0; a < 3; ++a)
    for (const double side : {-1.0, 1.0}) {
      BoxFace f{};
      const double length = std::sqrt(dot3(axes[a], axes[a]));
      for (int k = 0; k < 3; ++k) {
        f.centre[k] = m[12 + k] + side * axes[a][k];
        f.normal[k] = length > 0 ? side * axes[a][k] / length : 0;
        f.edges[0][k] = axes[(a + 1) % 3][k];
        f.edges[1][k] = axes[(a + 2) % 3][k];
      }
      faces.push_back(f);
    }
  return faces;
}

// The area two faces share when they face the same way and lie in one plane (within 1 mm), in
// square metres; 0 otherwise. The second face's outline is cut by the first's four edge lines,
// in the first face's own coordinates (its edges, which stand square to each other).
double sharedFaceArea(const BoxFace& a, const BoxFace& b) {
  constexpr double kSameWay = 1 - 1e-6, kOnePlane = 1e-3;
  if (dot3(a.normal, b.normal) < kSameWay) return 0;
  double apart[3];
  for (int k = 0; k < 3; ++k) apart[k] = b.centre[k] - a.centre[k];
  if (std::fabs(dot3(apart, a.normal)) > kOnePlane) return 0;
  double reach[2], unit[2][3];
  for (int e = 0; e < 2; ++e) {
    reach[e] = std::sqrt(dot3(a.edges[e], a.edges[e]));
    if (!(reach[e] > 0)) return 0;
    for (int k = 0; k < 3; ++k) unit[e][k] = a.edges[e][k] / reach[e];
  }
  std::vector<std::array<double, 2>> outline;
  for (const double s0 : {-1.0, 1.0})
    for (const double s1 : {-1.0, 1.0}) {
      double corner[3];
      // Round the outline: - - , - +, + +, + -.
      const double t1 = s0 < 0 ? s1 : -s1;
      for (int k = 0; k < 3; ++k) corner[k] = apart[k] + s0 * b.edges[0][k] + t1 * b.edges[1][k];
      outline.push_back({dot3(corner, unit[0]), dot3(corner, unit[1])});
    }
  for (int e = 0; e < 2; ++e)
    for (const double side : {-1.0, 1.0}) {
      // Keeps what lies on the face's side of the line where its coordinate e is side * reach.
      const auto inside = [&](const std::array<double, 2>& p) { return side * p[e] <= reach[e]; };
      std::vector<std::array<double, 2>> kept;
      for (size_t i = 0; i < outline.size(); ++i) {
        const std::array<double, 2>& p = outline[i];
        const std::array<double, 2>& q = outline[(i + 1) % outline.size()];
        if (inside(p)) kept.push_back(p);
        if (inside(p) != inside(q)) {
          const double t = (side * reach[e] - p[e]) / (q[e] - p[e]);
          kept.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
        }
      }
      outline.swap(kept);
    }
  double twice = 0;
  for (size_t i = 0; i < outline.size(); ++i) {
    const std::array<double, 2>& p = outline[i];
    const std::array<double, 2>& q = outline[(i + 1) % outline.size()];
    twice += p[0] * q[1] - q[0] * p[1];
  }
  return std::fabs(twice) / 2;
}

// A level's fault of the boxes it draws (each entity whose template's Mesh names a box's LOD
// description): two boxes with faces that face the same way, lie in one plane (within 1 mm) and
// share an area, where the two draw over each other in stripes as the view moves. Names the level
// and both boxes.
std::string boxFaceFault(EngineReaders& readers, const std::vector<hxSampleRow>& rows) {
  constexpr double kLeastArea = 1e-6;  // square metres: faces that only touch along an edge share none
  std::map<std::string, const hxSampleRow*> byPath;
  for (const hxSampleRow& row : rows) byPath[row.path] = &row;
  std::map<std::string, Vector3> boxOf;  // by template path; zero: draws no box
  const auto boxOfTemplate = [&](const std::string& path) {
    const auto known = boxOf.find(path);
    if (known != boxOf.end()) return known->second;
    Vector3 size = {0, 0, 0};
    const auto row = byPath.find(path);
    TemplateShares shares;
    if (row != byPath.end() && row->second->make && readTemplate(readers, *row->second, &shares))
      for (const std::string& lods : shares.meshes) {
        const auto box = byPath.find(lods);
        if (box != byPath.end() && box->second->facts) size = box->second->facts().box;
      }
    return boxOf[path] = size;
  };
  for (const hxSampleRow& row : rows) {
    if (!row.facts) continue;
    const hxSampleFacts level = row.facts();
    struct Drawn {
      const hxSampleEntityFact* entity;
      std::vector<BoxFace> faces;
    };
    std::vector<Drawn> drawn;
    for (const hxSampleEntityFact& e : level.entities) {
      const Vector3 size = boxOfTemplate(e.templatePath);
      if (size.x > 0 && size.y > 0 && size.z > 0) drawn.push_back({&e, boxFaces(e.matrix, size)});
    }
    for (size_t i = 0; i < drawn.size(); ++i)
      for (size_t j = i + 1; j < drawn.size(); ++j)
        for (const BoxFace& a : drawn[i].faces)
          for (const BoxFace& b : drawn[j].faces) {
            const double area = sharedFaceArea(a, b);
            if (area <= kLeastArea) continue;
            // Adding 0 writes a negative zero as 0.
            char where[160];
            if (std::fabs(a.normal[1]) > 0.5)
              std::snprintf(where, sizeof(where), "their %s in one plane (y %.3f)", a.normal[1] > 0 ? "tops" : "bottoms",
                            a.centre[1] + 0.0);
            else
              std::snprintf(where, sizeof(where), "sides facing (%.3g, %.3g, %.3g) in one plane through (%.3f, %.3f, %.3f)",
                            a.normal[0] + 0.0, a.normal[1] + 0.0, a.normal[2] + 0.0, a.centre[0] + 0.0,
                            a.centre[1] + 0.0, a.centre[2] + 0.0);
            char shared[48];
            std::snprintf(shared, sizeof(shared), "%.3g", area);
            return "the level " + row.path + " draws the boxes " + drawn[i].entity->name + " (template " +
                   drawn[i].entity->templatePath + ") and " + drawn[j].entity->name + " (template " +
                   drawn[j].entity->templatePath + ") with " + where + " sharing " + shared +
                   " square metres: the two are drawn over each other there in stripes";
          }
  }
  return {};
}

// A behaviour tree's faults: a node type the engine neither builds in nor runs as a script node,
// a script node whose script is no row, and a key its layout (the row its holds name first) lacks.
std::string treeFault(const hxSampleRow& tree, const std::vector<hxSampleRow>& rows) {
  const auto rowAt = [&](const std::string& path) -> const hxSampleRow* {
    for (const hxSampleRow& r : rows)
      if (r.path == path) return &r;
    return nullptr;
  };
  const hxSampleRow* layout = tree.holds.empty() ? nullptr : rowAt(tree.holds[0]);
  if (!layout || layout->content != hxSampleContentBlackboardLayout)
    return "names no blackboard-layout row for its keys";
  const std::vector<std::string>& builtin = hxSampleBuiltinNodeTypes();
  const hxSampleFacts facts = tree.facts ? tree.facts() : hxSampleFacts{};
  for (size_t i = 0; i < facts.nodes.size(); ++i) {
    const hxSampleNodeFact& node = facts.nodes[i];
    const std::string where = "node " + std::to_string(i) + " (" + node.type + ")";
    const bool script = node.type == "TaskScript" || node.type == "DecoratorScript";
    if (!script && std::find(builtin.begin(), builtin.end(), node.type) == builtin.end())
      return where + " is of a type the engine does not build in";
    if (script && !rowAt(node.script)) return where + " names the script " + node.script + ", which is no row";
    for (const std::string& key : node.keys)
      if (std::find(layout->holds.begin(), layout->holds.end(), key) == layout->holds.end())
        return where + " reads the key '" + key + "', which the layout " + layout->path + " does not hold";
  }
  return {};
}

}  // namespace

bool hxSampleCheckRows(const std::vector<hxSampleRow>& rows, std::string* error) {
  // A faulty area record makes faulty rows: it is named first.
  const std::string record = hxSampleAreaRecordFault();
  if (!record.empty()) {
    *error = "hxsample: " + record + "\n";
    return false;
  }
  EngineReaders readers;
  std::set<std::string> seen;
  for (const hxSampleRow& row : rows) {
    const std::string& p = row.path;
    if (p.empty() || p.front() == '/' || p.back() == '/' || p.find("//") != std::string::npos ||
        p.find("..") != std::string::npos || p.find('\\') != std::string::npos || p == hxSampleMarkerName) {
      *error = "hxsample: the manifest path \"" + p + "\" is not a relative file path\n";
      return false;
    }
    if (!seen.insert(p).second) {
      *error = "hxsample: the manifest names " + p + " twice\n";
      return false;
    }
    const size_t limit = nameLimit(row.nameRule);
    std::string name;
    if (limit && !limitedName(p, row.nameRule, &name)) {
      *error = "hxsample: " + p + " is not named as its reader expects (" +
               (row.nameRule == hxSampleNameShader ? "a shader name and \"_hlsl\"" : "a shader-set variant and \"_hlsl\"") +
               ")\n";
      return false;
    }
    if (limit && name.size() > limit) {
      *error = "hxsample: the name of " + p + " is longer than its reader allows (" + std::to_string(limit) +
               " characters)\n";
      return false;
    }
    for (const hxSampleFieldName& field : row.fixedNames) {
      if (field.name.size() > field.limit) {
        *error = "hxsample: " + p + " would hold the " + field.field + " \"" + field.name +
                 "\", longer than its reader allows (" + std::to_string(field.limit) + " characters)\n";
        return false;
      }
    }
    const auto holds = [&](const char* what) {
      return std::find(row.holds.begin(), row.holds.end(), what) != row.holds.end();
    };
    const bool combatLevel = row.content == hxSampleContentCombatLevel || row.content == hxSampleContentTutorialLevel;
    if (combatLevel && !holds("LevelStart")) {
      *error = "hxsample: the combat level " + p + " has no entity \"LevelStart\" to start the player at\n";
      return false;
    }
    for (const char* attribute : {"cmRd", "cmHg"}) {
      if ((row.content == hxSampleContentPlayer || row.content == hxSampleContentTutorialPlayer) && !holds(attribute)) {
        *error = "hxsample: the player template " + p + " has no attribute '" + attribute +
                 "' for the combat camera\n";
        return false;
      }
    }
    if (!row.make) {
      *error = "hxsample: the manifest row " + p + " has no writer\n";
      return false;
    }
    if (row.fault) {
      const std::string fault = row.fault();
      if (!fault.empty()) {
        *error = "hxsample: " + p + " refused: " + fault + "\n";
        return false;
      }
    }
    if (row.content == hxSampleContentMeshParticleModel) {
      const std::string fault = withModel(readers, row, meshParticleLayoutFault);
      if (!fault.empty()) {
        *error = "hxsample: the mesh-emitter model " + p + " is not in the particle programs' layout: " + fault + "\n";
        return false;
      }
    }
  }
  for (const hxSampleRow& row : rows) {
    if (row.content != hxSampleContentModel && row.content != hxSampleContentClip) continue;
    std::vector<std::string> joints;
    if (row.content == hxSampleContentModel) {
      const std::string fault = withModel(readers, row, skinFault);
      if (!fault.empty()) {
        *error = "hxsample: the model " + row.path + " would be drawn wrongly: " + fault + "\n";
        return false;
      }
      continue;
    }
    // A clip's holds name the model whose skeleton it drives.
    const auto model = std::find_if(rows.begin(), rows.end(), [&](const hxSampleRow& r) {
      return !row.holds.empty() && r.path == row.holds[0] && r.content == hxSampleContentModel;
    });
    if (model == rows.end()) {
      *error = "hxsample: the clip " + row.path + " names no model row for its skeleton\n";
      return false;
    }
    withModel(readers, *model, [&](const hxModel& m) {
      joints = jointNames(m);
      return std::string();
    });
    std::vector<std::string> tracks;
    if (!clipTrackNames(readers, row, &tracks)) {
      *error = "hxsample: the clip " + row.path + " is refused by the engine's clip reader\n";
      return false;
    }
    for (const std::string& track : tracks) {
      if (std::find(joints.begin(), joints.end(), track) != joints.end()) continue;
      *error = "hxsample: the clip " + row.path + " drives the joint " + track + ", which the skeleton of " +
               model->path + " does not have\n";
      return false;
    }
  }
  for (const hxSampleRow& row : rows) {
    if (row.content != hxSampleContentTutorialPlayer) continue;
    const std::string fault = tutorialPlayerFault(readers, row, rows);
    if (!fault.empty()) {
      *error = "hxsample: the tutorial's player template " + row.path + " is refused: " + fault + "\n";
      return false;
    }
  }
  for (const hxSampleRow& row : rows) {
    for (const hxSampleModelNeed& need : row.needs) {
      const auto model = std::find_if(rows.begin(), rows.end(), [&](const hxSampleRow& r) {
        return r.path == need.model && r.content == hxSampleContentModel;
      });
      if (model == rows.end() ||
          std::find(model->holds.begin(), model->holds.end(), need.attribute) == model->holds.end()) {
        *error = "hxsample: " + row.path + " " + need.why + ", but the model " + need.model + " has no " +
                 need.attribute + ": the programs would skip its draws\n";
        return false;
      }
    }
  }
  const std::string scene = sceneFault(rows);
  if (!scene.empty()) {
    *error = "hxsample: " + scene + "\n";
    return false;
  }
  for (const hxSampleRow& row : rows) {
    if (row.content != hxSampleContentBehaviorTree) continue;
    const std::string fault = treeFault(row, rows);
    if (!fault.empty()) {
      *error = "hxsample: the behaviour tree " + row.path + " is refused: " + fault + "\n";
      return false;
    }
  }
  const std::string prop = propFault(readers, rows);
  if (!prop.empty()) {
    *error = "hxsample: " + prop + "\n";
    return false;
  }
  const std::string faces = boxFaceFault(readers, rows);
  if (!faces.empty()) {
    *error = "hxsample: " + faces + "\n";
    return false;
  }
  const std::string area = areaFault(readers, rows);
  if (!area.empty()) {
    *error = "hxsample: " + area + "\n";
    return false;
  }
  const std::string names = hxSampleAreaNameFault(hxSampleAtlases());
  if (!names.empty()) {
    *error = "hxsample: " + names + "\n";
    return false;
  }
  return true;
}
