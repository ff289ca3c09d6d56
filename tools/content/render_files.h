// Fabricated render content shared by the renderer's tests, the fuzz seeds and later render
// tests: compiled shaders and shader-set descriptions (shader_files.h), textures
// (texture_file.h), and here model files, renderable descriptions with their list files and mesh
// LOD descriptions, each described as plain fields and written with the shared byte writer. A
// test changes the fields it is about and keeps the rest valid.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/vertex_format.h"
#include "tools/content/shader_files.h"
#include "tools/content/texture_file.h"
#include "tools/content/byte_writer.h"

constexpr hxDualQuat kIdentityJoint = {{0, 0, 0, 1}, {0, 0, 0, 0}};

// A joint transform without rotation moving by (x, y, z): dual = translation / 2 with w = 0.
inline hxDualQuat jointAt(float x, float y, float z) { return {{0, 0, 0, 1}, {x / 2, y / 2, z / 2, 0}}; }

// A joint transform turning by angle (radians) about the unit axis, then moving by t:
// dual = (t / 2, 0) x real.
inline hxDualQuat jointTurned(Vector3 axis, float angle, Vector3 t = {0, 0, 0}) {
  const float s = std::sin(angle / 2);
  const hxQuaternion real = {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
  return {real, hxQuaternionMultiply({t.x / 2, t.y / 2, t.z / 2, 0}, real)};
}

// Vertex formats: every attribute at semantic index 0.
inline hxVertexFormat formatOf(uint8_t attributes, uint16_t slots = 0) {
  hxVertexFormat f = {};
  f.attributeMask[0] = attributes;
  f.inputSlots[0] = slots;
  return f;
}
constexpr uint8_t kPositionOnly = 1u << hxVertexAttributePosition;
constexpr uint8_t kSkinnedAttributes =
    kPositionOnly | 1u << hxVertexAttributeJointIdx | 1u << hxVertexAttributeJointWeight;

struct ModelFile {
  struct Joint {
    hxDualQuat local = kIdentityJoint;
    hxDualQuat inverseBind = kIdentityJoint;
    float sphere[4] = {0, 0, 0, 1};  // centre in the joint's space, radius
    uint8_t parent = 0;
    std::string name = "joint";
  };
  struct Stream {
    uint32_t stride = 12;
    uint32_t usage = 0;  // default
    std::vector<uint8_t> data = std::vector<uint8_t>(36, 1);
  };
  struct Part {
    std::vector<uint32_t> vertexOffsets = {0};  // one per stream
    uint32_t indexOffset = 0;
    uint32_t indexCount = 3;
  };
  struct Mesh {
    uint32_t headerWord0 = 0xABCD;
    uint32_t flags = 0;
    uint32_t topology = 4;  // triangle list
    float sphere[4] = {0, 0, 0, 1};
    hxVertexFormat format = formatOf(kPositionOnly);
    uint32_t skinSkeleton = 0;
    int32_t attachSkeleton = -1;  // written as the version-1 word after the joint when version is 1
    uint32_t attachJoint = 0;
    std::vector<Part> parts = {Part{}};
    std::vector<Stream> streams = {Stream{}};
    uint32_t indexFormat = 57;  // R16_UINT
    uint32_t indexUsage = 0;
    std::vector<uint8_t> indices = std::vector<uint8_t>(6, 0);
    int64_t storedPartCount = -1;    // overrides parts.size()
    int64_t storedStreamCount = -1;  // overrides streams.size()
  };
  struct Transform {
    Matrix4x4 matrix;
    std::string name;
  };

  uint32_t version = 2;
  std::vector<std::vector<Joint>> skeletons;
  std::vector<Mesh> meshes = {Mesh{}};
  std::vector<Transform> transforms;
  int64_t storedJointCount = -1;  // overrides the first skeleton's joint count

  // Two streams: positions (stride 12) in slot 0 and normals (stride 16) in slot 1.
  static Mesh twoStreamMesh() {
    Mesh m;
    m.format = formatOf(kPositionOnly | 1u << hxVertexAttributeNormal, uint16_t(1u << 2));
    m.streams = {Stream{12, 0, std::vector<uint8_t>(36, 2)}, Stream{16, 0, std::vector<uint8_t>(20, 3)}};
    m.parts = {Part{{0, 16}, 0, 3}, Part{{12, 4}, 2, 3}};
    m.indices = std::vector<uint8_t>(8, 0);  // part 1's range ends at byte 8
    return m;
  }
  // Deformed by skeleton 0.
  static Mesh skinnedMesh() {
    Mesh m;
    m.flags = 0x10;
    m.format = formatOf(kSkinnedAttributes);
    m.streams = {Stream{32, 0, std::vector<uint8_t>(96, 4)}};
    return m;
  }

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x4C444F4D).u32(version).u32(uint32_t(skeletons.size()));
    for (size_t s = 0; s < skeletons.size(); ++s) {
      const std::vector<Joint>& joints = skeletons[s];
      w.u32(s == 0 && storedJointCount >= 0 ? uint32_t(storedJointCount) : uint32_t(joints.size()));
      for (const Joint& j : joints) w.raw(&j.local, 32);
      for (const Joint& j : joints) w.raw(&j.inverseBind, 32);
      for (const Joint& j : joints) w.raw(j.sphere, 16);
      for (const Joint& j : joints) w.u8(j.parent);
      for (const Joint& j : joints) w.str(j.name);
    }
    w.u32(uint32_t(meshes.size()));
    for (const Mesh& m : meshes) {
      w.u32(m.headerWord0).u32(m.flags);
      w.u32(m.storedPartCount >= 0 ? uint32_t(m.storedPartCount) : uint32_t(m.parts.size()));
      w.u32(m.storedStreamCount >= 0 ? uint32_t(m.storedStreamCount) : uint32_t(m.streams.size()));
      w.u32(m.topology).raw(m.sphere, 16).raw(&m.format, sizeof(m.format)).u32(m.skinSkeleton);
      if (version >= 2) {
        w.i32(m.attachSkeleton).u32(m.attachJoint);
      } else {
        w.u32(m.attachJoint).u32(0xDEADBEEF);  // the word after the joint is not read
      }
      for (const Part& p : m.parts) {
        for (uint32_t offset : p.vertexOffsets) w.u32(offset);
        w.u32(p.indexOffset).u32(p.indexCount);
      }
      for (const Stream& s : m.streams) w.u32(s.stride).u32(s.usage).u32(uint32_t(s.data.size())).raw(s.data.data(), s.data.size());
      w.u32(m.indexFormat).u32(m.indexUsage).u32(uint32_t(m.indices.size())).raw(m.indices.data(), m.indices.size());
    }
    if (version >= 2) {
      w.u32(uint32_t(transforms.size()));
      for (const Transform& t : transforms) w.raw(t.matrix.m, 64);
      for (const Transform& t : transforms) w.str(t.name);
    }
    return w.take();
  }
};

// One vertex of a fabricated mesh; the format decides which fields are written.
struct MeshVertex {
  Vector3 position;
  Vector3 normal = {0, 0, 0};
  uint8_t joints[4] = {0, 0, 0, 0};
  float weights[4] = {1, 0, 0, 0};
  float uv[2] = {0, 0};   // HX_UV0, the material's
  float uv1[2] = {0, 0};  // HX_UV1, the light map's
  float binormal[4] = {0, 0, 0, 0};  // HX_BINORMAL0
  float colour[3] = {1, 1, 1};       // HX_COLOR0
};

// The vertices and triangle-list indices of a fabricated mesh, before a writer lays them out.
struct MeshGeometry {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};

// The light-map uv of a mesh: HX_UV at semantic index 1.
constexpr uint8_t kLightMapUv = 1u << hxVertexAttributeUv;

// A one-part, one-stream mesh of vertices and a triangle list: position, then (as the
// attributes say) normal, binormal, uv, colour, joint indices and joint weights per vertex, all at
// semantic index 0,
// then the attributes of index 1 (only HX_UV1: light-map uv), which the element order puts after
// every index-0 attribute. 32-bit indices when wide or an index needs them. Its sphere: centre at
// the origin, radius the farthest vertex.
inline ModelFile::Mesh triangleMesh(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices,
                                    uint8_t attributes = kPositionOnly | 1u << hxVertexAttributeNormal,
                                    bool wide = false, uint8_t attributes1 = 0) {
  ModelFile::Mesh m;
  m.format = formatOf(attributes);
  m.format.attributeMask[1] = attributes1 & kLightMapUv;
  ByteWriter v;
  float radius = 0;
  for (const MeshVertex& x : vertices) {
    v.raw(&x.position, 12);
    if (attributes & (1u << hxVertexAttributeNormal)) v.raw(&x.normal, 12);
    if (attributes & (1u << hxVertexAttributeBinormal)) v.raw(x.binormal, 16);
    if (attributes & (1u << hxVertexAttributeUv)) v.raw(x.uv, 8);
    if (attributes & (1u << hxVertexAttributeColor)) v.raw(x.colour, 12);
    if (attributes & (1u << hxVertexAttributeJointIdx)) v.raw(x.joints, 4);
    if (attributes & (1u << hxVertexAttributeJointWeight)) v.raw(x.weights, 16);
    if (attributes1 & kLightMapUv) v.raw(x.uv1, 8);
    const float r = std::sqrt(hxDot(x.position, x.position));
    radius = r > radius ? r : radius;
  }
  std::vector<uint8_t> data = v.take();
  const uint32_t stride = vertices.empty() ? 12 : uint32_t(data.size() / vertices.size());
  m.streams = {ModelFile::Stream{stride, 0, data}};
  for (uint32_t i : indices) wide = wide || i > 0xFFFF;
  ByteWriter w;
  for (uint32_t i : indices) wide ? (void)w.u32(i) : (void)w.u16(uint16_t(i));
  m.indices = w.take();
  m.indexFormat = wide ? 42 : 57;
  m.parts = {ModelFile::Part{{0}, 0, uint32_t(indices.size())}};
  m.sphere[3] = radius;
  return m;
}

// How boxMesh writes its uvs.
enum class BoxUvs {
  None,          // position and normal only
  PerFace,       // HX_UV0: 0..1 across every face
  LightMapAtlas,  // HX_UV0 as PerFace and HX_UV1: the faces side by side in a 3 x 2 atlas
  TopLightMap     // HX_UV0 as PerFace and HX_UV1: the top face (+y) over the whole map, its uv0
                  // ((z, x) + 0.5 in the unit box); every vertex at the map point of the top
                  // face above or below it, so the sides take the map's edge texels
};

// The box [-0.5, 0.5]^3 scaled by size and moved to centre, with flat face normals: 24
// vertices, 12 triangles wound outwards. Faces in order -x, +x, -y, +y, -z, +z; on the face
// across axis a, uv u runs along axis (a + 1) % 3 and v along (a + 2) % 3, from 0 at the low
// corner to 1 at the high one. In the atlas face f fills cell (f % 3, f / 3) of 3 columns and 2
// rows: uv1 = ((f % 3 + u) / 3, (f / 3 + v) / 2), cells edge to edge. boxMesh writes it with
// the uv sets BoxUvs asks for.
inline MeshGeometry boxGeometry(Vector3 centre = {0, 0, 0}, Vector3 size = {1, 1, 1}) {
  MeshGeometry g;
  std::vector<MeshVertex>& vertices = g.vertices;
  std::vector<uint32_t>& indices = g.indices;
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      float n[3] = {0, 0, 0};
      n[axis] = side;
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      const uint32_t base = uint32_t(vertices.size());
      const uint32_t face = uint32_t(2 * axis + (side > 0 ? 1 : 0));
      const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
      for (const auto& c : corners) {
        float p[3];
        p[axis] = 0.5f * side;
        p[u] = c[0];
        p[w] = c[1];
        MeshVertex x{{p[0] * size.x + centre.x, p[1] * size.y + centre.y, p[2] * size.z + centre.z}, {n[0], n[1], n[2]}};
        x.uv[0] = c[0] + 0.5f, x.uv[1] = c[1] + 0.5f;
        x.uv1[0] = (float(face % 3) + x.uv[0]) / 3.0f, x.uv1[1] = (float(face / 3) + x.uv[1]) / 2.0f;
        vertices.push_back(x);
      }
      if (side > 0) {
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      } else {
        indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
      }
    }
  }
  return g;
}
inline ModelFile::Mesh boxMesh(Vector3 centre = {0, 0, 0}, Vector3 size = {1, 1, 1}, BoxUvs uvs = BoxUvs::None) {
  MeshGeometry g = boxGeometry(centre, size);
  if (uvs == BoxUvs::TopLightMap) {
    for (MeshVertex& v : g.vertices) {
      v.uv1[0] = (v.position.z - centre.z) / size.z + 0.5f;
      v.uv1[1] = (v.position.x - centre.x) / size.x + 0.5f;
    }
  }
  const bool lightMapped = uvs == BoxUvs::LightMapAtlas || uvs == BoxUvs::TopLightMap;
  const uint8_t attributes = uint8_t(kPositionOnly | 1u << hxVertexAttributeNormal |
                                     (uvs == BoxUvs::None ? 0u : 1u << hxVertexAttributeUv));
  return triangleMesh(g.vertices, g.indices, attributes, false, lightMapped ? kLightMapUv : 0);
}

// A bar of joints: a closed column of radius radius standing on the origin along +y, one unit
// of length per joint, joint j at (0, j, 0) in the bind pose (its skeleton is barSkeleton).
// Rings of sides vertices every 1/8 along the column (8 per joint); a ring within 0.5 of joint
// j's start blends joints j - 1 and j linearly, 0.5 each at the joint; flat caps at both ends.
// skinnedBarMesh writes positions, normals, joint indices and weights; skinned by skeleton 0.
inline MeshGeometry skinnedBarGeometry(float radius, uint32_t joints = 3, uint32_t sides = 16) {
  constexpr uint32_t kRingsPerJoint = 8;
  const float pi = 3.14159265358979f;
  const uint32_t rings = joints * kRingsPerJoint + 1;
  MeshGeometry g;
  std::vector<MeshVertex>& vertices = g.vertices;
  std::vector<uint32_t>& indices = g.indices;
  // The two joints and the upper one's weight of a point at height y.
  auto skin = [&](MeshVertex& v, float y) {
    const uint32_t j = y >= float(joints) ? joints - 1 : uint32_t(y);
    const float f = y - float(j);
    uint32_t lower = j, upper = j;
    float w = 0;
    if (f < 0.5f && j > 0) lower = j - 1, w = f + 0.5f;
    if (f > 0.5f && j + 1 < joints) upper = j + 1, w = f - 0.5f;
    v.joints[0] = uint8_t(lower), v.joints[1] = uint8_t(upper);
    v.weights[0] = 1 - w, v.weights[1] = w;
  };
  for (uint32_t k = 0; k < rings; ++k) {
    const float y = float(k) / kRingsPerJoint;
    for (uint32_t a = 0; a < sides; ++a) {
      const float angle = 2 * pi * float(a) / float(sides);
      MeshVertex v{{radius * std::cos(angle), y, radius * std::sin(angle)}, {std::cos(angle), 0, std::sin(angle)}};
      skin(v, y);
      vertices.push_back(v);
      if (k + 1 == rings) continue;
      const uint32_t here = k * sides + a, next = k * sides + (a + 1) % sides;
      indices.insert(indices.end(), {here, here + sides, next, next, here + sides, next + sides});
    }
  }
  for (const float y : {0.0f, float(joints)}) {
    const bool top = y > 0;
    const uint32_t centre = uint32_t(vertices.size());
    MeshVertex c{{0, y, 0}, {0, top ? 1.0f : -1.0f, 0}};
    skin(c, y);
    vertices.push_back(c);
    const uint32_t ring = top ? (rings - 1) * sides : 0;
    for (uint32_t a = 0; a < sides; ++a) {
      MeshVertex v = vertices[ring + a];
      v.normal = c.normal;
      vertices.push_back(v);
      const uint32_t here = centre + 1 + a, next = centre + 1 + (a + 1) % sides;
      if (top) {
        indices.insert(indices.end(), {centre, next, here});
      } else {
        indices.insert(indices.end(), {centre, here, next});
      }
    }
  }
  return g;
}
inline ModelFile::Mesh skinnedBarMesh(float radius, uint32_t joints = 3, uint32_t sides = 16) {
  const MeshGeometry g = skinnedBarGeometry(radius, joints, sides);
  ModelFile::Mesh m = triangleMesh(g.vertices, g.indices, uint8_t(kSkinnedAttributes | 1u << hxVertexAttributeNormal));
  m.flags = 0x10;
  return m;
}

// The skeleton of skinnedBarMesh: joints "bar0", "bar1", ... each one unit above its parent,
// with the inverse bind pose of that stance and a sphere around its unit of the bar.
inline std::vector<ModelFile::Joint> barSkeleton(float radius, uint32_t joints = 3) {
  std::vector<ModelFile::Joint> skeleton(joints);
  for (uint32_t j = 0; j < joints; ++j) {
    ModelFile::Joint& joint = skeleton[j];
    joint.local = j ? jointAt(0, 1, 0) : kIdentityJoint;
    joint.inverseBind = jointAt(0, -float(j), 0);
    joint.parent = uint8_t(j ? j - 1 : 0);
    joint.name = "bar" + std::to_string(j);
    joint.sphere[1] = 0.5f;
    joint.sphere[3] = std::sqrt(0.25f + radius * radius) + 0.5f;  // the next joint's blend reaches half a unit in
  }
  return skeleton;
}

// A six-joint figure standing with its feet at (0, base, 0): a vertical capsule body of radius
// radius whose total height is height + 2 radius (the physics capsule's), a sphere head and two
// thin capsules as arms hanging at its shoulders. With H = height + 2 radius the bind pose puts
// root at the feet, pelvis at 0.45 H, spine at 0.65 H and head (the neck) at 0.88 H above them;
// the arms (joints 4 left at +x, 5 right at -x) turn at their shoulders (+-(radius + arm), 0.8 H)
// with arm = radius / 4, and hang 0.4 H between their cap centres. The head sphere, radius
// 0.6 radius, sits at H + 0.3 radius. Parents: root itself, pelvis root, spine pelvis, the rest
// spine.
struct CapsuleBodyLayout {
  float base, radius, total;  // feet, body radius, H
  float joint[4];             // heights of root, pelvis, spine and head
  float band;                 // half-height of the body's blend around pelvis, spine and neck
  float armRadius, shoulderX, shoulderY, armLength;
  float headRadius, headY;
  static constexpr const char* kNames[6] = {"root", "pelvis", "spine", "head", "arm_l", "arm_r"};
  static constexpr uint8_t kParents[6] = {0, 0, 1, 2, 2, 2};

  static CapsuleBodyLayout of(float radius, float height, float base = 0) {
    const float h = height + 2 * radius;
    CapsuleBodyLayout l = {base, radius, h, {base, base + 0.45f * h, base + 0.65f * h, base + 0.88f * h},
                           0.06f * h, radius / 4, radius + radius / 4, base + 0.8f * h, 0.4f * h,
                           0.6f * radius, base + h + 0.3f * radius};
    return l;
  }
  // The bind-pose position of joint j.
  Vector3 jointPosition(uint32_t j) const {
    if (j < 4) return {0, joint[j], 0};
    return {j == 4 ? shoulderX : -shoulderX, shoulderY, 0};
  }
};

// The skeleton of capsuleBody: locals as moves from the parent, inverse bind poses of that
// stance, a sphere around the part each joint carries (centre in the joint's space).
inline std::vector<ModelFile::Joint> capsuleSkeleton(const CapsuleBodyLayout& l) {
  std::vector<ModelFile::Joint> skeleton(6);
  for (uint32_t j = 0; j < 6; ++j) {
    ModelFile::Joint& joint = skeleton[j];
    const Vector3 at = l.jointPosition(j), parent = j ? l.jointPosition(CapsuleBodyLayout::kParents[j]) : Vector3{0, 0, 0};
    joint.local = jointAt(at.x - parent.x, at.y - parent.y, at.z - parent.z);
    joint.inverseBind = jointAt(-at.x, -at.y, -at.z);
    joint.parent = CapsuleBodyLayout::kParents[j];
    joint.name = CapsuleBodyLayout::kNames[j];
    float top = 0, radius = l.radius;
    if (j < 3) top = l.joint[j + 1] - l.joint[j];
    if (j == 3) top = l.headY + l.headRadius - l.joint[3];
    if (j >= 4) top = -(l.armLength + l.armRadius), radius = l.armRadius;
    joint.sphere[1] = top / 2;
    joint.sphere[3] = std::fabs(top) / 2 + radius + l.band;  // blended vertices reach past the joint
  }
  return skeleton;
}

// The figure's surface: the body capsule, the head and the arms, each a capsule of rings rings
// (half on each cap, the caps' equators joined by the straight side) of segments vertices around
// plus a vertex at each pole, wound outwards. Every vertex is weighted to at most two joints by
// its height: the body blends root/pelvis, pelvis/spine and spine/head linearly across 2 band
// around each joint (half and half at the joint); an arm blends spine/arm from 0.5 at its
// shoulder to all arm 2 arm radii below it; the head is all head. uv: u around, v up the part.
inline MeshGeometry capsuleBody(const CapsuleBodyLayout& l, uint32_t rings = 12, uint32_t segments = 16) {
  const float pi = 3.14159265358979f;
  MeshGeometry g;
  auto bodyWeights = [&](MeshVertex& v) {
    const float y = v.position.y;
    uint32_t lower = 0, upper = 0;
    float w = 0;
    for (uint32_t j = 1; j < 4; ++j) {
      if (y >= l.joint[j] + l.band) lower = upper = j;
      if (std::fabs(y - l.joint[j]) < l.band) lower = j - 1, upper = j, w = 0.5f + 0.5f * (y - l.joint[j]) / l.band;
    }
    v.joints[0] = uint8_t(lower), v.joints[1] = uint8_t(upper);
    v.weights[0] = 1 - w, v.weights[1] = w;
  };
  auto capsule = [&](float x, float bottom, float top, float radius, auto weigh) {
    const uint32_t first = uint32_t(g.vertices.size());
    const uint32_t half = rings / 2;
    auto add = [&](Vector3 p, Vector3 n, float u) {
      MeshVertex v{p, n};
      v.uv[0] = u, v.uv[1] = (p.y - (bottom - radius)) / (top - bottom + 2 * radius);
      weigh(v);
      g.vertices.push_back(v);
    };
    add({x, bottom - radius, 0}, {0, -1, 0}, 0.5f);
    for (uint32_t k = 0; k < rings; ++k) {
      // Latitudes -90 < phi <= 0 on the lower cap, 0 <= phi < 90 on the upper one.
      const float phi = k < half ? -0.5f * pi * float(half - 1 - k) / float(half) : 0.5f * pi * float(k - half) / float(half);
      const float cy = k < half ? bottom : top;
      for (uint32_t a = 0; a < segments; ++a) {
        const float angle = 2 * pi * float(a) / float(segments);
        const Vector3 n = {std::cos(phi) * std::cos(angle), std::sin(phi), std::cos(phi) * std::sin(angle)};
        add({x + radius * n.x, cy + radius * n.y, radius * n.z}, n, float(a) / float(segments));
      }
    }
    add({x, top + radius, 0}, {0, 1, 0}, 0.5f);
    const uint32_t pole = first, ring0 = first + 1, last = first + 1 + rings * segments;
    for (uint32_t a = 0; a < segments; ++a) {
      const uint32_t b = (a + 1) % segments;
      g.indices.insert(g.indices.end(), {pole, ring0 + a, ring0 + b});
      for (uint32_t k = 0; k + 1 < rings; ++k) {
        const uint32_t here = ring0 + k * segments + a, next = ring0 + k * segments + b;
        g.indices.insert(g.indices.end(), {here, here + segments, next, next, here + segments, next + segments});
      }
      const uint32_t top0 = ring0 + (rings - 1) * segments;
      g.indices.insert(g.indices.end(), {last, top0 + b, top0 + a});
    }
  };
  capsule(0, l.base + l.radius, l.base + l.total - l.radius, l.radius, bodyWeights);
  capsule(0, l.headY, l.headY, l.headRadius, [](MeshVertex& v) { v.joints[0] = v.joints[1] = 3, v.weights[0] = 1, v.weights[1] = 0; });
  for (uint32_t arm = 4; arm < 6; ++arm) {
    const float x = l.jointPosition(arm).x;
    capsule(x, l.shoulderY - l.armLength, l.shoulderY, l.armRadius, [&](MeshVertex& v) {
      const float below = l.shoulderY - v.position.y;
      const float w = std::min(1.0f, std::max(0.0f, 0.5f + 0.25f * below / l.armRadius));
      v.joints[0] = 2, v.joints[1] = uint8_t(arm);
      v.weights[0] = 1 - w, v.weights[1] = w;
    });
  }
  return g;
}

// capsuleBody as a model node: position, normal, uv, joint indices and weights; skinned by
// skeleton 0.
inline ModelFile::Mesh capsuleBodyMesh(const CapsuleBodyLayout& l, uint32_t rings = 12, uint32_t segments = 16) {
  const MeshGeometry g = capsuleBody(l, rings, segments);
  ModelFile::Mesh m = triangleMesh(
      g.vertices, g.indices, uint8_t(kSkinnedAttributes | 1u << hxVertexAttributeNormal | 1u << hxVertexAttributeUv));
  m.flags = 0x10;
  return m;
}

// A model for mesh emitters: geometry as its one node in the one vertex layout the particle
// programs read, since their input layouts fix every offset of slot 0: HX_POSITION0 @0,
// HX_NORMAL0 @12, HX_BINORMAL0 @24, HX_UV0 @40, stride 48. The skinned form (given the skeleton
// that deforms it, which becomes skeleton 0) adds HX_COLOR0 @48, HX_JOINT_IDX0 @60 and
// HX_JOINT_WEIGHT0 @64, stride 80, and flags the node skinned. Nothing else is written.
inline ModelFile meshParticleModel(const MeshGeometry& geometry, const std::vector<ModelFile::Joint>& skeleton = {}) {
  constexpr uint8_t kRigid = 1u << hxVertexAttributePosition | 1u << hxVertexAttributeNormal |
                             1u << hxVertexAttributeBinormal | 1u << hxVertexAttributeUv;
  constexpr uint8_t kSkinned =
      kRigid | 1u << hxVertexAttributeColor | 1u << hxVertexAttributeJointIdx | 1u << hxVertexAttributeJointWeight;
  ModelFile model;
  const bool skinned = !skeleton.empty();
  model.meshes = {triangleMesh(geometry.vertices, geometry.indices, skinned ? kSkinned : kRigid)};
  if (skinned) {
    model.skeletons = {skeleton};
    model.meshes[0].flags = 0x10;
  }
  return model;
}

// One entry of a shader-set list: the carried word, the part slot in its mesh, the set's
// description name.
struct ListEntry {
  int32_t carried;
  int32_t slot;
  std::string set;
};

inline void writeList(ByteWriter& w, const std::vector<ListEntry>& entries) {
  w.u32(uint32_t(entries.size()));
  for (const ListEntry& e : entries) w.i32(e.carried).i32(e.slot).str(e.set);
}

// A renderable description; version 1 names a list file (listFileBytes) instead of holding it.
struct RenderableFile {
  uint32_t version = 2;
  std::string model = "engine/m/a.mdl";
  std::string listFile = "engine/m/a.lst";
  std::vector<ListEntry> entries;

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x524E4452).u32(version).str(model);
    if (version >= 3) w.u32(0x11111111).u32(0x22222222);  // skipped
    if (version == 1) {
      w.str(listFile);
    } else {
      writeList(w, entries);
    }
    return w.take();
  }
  // The list file of version 1: an 8-byte header, then the list.
  std::vector<uint8_t> listFileBytes() const {
    ByteWriter w;
    w.u32(0x4C495354).u32(1);
    writeList(w, entries);
    return w.take();
  }
};

struct MeshLodFile {
  struct Entry {
    int32_t slot;
    float threshold;
    std::string renderable;
  };
  uint32_t version = 1;
  uint32_t flags = 2;      // description word 2
  uint32_t shadowLod = 5;  // description word 3
  std::vector<Entry> entries;
  int64_t storedCount = -1;  // overrides entries.size()

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x4C4F4453).u32(version).u32(flags).u32(shadowLod);
    if (version == 2) w.u32(0xFFFFFFFF);  // skipped; read as the count it would reject the file
    w.u32(storedCount >= 0 ? uint32_t(storedCount) : uint32_t(entries.size()));
    for (const Entry& e : entries) w.i32(e.slot).f32(e.threshold).str(e.renderable);
    return w.take();
  }
};
