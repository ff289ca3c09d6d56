// The pose operations over one 64-joint pose, each beside its baseline in this binary: a plain
// scalar loop doing the same arithmetic written out in place (the blend with its normalisation;
// the products parent to child; the products with the inverse bind pose). An item is a joint.
#include "bench/bench_support.h"

#include <cmath>
#include <vector>

#include "engine/anim/skeleton.h"

namespace {

constexpr uint32_t kJoints = 64;

struct Q {
  float x, y, z, w;
};
struct DQ {
  Q r, d;
};

// A pose of turning, moving joints; seed varies the values.
std::vector<hxDualQuat> pose(float seed) {
  std::vector<hxDualQuat> joints(kJoints);
  for (uint32_t i = 0; i < kJoints; ++i) {
    const float a = 0.05f * float(i) + seed;
    const hxQuaternion real = {std::sin(a) * 0.6f, std::sin(a) * 0.0f, std::sin(a) * 0.8f, std::cos(a)};
    joints[i] = {real, hxQuaternionMultiply({0.1f * float(i), seed, 0.2f, 0.0f}, real)};
  }
  return joints;
}

// Each joint's parent: a spine with a few branches.
std::vector<uint8_t> parents() {
  std::vector<uint8_t> p(kJoints, 0);
  for (uint32_t i = 1; i < kJoints; ++i) p[i] = uint8_t(i % 8 == 0 ? i / 2 : i - 1);
  return p;
}

void setJointCounter(benchmark::State& state) { hxBenchPerItem(state, kJoints); }

inline Q mul(const Q& a, const Q& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline DQ mul(const DQ& a, const DQ& b) {
  const Q rd = mul(a.r, b.d), dr = mul(a.d, b.r);
  return {mul(a.r, b.r), {rd.x + dr.x, rd.y + dr.y, rd.z + dr.z, rd.w + dr.w}};
}

void Blend(benchmark::State& state) {
  const std::vector<hxDualQuat> a = pose(0.1f), b = pose(0.7f);
  std::vector<hxDualQuat> out(kJoints);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kJoints; ++i) out[i] = hxDualQuat::blend(a[i], b[i], 0.3f);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(Blend);

void BlendBaseline(benchmark::State& state) {
  const std::vector<hxDualQuat> a = pose(0.1f), b = pose(0.7f);
  std::vector<hxDualQuat> out(kJoints);
  const auto* pa = reinterpret_cast<const float*>(a.data());
  const auto* pb = reinterpret_cast<const float*>(b.data());
  auto* po = reinterpret_cast<float*>(out.data());
  const float w = 0.3f;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kJoints; ++i) {
      const float* x = pa + 8 * i;
      const float* y = pb + 8 * i;
      float* o = po + 8 * i;
      const float s = x[0] * y[0] + x[1] * y[1] + x[2] * y[2] + x[3] * y[3] >= 0.0f ? 1.0f : -1.0f;
      float v[8];
      for (int k = 0; k < 8; ++k) v[k] = x[k] + (s * y[k] - x[k]) * w;
      const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
      const float dot = (v[0] * v[4] + v[1] * v[5] + v[2] * v[6] + v[3] * v[7]) / n;
      const float n2 = n * n;
      for (int k = 0; k < 4; ++k) {
        o[k] = v[k] / n;
        o[4 + k] = (v[4 + k] * n - v[k] * dot) / n2;
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(BlendBaseline);

struct Skeleton {
  std::vector<hxDualQuat> inverseBind = pose(0.3f), model = std::vector<hxDualQuat>(kJoints), local = pose(0.2f);
  std::vector<hxSphere> spheres = std::vector<hxSphere>(kJoints);
  std::vector<uint8_t> parentIndices = parents();
  hxSkeleton record = {inverseBind.data(), spheres.data(), parentIndices.data(), nullptr,
                       model.data(),       local.data(),   kJoints};
};

void ComputeModelPose(benchmark::State& state) {
  Skeleton s;
  for (auto _ : state) {
    hxSkeleton::computeModelPose(&s.record);
    benchmark::DoNotOptimize(s.model.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(ComputeModelPose);

void ModelPoseBaseline(benchmark::State& state) {
  Skeleton s;
  const auto* local = reinterpret_cast<const DQ*>(s.local.data());
  auto* model = reinterpret_cast<DQ*>(s.model.data());
  const uint8_t* parent = s.parentIndices.data();
  for (auto _ : state) {
    model[0] = local[0];
    for (uint32_t i = 1; i < kJoints; ++i) model[i] = mul(model[parent[i]], local[i]);
    benchmark::DoNotOptimize(model);
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(ModelPoseBaseline);

void ComputeSkinningTransforms(benchmark::State& state) {
  Skeleton s;
  hxSkeleton::computeModelPose(&s.record);
  std::vector<hxDualQuat> out(kJoints);
  for (auto _ : state) {
    hxSkeleton::computeSkinningTransforms(&s.record, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(ComputeSkinningTransforms);

void SkinningBaseline(benchmark::State& state) {
  Skeleton s;
  hxSkeleton::computeModelPose(&s.record);
  std::vector<hxDualQuat> out(kJoints);
  const auto* model = reinterpret_cast<const DQ*>(s.model.data());
  const auto* inverseBind = reinterpret_cast<const DQ*>(s.inverseBind.data());
  auto* o = reinterpret_cast<DQ*>(out.data());
  for (auto _ : state) {
    for (uint32_t i = 0; i < kJoints; ++i) o[i] = mul(model[i], inverseBind[i]);
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
  }
  setJointCounter(state);
}
BENCHMARK(SkinningBaseline);

}  // namespace
