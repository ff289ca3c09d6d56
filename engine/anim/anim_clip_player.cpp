// The clip player and static pose nodes.
#include <cmath>
#include <cstring>

#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/fourcc.h"
#include "engine/core/heap.h"

namespace {

typedef hxAnimTreeNodeClipPlayer Player;
typedef hxAnimClipPlayerData Data;

const Player* playerOf(const hxAnimTreeNode* node) { return static_cast<const Player*>(node); }
Data* dataOf(void* data) { return static_cast<Data*>(data); }

// (current - start) x speed as seconds into the clip: wrapped when looping, clamped otherwise. A
// clip of length 0, and a time that is not finite, give 0.
float localTimeOf(const Player* node, float x) {
  const float length = node->clip->length;
  // A looping clip wraps with fmod, which keeps the sign. For example, with length 2, x = 5 gives
  // 1 and x = -0.5 stays -0.5.
  if (node->loop) return length > 0.0f && std::isfinite(x) ? std::fmod(x, length) : 0.0f;
  // A non-looping clip clamps to the range 0..length. The negated test also sends NaN to 0.
  if (!(x > 0.0f)) return 0.0f;
  return x < length ? x : length;
}

float rawTime(const Data* data, float current, float start) { return (current - start) * data->playSpeed; }

// Every track's window from keys 2i (A) and 2i + 1 (B), as a playback starts.
void reloadWindows(const hxAnimClip* clip, Data* data) {
  for (uint32_t i = 0; i < clip->trackCount; ++i) {
    data->window[2 * i] = clip->keys[2 * i];
    data->window[2 * i + 1] = clip->keys[2 * i + 1];
    // Window A's time is key 2i + 1's fetch time, which is key 2i's key time under the writer's
    // rule.
    data->windowTimes[2 * i] = clip->keyTimes[2 * i + 1].fetchTime;
    data->windowTimes[2 * i + 1] = clip->keyTimes[2 * i + 1].keyTime;
  }
  // The cursor moves past the first 2T keys, so updateKeys next considers the first key beyond the
  // track pairs.
  data->keyCursor = uint16_t(2 * clip->trackCount);
}

void* createData(const hxAnimTreeNode* base, hxHeap* heap) {
  const Player* node = playerOf(base);
  const uint32_t tracks = node->clip->trackCount;
  // One 16-aligned allocation holds the data rounded up to 16 bytes, then 2T window dual
  // quaternions, then 2T window times. For example, 100 bytes of data gives a 112-byte head.
  const uint64_t head = (sizeof(Data) + 15) & ~uint64_t(15);
  const uint64_t bytes = head + 2 * uint64_t(tracks) * (sizeof(hxDualQuat) + sizeof(float));
  auto* block = static_cast<uint8_t*>(hxAllocAligned(heap, 16, bytes));
  if (!block) return nullptr;
  Data* data = reinterpret_cast<Data*>(block);
  std::memset(static_cast<void*>(data), 0, sizeof(Data));
  data->node = node;
  data->playSpeed = node->playSpeed;
  data->window = reinterpret_cast<hxDualQuat*>(block + head);
  data->windowTimes = reinterpret_cast<float*>(block + head + 2 * uint64_t(tracks) * sizeof(hxDualQuat));
  reloadWindows(node->clip, data);
  // With current and start times at 0, this fills the windows for time 0 before any start.
  Player::updateKeys(node, data, 0.0f);
  return data;
}


void update(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes, hxAnimNodeData) {
  Data* data = dataOf(d);
  // A stopped player keeps its current time and windows, so evaluate keeps showing its last pose.
  if (!(data->flags & Player::kPlaying)) return;
  data->currentTime = t;
  Player::updateKeys(playerOf(node), data, data->startTime);
}

void evaluate(const hxAnimTreeNode* base, void* d, hxAnimScratchStack*, uint32_t jointCount, hxDualQuat* out,
              hxAnimNodes, hxAnimNodeData) {
  const Player* node = playerOf(base);
  const Data* data = dataOf(d);
  const float local = localTimeOf(node, rawTime(data, data->currentTime, data->startTime));
  const uint32_t tracks = node->clip->trackCount < jointCount ? node->clip->trackCount : jointCount;
  for (uint32_t i = 0; i < tracks; ++i) {
    const float timeA = data->windowTimes[2 * i];
    const float timeB = data->windowTimes[2 * i + 1];
    // u is the fraction of the way from window A to window B. For example, A 0.5, B 1.0 and local
    // 0.75 give 0.5. Equal times give u = 1, which shows B.
    const float u = timeB == timeA ? 1.0f : (local - timeA) / (timeB - timeA);
    const hxQuaternion* a = &data->window[2 * i].real;
    const hxQuaternion* b = &data->window[2 * i + 1].real;
    auto lerp = [u](const hxQuaternion& p, const hxQuaternion& q) {
      return hxQuaternion{p.x + (q.x - p.x) * u, p.y + (q.y - p.y) * u, p.z + (q.z - p.z) * u, p.w + (q.w - p.w) * u};
    };
    out[i] = hxDualQuat::normalise({lerp(a[0], b[0]), lerp(a[1], b[1])});
  }
  // Tracks beyond the joint count are ignored, and joints beyond the track count are set to
  // identity.
  hxAnimPoseFillIdentity(out, tracks, jointCount);
}

void start(const hxAnimTreeNode*, void* d, float t, hxAnimNodes, hxAnimNodeData) {
  Data* data = dataOf(d);
  data->flags |= Player::kPlaying;
  // A zero key cursor makes the next updateKeys reload the windows. start itself leaves the
  // windows as they are.
  data->keyCursor = 0;
  data->notifyCursor = 0;
  data->previousLocalTime = 0.0f;
  data->lastNotifyTime = 0.0f;
  data->localTime = 0.0f;
  data->startTime = t;
  data->currentTime = t;
}

void stop(const hxAnimTreeNode*, void* d, hxAnimNodes, hxAnimNodeData) { dataOf(d)->flags &= ~Player::kPlaying; }

void collectNotifies(const hxAnimTreeNode* base, void* d, hxAnimNotifyCallback callback, void* user, hxAnimNodes,
                     hxAnimNodeData) {
  const hxAnimClip* clip = playerOf(base)->clip;
  Data* data = dataOf(d);
  const uint32_t count = clip->notifyCount;
  const float local = data->localTime;
  // The local time goes back only on a wrap. The notifies from the cursor to the end fire first,
  // and collection then restarts from 0.
  if (data->lastNotifyTime > local) {  // wrapped since the last collection
    for (uint32_t i = data->notifyCursor; i < count; ++i) callback(clip, clip->notifies[i].time, clip->notifies[i].id, user);
    data->notifyCursor = 0;
    data->lastNotifyTime = 0.0f;
  }
  const float last = data->lastNotifyTime;
  uint32_t cursor = data->notifyCursor;
  // Notifies in the range (last, local] fire in table order. The loop stops at the first one past
  // local, so the table is read as sorted by time.
  for (uint32_t i = data->notifyCursor; i < count; ++i) {
    const float time = clip->notifies[i].time;
    if (time > local) break;
    if (time > last) {
      callback(clip, time, clip->notifies[i].id, user);
      cursor = i + 1;
    }
  }
  data->lastNotifyTime = local;
  data->notifyCursor = uint16_t(count ? cursor : 0);
}

void setPlaySpeed(const hxAnimTreeNode* base, void* d, float factor, uint32_t keepPosition, hxAnimNodes,
                  hxAnimNodeData) {
  const Player* node = playerOf(base);
  Data* data = dataOf(d);
  // The new speed is the factor times the node's own speed, so repeated calls do not compound.
  data->playSpeed = factor * node->playSpeed;
  if (!keepPosition) return;
  // startTime is moved so the stored local time stays the same at the new speed. For example,
  // local 1.0, current 10 and speed 2 give start 9.5. At speed 0 the start is left as it is.
  if (data->playSpeed != 0.0f) data->startTime = data->currentTime - data->localTime / data->playSpeed;
  Player::updateKeys(node, data, data->startTime);
}

void seekNotifies(const hxAnimTreeNode* base, void* d, float t, hxAnimNodes, hxAnimNodeData) {
  const Player* node = playerOf(base);
  Data* data = dataOf(d);
  const float local = localTimeOf(node, rawTime(data, t, data->startTime));
  const uint32_t count = node->clip->notifyCount;
  uint32_t passed = 0;
  while (passed < count && node->clip->notifies[passed].time <= local) ++passed;
  data->lastNotifyTime = local;
  // Once every notify has passed, the cursor wraps to 0. For example, 3 of 3 passed gives 0.
  data->notifyCursor = uint16_t(count ? passed % count : 0);
}

float getLength(const hxAnimTreeNode* node, void*, hxAnimNodes, hxAnimNodeData) { return playerOf(node)->clip->length; }

void setNormalisedTime(const hxAnimTreeNode* base, void* d, float cycleLength, float elapsed, float t, hxAnimNodes,
                       hxAnimNodeData) {
  const Player* node = playerOf(base);
  Data* data = dataOf(d);
  const float length = node->clip->length;
  // The cycle fraction elapsed maps onto the clip. For example, elapsed 0.5 of a 1 s cycle on a 2
  // s clip at speed 1 gives p = 1. That value is then wrapped or clamped as in localTimeOf.
  float p = cycleLength != 0.0f ? data->playSpeed * elapsed / cycleLength * length : 0.0f;
  if (node->loop) {
    p = length > 0.0f && std::isfinite(p) ? std::fmod(p, length) : 0.0f;
  } else {
    p = !(p > 0.0f) ? 0.0f : (p < length ? p : length);
  }
  const float base2 = (data->flags & Player::kPlaying) ? t : data->currentTime;
  // startTime is chosen so the raw time at t equals p, or at the current time while stopped. Speed
  // 0 leaves it unchanged.
  if (data->playSpeed != 0.0f) data->startTime = base2 - p / data->playSpeed;
}

void resetTime(const hxAnimTreeNode* node, void* d, float t, hxAnimNodes, hxAnimNodeData) {
  Data* data = dataOf(d);
  data->currentTime = t;
  data->startTime = 0.0f;
  // Zeroing the key cursor makes updateKeys reload the windows from the first key pairs.
  data->keyCursor = 0;
  data->notifyCursor = 0;
  data->lastNotifyTime = 0.0f;
  Player::updateKeys(playerOf(node), data, 0.0f);
}

void evaluateStatic(const hxAnimTreeNode* base, void*, hxAnimScratchStack*, uint32_t jointCount, hxDualQuat* out,
                    hxAnimNodes, hxAnimNodeData) {
  const hxAnimClip* clip = static_cast<const hxAnimTreeNodeStaticPose*>(base)->clip;
  const uint32_t tracks = clip->trackCount < jointCount ? clip->trackCount : jointCount;
  // For a static pose each track's transform is key i, which matches the K = T layout.
  for (uint32_t i = 0; i < tracks; ++i) out[i] = clip->keys[i];
  hxAnimPoseFillIdentity(out, tracks, jointCount);
}

float getStaticLength(const hxAnimTreeNode* node, void*, hxAnimNodes, hxAnimNodeData) {
  return static_cast<const hxAnimTreeNodeStaticPose*>(node)->clip->length;
}

hxAnimTreeNodeOps clipPlayerOps() {
  hxAnimTreeNodeOps ops = hxAnimTreeNodeBaseOps;
  ops.createInstanceData = createData;
  ops.releaseInstanceData = hxAnimNodeReleaseData;
  ops.update = update;
  // The interpolated update and evaluate are the same as the plain ones.
  ops.updateInterpolated = update;
  ops.evaluate = evaluate;
  ops.evaluateInterpolated = evaluate;
  ops.start = start;
  ops.stop = stop;
  ops.collectNotifies = collectNotifies;
  ops.setPlaySpeed = setPlaySpeed;
  ops.seekNotifies = seekNotifies;
  ops.getLength = getLength;
  ops.getInterpolatedLength = getLength;
  ops.setNormalisedTime = setNormalisedTime;
  ops.resetTime = resetTime;
  return ops;
}

hxAnimTreeNodeOps staticPoseOps() {
  hxAnimTreeNodeOps ops = hxAnimTreeNodeBaseOps;
  ops.evaluate = evaluateStatic;
  ops.evaluateInterpolated = evaluateStatic;
  ops.getLength = getStaticLength;
  ops.getInterpolatedLength = getStaticLength;
  return ops;
}

}  // namespace

const hxAnimTreeNodeOps hxAnimClipPlayerOps = clipPlayerOps();
const hxAnimTreeNodeOps hxAnimStaticPoseOps = staticPoseOps();

// This frees instance data with the same heap it was allocated from. The blend nodes and the clip
// player all use it.
void hxAnimNodeReleaseData(const hxAnimTreeNode*, void* data, hxHeap* heap) { hxFree(heap, data); }

void hxAnimPoseFillIdentity(hxDualQuat* pose, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; ++i) pose[i] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
}

void hxAnimTreeNodeClipPlayer::updateKeys(const hxAnimTreeNodeClipPlayer* node, hxAnimClipPlayerData* data,
                                          float startTime) {
  const hxAnimClip* clip = node->clip;
  const float x = rawTime(data, data->currentTime, startTime);
  const float local = localTimeOf(node, x);
  data->localTime = local;
  const float length = clip->length;
  // A non-looping player stops itself once the raw time reaches the end in either direction, or
  // when the clip length is not positive. x <= -length covers negative speeds.
  if (!node->loop && (!(length > 0.0f) || x >= length || x <= -length)) data->flags &= ~kPlaying;
  // A local time that went backwards, by a wrap or a rewind, cannot be played forward from the
  // current windows, so they are rebuilt from each track's first pair.
  if (data->previousLocalTime > local || data->keyCursor == 0) reloadWindows(clip, data);
  uint32_t cursor = data->keyCursor;
  // Each key whose fetch time has been reached slides its track's window: B becomes A, and the key
  // becomes the new B. This depends on the keys being in fetch-time order.
  while (cursor < clip->keyCount && clip->keyTimes[cursor].fetchTime <= local) {
    const uint32_t f = clip->trackIndices[cursor];
    data->window[2 * f] = data->window[2 * f + 1];
    data->window[2 * f + 1] = clip->keys[cursor];
    data->windowTimes[2 * f] = data->windowTimes[2 * f + 1];
    data->windowTimes[2 * f + 1] = clip->keyTimes[cursor].keyTime;
    ++cursor;
  }
  data->keyCursor = uint16_t(cursor);
  data->previousLocalTime = local;
}

float hxAnimTreeNodeClipPlayer::getInstanceDataCurrentPlayTime(const hxAnimClipPlayerData* data) {
  return localTimeOf(data->node, rawTime(data, data->currentTime, data->startTime));
}

void hxAnimTreeNodeClipPlayer::setInstanceDataStartTime(hxAnimClipPlayerData* data, float startTime, float currentTime) {
  // Zeroed cursors make updateKeys reload the windows at the new start.
  data->keyCursor = 0;
  data->notifyCursor = 0;
  data->startTime = startTime;
  data->currentTime = currentTime;
  updateKeys(data->node, data, startTime);
}

float hxAnimTreeNodeClipPlayer::getInstanceDataClipPlaySpeed(const hxAnimClipPlayerData* data) { return data->playSpeed; }

void hxAnimTreeNodeClipPlayer::setInstanceDataClipPlaySpeed(hxAnimClipPlayerData* data, float speed) {
  data->playSpeed = speed;
}

float hxAnimTreeNodeClipPlayer::getNotifyTime(const hxAnimTreeNodeClipPlayer* node, const char* name) {
  // This returns the first notify with the matching four-character code, or 0 when none matches,
  // which cannot be told apart from a notify at time 0.
  const uint32_t id = hxFourCC(name);
  const hxAnimClip* clip = node->clip;
  for (uint32_t i = 0; i < clip->notifyCount; ++i)
    if (clip->notifies[i].id == id) return clip->notifies[i].time;
  return 0.0f;
}
