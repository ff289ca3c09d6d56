#include "tools/sample/generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "action/data/entity_names.h"
#include "action/data/level_table.h"
#include "engine/anim/components/sequence.h"
#include "engine/core/byte_reader.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/framework/component.h"
#include "engine/framework/world_systems.h"
#include "engine/render/vertex_format.h"
#include "platform/os/file.h"
#include "tools/content/shader_files.h"
#include "tools/sample/sample_ai.h"
#include "tools/sample/sample_atlas_dialog.h"
#include "tools/sample/sample_atlases.h"

namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) { return hxOsGetFileAttributes(path.c_str()) != hxOsInvalidAttributes; }

bool holdsMarker(const std::string& folder) {
  const uint32_t attributes = hxOsGetFileAttributes((folder + "/" + hxSampleMarkerName).c_str());
  return attributes != hxOsInvalidAttributes && !(attributes & hxOsAttributeDirectory);
}

void removeTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

std::string osError(const std::string& what, const std::string& path) {
  return "hxsample: " + what + " " + path + " failed (error " + std::to_string(hxOsGetLastError()) + ")\n";
}

// Makes every folder of path below root that does not exist yet.
bool makeFolders(const std::string& root, const std::string& relative, std::string* message) {
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    const std::string folder = root + "/" + relative.substr(0, slash);
    if (exists(folder)) continue;
    if (!hxOsCreateDirectory(folder.c_str())) {
      *message += osError("creating the folder", folder);
      return false;
    }
  }
  return true;
}

// Writes bytes into a new file at path; flushFile takes it to the disk afterwards.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* message) {
  const hxOsFile file = hxOsOpenFile(path.c_str(), hxOsAccessWrite, hxOsCreateAlways);
  if (file == hxOsInvalidFile) {
    *message += osError("creating", path);
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const uint32_t chunk = uint32_t(std::min<size_t>(bytes.size() - done, 1u << 30));
    uint32_t written = 0;
    ok = hxOsWriteFile(file, bytes.data() + done, chunk, &written) && written == chunk;
    if (!ok) *message += osError("writing", path);
    done += chunk;
  }
  if (!hxOsCloseFile(file) && ok) {
    *message += osError("closing", path);
    ok = false;
  }
  return ok;
}

// Takes a written file to the disk. The generator flushes its files after writing them all: a
// flush right after each write made the file system commit its journal once per file, hundreds of
// times a package (seconds of waiting per generation); after the writes the first flush takes
// nearly everything out at once and the others find little left to do.
bool flushFile(const std::string& path, std::string* message) {
  const hxOsFile file = hxOsOpenFile(path.c_str(), hxOsAccessWrite, hxOsOpenExisting);
  if (file == hxOsInvalidFile) {
    *message += osError("opening", path);
    return false;
  }
  bool ok = hxOsFlushFile(file);
  if (!ok) *message += osError("flushing", path);
  if (!hxOsCloseFile(file) && ok) {
    *message += osError("closing", path);
    ok = false;
  }
  return ok;
}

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
constexpr uint32_t kSkinnedNode = 0x10;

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

}  // namespace

namespace {

// One node of a model as the walk finds it: its flags, format, stream count, first stream's
// stride and vertex bytes.
struct ModelNode {
  uint32_t index, flags, streams, stride;
  hxVertexFormat format;
  const uint8_t* vertices;
  uint64_t vertexBytes;
};

// Walks a model file: the joint names of skeleton 0 to *joints, then each node to visit (which
// returns a fault to stop on, or empty). The first fault, or why the file ends early; empty when
// the walk reaches the end.
template <typename Visit>
std::string walkModel(const std::vector<uint8_t>& model, std::vector<std::string>* joints, Visit visit) {
  hxByteReader r(model.data(), model.size());
  r.u32("magic");
  r.u32("version");
  const uint32_t skeletons = r.u32("skeleton count");
  for (uint32_t s = 0; s < skeletons && r.ok(); ++s) {
    const uint32_t count = r.u32("joint count");
    r.take(count, 32 + 32 + 16 + 1, "joints");
    for (uint32_t j = 0; j < count && r.ok(); ++j) {
      const uint32_t length = r.u32("joint name");
      const char* name = reinterpret_cast<const char*>(r.take(length, 1, "joint name"));
      if (s == 0 && name && length) joints->push_back(std::string(name, length - 1));
    }
  }
  const uint32_t meshes = r.u32("node count");
  if (r.ok() && meshes == 0) return "it has no node";
  for (uint32_t m = 0; m < meshes && r.ok(); ++m) {
    ModelNode node = {m, 0, 0, 0, {}, nullptr, 0};
    r.u32("node header");
    node.flags = r.u32("node header");
    const uint32_t parts = r.u32("node header");
    node.streams = r.u32("node header");
    r.take(1, 4 + 16, "node header");  // topology, sphere
    r.copy(&node.format, sizeof(node.format), "node header");
    r.take(1, 12, "node header");  // skin skeleton, the attachment's two words
    r.take(parts, 4 * (uint64_t(node.streams) + 2), "parts");
    for (uint32_t stream = 0; stream < node.streams && r.ok(); ++stream) {
      const uint32_t stride = r.u32("vertex stream");
      r.u32("vertex stream");
      const uint32_t bytes = r.u32("vertex stream");
      const uint8_t* data = r.take(bytes, 1, "vertex stream");
      if (stream == 0) node.stride = stride, node.vertices = data, node.vertexBytes = bytes;
    }
    if (!r.ok()) break;
    const std::string fault = visit(node);
    if (!fault.empty()) return "node " + std::to_string(m) + fault;
    r.take(1, 8, "index buffer");
    r.take(r.u32("index buffer"), 1, "index buffer");
  }
  if (!r.ok()) return std::string("it ends inside its ") + r.error;
  return {};
}

}  // namespace

std::string hxSampleMeshParticleLayoutFault(const std::vector<uint8_t>& model) {
  std::vector<std::string> joints;
  return walkModel(model, &joints, [](const ModelNode& node) -> std::string {
    if (node.streams != 1) return " has " + std::to_string(node.streams) + " vertex streams, not one";
    const bool skinned = (node.flags & kSkinnedNode) != 0;
    if (!fixedLayout(node.format, skinned))
      return std::string("'s elements are not exactly P0 @0, N0 @12, B0 @24, U0 @40") +
             (skinned ? ", C0 @48, J0 @60, W0 @64" : "");
    if (node.stride != (skinned ? kSkinnedStride : kRigidStride))
      return "'s stride is " + std::to_string(node.stride) + ", not " +
             std::to_string(skinned ? kSkinnedStride : kRigidStride);
    return {};
  });
}

std::string hxSampleSkinFault(const std::vector<uint8_t>& model, std::vector<std::string>* jointNames) {
  std::vector<std::string> joints;
  const std::string fault = walkModel(model, &joints, [&](const ModelNode& node) -> std::string {
    if (!(node.flags & kSkinnedNode)) return {};
    uint32_t idxSlot = 0, idxAt = 0, weightSlot = 0, weightAt = 0;
    if (!node.format.findElement(hxVertexAttributeJointIdx, &idxSlot, &idxAt) ||
        !node.format.findElement(hxVertexAttributeJointWeight, &weightSlot, &weightAt) || idxSlot || weightSlot)
      return " is skinned without joint indices and weights in its first stream";
    if (node.stride < idxAt + 4 || node.stride < weightAt + 16) return " has a stride shorter than its elements";
    for (uint64_t v = 0; v + 1 <= node.vertexBytes / node.stride; ++v) {
      const uint8_t* vertex = node.vertices + v * node.stride;
      float weights[4];
      std::memcpy(weights, vertex + weightAt, sizeof(weights));
      float sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum += weights[k];
        if (weights[k] != 0 && vertex[idxAt + k] >= joints.size())
          return ", vertex " + std::to_string(v) + ": joint index " + std::to_string(vertex[idxAt + k]) +
                 " reaches the skeleton's " + std::to_string(joints.size()) + " joints";
      }
      if (std::fabs(sum - 1.0f) > 1e-4f)
        return ", vertex " + std::to_string(v) + ": its weights sum to " + std::to_string(sum) + ", not 1";
    }
    return {};
  });
  if (jointNames) *jointNames = joints;
  return fault;
}

std::vector<std::string> hxSampleClipTrackNames(const std::vector<uint8_t>& clip) {
  hxByteReader r(clip.data(), clip.size());
  r.take(1, 12, "header");
  const uint32_t tracks = r.u32("track count"), keys = r.u32("key count"), notifies = r.u32("notify count");
  r.take(keys, 32 + 8 + 2, "keys");
  r.take(keys % 2, 2, "pad");  // a clip of layout 1 has none; a wrong guess only ends the names early
  r.take(notifies, 8, "notifies");
  std::vector<std::string> names;
  for (uint32_t t = 0; t < tracks && r.ok(); ++t) {
    const uint32_t length = r.u32("track name");
    const char* name = reinterpret_cast<const char*>(r.take(length, 1, "track name"));
    if (name && length) names.push_back(std::string(name, length - 1));
  }
  return names;
}

namespace {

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
      for (const auto& e : level.entities)
        if (e.first == name) return factsOf(e.second);
      return nullptr;
    };
    const auto hasEntity = [&](const std::string& name) {
      for (const auto& e : level.entities)
        if (e.first == name) return true;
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

// What a template file holds that two templates must share: its attribute blocks by tag and the
// first string property of each Script component. False when the file ends early.
struct TemplateShares {
  uint32_t dynamic = 0;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;
  std::vector<std::string> scripts;
};

bool readTemplate(const std::vector<uint8_t>& file, TemplateShares* out) {
  hxByteReader r(file.data(), file.size());
  r.take(2, 4, "header");
  out->dynamic = r.u32("dynamic flag");
  const uint32_t blocks = r.u32("block count");
  r.take(blocks, 4, "block kinds");
  const uint8_t* data = r.take(blocks, 64, "block data");
  const uint8_t* tags = r.take(blocks, 4, "block tags");
  r.take(blocks, 4, "block sizes");
  for (uint32_t b = 0; r.ok() && b < blocks; ++b) {
    uint32_t code;
    std::memcpy(&code, tags + 4 * b, 4);
    out->blocks.push_back({code, std::vector<uint8_t>(data + 64 * b, data + 64 * (b + 1))});
  }
  const uint32_t components = r.u32("component count");
  const uint8_t* types = r.take(components, 4, "component types");
  r.take(components, 4, "component tags");
  const uint8_t* counts = r.take(components, 4, "property counts");
  std::vector<uint32_t> perComponent(r.ok() ? components : 0);
  uint64_t properties = 0;
  for (uint32_t c = 0; c < perComponent.size(); ++c) {
    std::memcpy(&perComponent[c], counts + 4 * c, 4);
    properties += perComponent[c];
  }
  const uint8_t* kinds = r.take(properties, 4, "property kinds");
  uint64_t property = 0;
  for (uint32_t c = 0; r.ok() && c < perComponent.size(); ++c) {
    uint32_t type;
    std::memcpy(&type, types + 4 * c, 4);
    for (uint32_t k = 0; r.ok() && k < perComponent[c]; ++k, ++property) {
      uint32_t kind;
      std::memcpy(&kind, kinds + 4 * property, 4);
      if (kind != PropertyString) {
        r.take(1, 8, "property value");
        continue;
      }
      const uint32_t length = r.u32("property string");
      const char* text = reinterpret_cast<const char*>(r.take(length, 1, "property string"));
      if (type == TypeScript && k == 0 && text && length) out->scripts.push_back(std::string(text, length - 1));
    }
  }
  return r.ok();
}

// Why the tutorial's player template differs from the player's where the two must agree, or
// empty.
std::string tutorialPlayerFault(const hxSampleRow& tutorial, const std::vector<hxSampleRow>& rows) {
  const auto player =
      std::find_if(rows.begin(), rows.end(), [](const hxSampleRow& r) { return r.content == hxSampleContentPlayer; });
  if (player == rows.end()) return "there is no player template to match";
  TemplateShares mine, theirs;
  if (!readTemplate(tutorial.make(), &mine) || !readTemplate(player->make(), &theirs)) return "its file ends early";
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

// An area level's faults: an enemy its level script waits for that the level does not hold (the
// segment would never end), a checkpoint it passes that is no dynamic entity of the level (the
// restore finds the checkpoint among the world's dynamic entities only and would start the level
// over), a chapter-start atlas of the area that is no row (the screen before the area would show
// nothing), and a companion "chr02" whose template lacks the attribute 'H','P',0,0 or the Script
// component the game reads her health from.
std::string areaFault(const std::vector<hxSampleRow>& rows) {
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
      const bool held = std::any_of(level.entities.begin(), level.entities.end(),
                                    [&](const auto& e) { return e.first == enemy; });
      if (!held)
        return "the area level " + row.path + " has a level script waiting for the enemy " + enemy +
               ", which the level does not hold";
    }
    for (const std::string& checkpoint : level.checkpoints) {
      const auto entity = std::find_if(level.entities.begin(), level.entities.end(),
                                       [&](const auto& e) { return e.first == checkpoint; });
      const hxSampleRow* body = entity == level.entities.end() ? nullptr : rowAt(entity->second);
      TemplateShares shares;
      if (!body || !body->make || !readTemplate(body->make(), &shares) || !shares.dynamic)
        return "the area level " + row.path + " has a level script passing the checkpoint " + checkpoint +
               ", which is no dynamic entity of the level";
    }
    for (const std::string& atlas : level.atlases) {
      if (!rowAt(atlas))
        return "the area level " + row.path + " has no chapter-start atlas " + atlas + " for the screen before it";
    }
    for (const auto& entity : level.entities) {
      if (entity.first != hxCompanionEntityName) continue;
      const auto body = facts.find(entity.second);
      const hxSampleFacts* companion = body == facts.end() ? nullptr : &body->second;
      const bool hp = companion && std::find(companion->attributes.begin(), companion->attributes.end(), "HP") !=
                                       companion->attributes.end();
      const bool script = companion && std::any_of(companion->components.begin(), companion->components.end(),
                                                   [](const hxSampleComponentFact& c) { return c.type == TypeScript; });
      if (!hp || !script)
        return "the companion chr02 of " + row.path + " (template " + entity.second + ") has no " +
               (hp ? "Script component" : "attribute 'H','P',0,0") + " the game reads her health from";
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
      const std::string fault = hxSampleMeshParticleLayoutFault(row.make());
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
      const std::string fault = hxSampleSkinFault(row.make(), &joints);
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
    hxSampleSkinFault(model->make(), &joints);
    for (const std::string& track : hxSampleClipTrackNames(row.make())) {
      if (std::find(joints.begin(), joints.end(), track) != joints.end()) continue;
      *error = "hxsample: the clip " + row.path + " drives the joint " + track + ", which the skeleton of " +
               model->path + " does not have\n";
      return false;
    }
  }
  for (const hxSampleRow& row : rows) {
    if (row.content != hxSampleContentTutorialPlayer) continue;
    const std::string fault = tutorialPlayerFault(row, rows);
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
  const std::string area = areaFault(rows);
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

int hxSampleGenerate(const char* folder, const std::vector<hxSampleRow>& rows, std::string* message) {
  std::string error;
  if (!hxSampleCheckRows(rows, &error)) {
    *message += error;
    return hxSampleExitFailed;
  }
  std::string target = folder;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  if (target.empty()) {
    *message += "hxsample: no package folder given\n";
    return hxSampleExitFailed;
  }
  if (exists(target) && !holdsMarker(target)) {
    *message += "hxsample: " + target + " holds content not made by hxsample (no " + hxSampleMarkerName +
                "): left as it is\n";
    return hxSampleExitRefused;
  }
  // The temporary and the old folders are the generator's own only when they hold the marker.
  const std::string temporary = target + ".hxsample-new";
  const std::string old = target + ".hxsample-old";
  for (const std::string& sibling : {temporary, old}) {
    if (!exists(sibling)) continue;
    if (!holdsMarker(sibling)) {
      *message += "hxsample: " + sibling + " holds content not made by hxsample (no " + hxSampleMarkerName +
                  "): left as it is\n";
      return hxSampleExitRefused;
    }
    removeTree(sibling);
  }

  std::error_code ec;
  const fs::path parent = fs::path(target).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (!hxOsCreateDirectory(temporary.c_str())) {
    *message += osError("creating the folder", temporary);
    return hxSampleExitFailed;
  }
  // The marker first, so an abandoned temporary folder is known as the generator's own.
  const std::vector<uint8_t> marker(hxSampleMarkerText, hxSampleMarkerText + std::strlen(hxSampleMarkerText));
  bool ok = writeFile(temporary + "/" + hxSampleMarkerName, marker, message);
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    const std::vector<uint8_t> bytes = rows[i].make();
    if (bytes.empty() && rows[i].content == hxSampleContentCompiledProgram) {
      *message += "hxsample: the compiled program for " + rows[i].path + " is missing from the build (" +
                  HX_SHADER_DIR + "); build the target hx_shaders\n";
      ok = false;
      break;
    }
    ok = makeFolders(temporary, rows[i].path, message) && writeFile(temporary + "/" + rows[i].path, bytes, message);
  }
  if (ok) ok = flushFile(temporary + "/" + hxSampleMarkerName, message);
  for (size_t i = 0; ok && i < rows.size(); ++i) ok = flushFile(temporary + "/" + rows[i].path, message);
  if (!ok) {
    removeTree(temporary);
    return hxSampleExitFailed;
  }

  const bool replacing = exists(target);
  if (replacing && !hxOsMoveFile(target.c_str(), old.c_str())) {
    *message += osError("renaming " + target + " to", old);
    removeTree(temporary);
    return hxSampleExitFailed;
  }
  if (!hxOsMoveFile(temporary.c_str(), target.c_str())) {
    *message += osError("renaming " + temporary + " to", target);
    if (replacing && !hxOsMoveFile(old.c_str(), target.c_str())) *message += osError("renaming " + old + " back to", target);
    removeTree(temporary);
    return hxSampleExitFailed;
  }
  if (replacing) removeTree(old);
  *message += "hxsample: wrote " + std::to_string(rows.size()) + " files into " + target + "\n";
  return hxSampleExitOk;
}
