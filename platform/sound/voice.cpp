// Voices, buffer queues, PCM and MS-ADPCM reading, and the mixer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/sound/internal.h"

namespace {

// Inclusive range of sample rates accepted by hxSndParseFormat for sources and by
// hxSndCreateSubmixVoice for submixes.
constexpr uint32_t kMinRate = 1000, kMaxRate = 200000;
// hxSndMix splits every request into passes of at most this many frames, and sum and writeWav's
// stack array hold 2 x this many samples, so this value sets both sizes.
constexpr uint32_t kPassFrames = 512;  // frames per mixing pass: the callback granularity
// Largest magnitude hxSndSetVolume and hxSndSetOutputMatrix accept, which is 2^24; NaN and
// infinity are refused separately.
constexpr float kMaxVolume = 16777216.0f;
// The de-click: a voice's level moves over 4 ms (192 frames at 48,000 Hz; under a pass at any
// sink rate).
constexpr uint32_t kRampMilliseconds = 4;

// The published MS-ADPCM step adaptation, indexed by the 4-bit code.
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};
// Floor on the step size after each adaptation, so a run of small codes cannot shrink the step to
// zero and lock the decoder on one value.
constexpr int32_t kMinDelta = 16;
// Keeps delta x 768 (the largest adaptation step) inside 32 bits on hostile data.
constexpr int32_t kMaxDelta = 0x7FFFFFFF / 768;

// Holds the engine whose callbacks this thread is running. hxSndDestroyVoice refuses on a match
// because it waits for inCallbacks to reach zero, and the thread inside deliver is the one holding
// that count, so the wait would never end.
thread_local hxSndEngine* tDelivering = nullptr;
// One counter for all engines and voice kinds: the first submix made is "submix1" and a source
// made next is "source2".
std::atomic<uint32_t> gSerial{0};

// Little-endian readers. i16At reinterprets the 16 bits as signed, so the bytes FF FF read as -1.
uint32_t u16At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
int32_t i16At(const uint8_t* p) { return int16_t(uint16_t(u16At(p))); }
uint32_t u32At(const uint8_t* p) { return u16At(p) | u16At(p + 2) << 16; }

const char* nameOf(const hxSndVoice* v) { return v ? v->name : "-"; }

// fetch_add returns the value before the increment, so the +1 makes names count from 1.
void nameVoice(hxSndVoice* v, const char* kind) {
  snprintf(v->name, sizeof(v->name), "%s%u", kind, gSerial.fetch_add(1) + 1);
}

bool finiteValue(float v) { return std::isfinite(v); }

// The voice a send list names: null or empty means the mastering voice. Only the mastering voice
// or, for a source, a submix voice of the same engine.
bool resolveSend(hxSndEngine* e, const hxSndSends* sends, bool allowSubmix, hxSndVoice** output) {
  // Reads e->submixes, so callers hold the engine lock. The mastering voice is allowed for any
  // caller; a submix is allowed only when allowSubmix is true and it is listed in this engine's
  // submixes, which turns away voices of other engines and destroyed ones.
  if (!sends || sends->count == 0) {
    *output = e->master;
    return true;
  }
  // Only a single send is supported; two or more, or a count with no array, is refused.
  if (sends->count != 1 || !sends->sends) return false;
  hxSndVoice* o = sends->sends[0].output;
  if (o && o == e->master) {
    *output = o;
    return true;
  }
  if (!allowSubmix || !o) return false;
  for (hxSndVoice* s : e->submixes)
    if (s == o) {
      *output = o;
      return true;
    }
  return false;
}

// Removes the first match only and keeps the order of the rest, which is the order the mixer
// visits sources in.
void removeFrom(std::vector<hxSndVoice*>& list, hxSndVoice* v) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == v) {
      list.erase(list.begin() + long(i));
      return;
    }
}

void push(hxSndEngine* e, hxSndVoice* v, uint32_t kind, void* context) {
  // No callback means no events. quiet is set while fadeOut previews a voice, so that preview
  // raises none.
  if (v->callback && !e->quiet) e->events.push_back({v, kind, context});
}

// Decodes block b of the buffer into the voice's block unless it holds it already.
const int16_t* adpcmBlock(hxSndVoice* v, const hxSndQueued& q, uint32_t b) {
  // The decoded block is cached by data pointer and block index. fetch clears blockData at each
  // buffer start, so a new buffer at a reused address is decoded again.
  const hxSndFormat& fmt = v->format;
  if (v->blockData != q.buffer.audioData || v->blockIndex != b) {
    const size_t offset = size_t(b) * fmt.blockAlign;
    // The last block of a buffer may be short: with blockAlign 256 and 600 bytes, block 2 is
    // decoded from its remaining 88 bytes.
    const uint32_t size = uint32_t(std::min<size_t>(fmt.blockAlign, q.buffer.audioBytes - offset));
    // A bad predictor is logged only once per voice; the block itself comes back as zeros each
    // time.
    if (!hxSndDecodeAdpcmBlock(fmt, q.buffer.audioData + offset, size, v->block.data()) && !v->loggedPredictor) {
      v->loggedPredictor = true;
      hxSndNote("sound: %s: MS-ADPCM block %u has a predictor index of 7 or more; it plays as silence\n", v->name,
                b);
    }
    v->blockData = q.buffer.audioData;
    v->blockIndex = b;
  }
  return v->block.data();
}

// Reads frames [f, f + n) of buffer q (inside its data) as floats, channels interleaved.
void readRun(hxSndVoice* v, const hxSndQueued& q, uint32_t f, uint32_t n, float* out) {
  // 8-bit PCM is unsigned and centred on 128, so 0 maps to -1.0 and 255 to 0.9921875. 16-bit PCM
  // is signed little-endian divided by 32768.
  const hxSndFormat& fmt = v->format;
  const uint8_t* data = q.buffer.audioData;
  const uint32_t ch = fmt.channels;
  if (fmt.tag == hxSndFormatPcm && fmt.bits == 8) {
    const uint8_t* p = data + size_t(f) * ch;
    for (uint32_t k = 0; k < n * ch; ++k) out[k] = float(int32_t(p[k]) - 128) * (1.0f / 128.0f);
  } else if (fmt.tag == hxSndFormatPcm) {
    const uint8_t* p = data + size_t(f) * ch * 2;
    for (uint32_t k = 0; k < n * ch; ++k) out[k] = float(i16At(p + 2 * k)) * (1.0f / 32768.0f);
  } else {
    // ADPCM runs may cross block boundaries. With 500 samples per block, f 498 and n 5 take frames
    // 498 and 499 of block 0, then frames 0 to 2 of block 1.
    while (n > 0) {
      const uint32_t b = f / fmt.samplesPerBlock, within = f % fmt.samplesPerBlock;
      const uint32_t count = std::min(n, fmt.samplesPerBlock - within);
      const int16_t* s = adpcmBlock(v, q, b) + size_t(within) * ch;
      for (uint32_t k = 0; k < count * ch; ++k) out[k] = float(s[k]) * (1.0f / 32768.0f);
      out += count * ch;
      f += count;
      n -= count;
    }
  }
}

// Reads up to n further frames of the queue into out, raising the buffer events it passes;
// returns the frames read (fewer when the queue runs dry).
uint32_t fetch(hxSndEngine* e, hxSndVoice* v, float* out, uint32_t n) {
  // Each buffer is handled in this order: BufferStart on first visit, a loop wrap if the cursor
  // sits on loopEnd, a read up to the current limit, and once nothing is left, BufferEnd and
  // removal from the ring.
  const uint32_t ch = v->format.channels;
  uint32_t got = 0;
  while (got < n && v->reading.count > 0) {
    hxSndQueued& q = v->reading.queue[v->reading.head];
    if (!q.started) {
      q.started = true;
      q.cursor = q.buffer.playBegin;
      v->blockData = nullptr;  // the caller may reuse memory between buffers
      push(e, v, hxSndEventBufferStart, q.buffer.context);
    }
    // The wrap happens before reading, so a loop of 20 to 60 with one pass over frames 0 to 100
    // reads 0 to 60, jumps back, then reads 20 to 100: 140 frames in all.
    if (q.loopsLeft > 0 && q.cursor == q.loopEnd) {
      q.cursor = q.loopBegin;
      if (q.loopsLeft != hxSndLoopInfinite) --q.loopsLeft;
      // A very short loop turns many times a pass: its events are capped to bound the pass.
      if (v->reading.loopEndsThisPass < hxSndMaxLoopEndsPerPass) {
        ++v->reading.loopEndsThisPass;
        push(e, v, hxSndEventLoopEnd, q.buffer.context);
      }
    }
    // While loops remain, reading stops at loopEnd so the wrap above can run; after the last loop
    // it goes on to playEnd.
    const uint32_t limit = q.loopsLeft > 0 && q.cursor < q.loopEnd ? q.loopEnd : q.playEnd;
    if (q.cursor < limit) {
      const uint32_t count = std::min(n - got, limit - q.cursor);
      readRun(v, q, q.cursor, count, out + size_t(got) * ch);
      q.cursor += count;
      got += count;
      continue;
    }
    // An empty buffer has cursor and playEnd both 0, so it raises BufferStart and BufferEnd in the
    // same call without giving any frames.
    push(e, v, hxSndEventBufferEnd, q.buffer.context);
    if (q.buffer.flags & hxSndEndOfStream) push(e, v, hxSndEventStreamEnd, nullptr);
    v->reading.head = (v->reading.head + 1) % hxSndMaxQueuedBuffers;
    --v->reading.count;
  }
  return got;
}

// Mixes up to frames output frames of the voice: the window (cur, nxt) and the source frames the
// pass moves through are read into the engine's scratch, then interpolated. Frame i gets gains,
// or on a ramp gains + slope x (i + 1). Returns false when the queue ran dry (the rest of the pass
// is silent for this voice).
template <uint32_t Ch, bool Ramp>
bool mixRun(hxSndEngine* e, hxSndVoice* v, float* sum, uint32_t frames, uint64_t step, const float* gains,
            const float* slope) {
  // s holds, in order, the carried window frames cur and nxt, then the frames fetched this run,
  // then one held copy. A position's integer part indexes this array from the window's first
  // frame.
  float* s = e->source.data();
  uint32_t have = 0;
  if (v->reading.curValid) {
    for (uint32_t c = 0; c < Ch; ++c) s[c] = v->reading.cur[c];
    have = 1;
    if (v->reading.nxtValid) {
      for (uint32_t c = 0; c < Ch; ++c) s[Ch + c] = v->reading.nxt[c];
      have = 2;
    }
  } else {
    // With no window, reading begins exactly on the queue's next frame.
    v->reading.frac = 0.0;
  }
  // Positions in 32.32 fixed point from the window's first frame.
  const uint64_t frac = uint64_t(v->reading.frac * 4294967296.0);
  // Source frames this run touches, counting the one after the last position. With frac 0, a step
  // of 0.5 (2^31) and 512 frames: (512 x 2^31) >> 32 = 256, so need is 258; a full window of 2
  // leaves 256 to fetch.
  const uint32_t need = uint32_t((frac + frames * step) >> 32) + 2;
  if (need > have) have += fetch(e, v, s + size_t(have) * Ch, need - have);
  if (have == 0) {
    v->reading.curValid = v->reading.nxtValid = false;
    return false;
  }
  // The last frame once more, so that every position before it has a frame after it: the
  // queue's last frame is held.
  for (uint32_t c = 0; c < Ch; ++c) s[size_t(have) * Ch + c] = s[size_t(have - 1) * Ch + c];
  // Output frame i lies at frac + i x step, which must stay below have. valid is the count of such
  // positions: with have 10, frac 0 and step 1.0, valid is 10. Frames after that get nothing, and
  // that silence is how a dry queue sounds.
  const uint64_t span = (uint64_t(have) << 32) - frac;
  const uint32_t valid = uint32_t(std::min<uint64_t>(frames, (span + step - 1) / step));
  // Locals the compiler can keep in registers: the sum may alias neither.
  float g0 = gains[0], g1 = gains[1], g2 = gains[2 % (2 * Ch)], g3 = gains[3 % (2 * Ch)];
  const float* __restrict src = s;
  float* __restrict out = sum;
  uint64_t pos = frac;
  for (uint32_t i = 0; i < valid; ++i, pos += step) {
    if constexpr (Ramp) {
      // The gain of frame i is gains + slope x (i + 1). After n frames it ends at gains + slope x
      // n, which is what rampGain gives once mixVoice takes n off rampLeft, so successive runs
      // join without a step.
      const float along = float(i + 1);
      g0 = gains[0] + slope[0] * along;
      g1 = gains[1] + slope[1] * along;
      g2 = gains[2 % (2 * Ch)] + slope[2 % (2 * Ch)] * along;
      g3 = gains[3 % (2 * Ch)] + slope[3 % (2 * Ch)] * along;
    }
    const uint32_t at = uint32_t(pos >> 32);
    const float t = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
    const float* a = src + size_t(at) * Ch;
    if constexpr (Ch == 1) {
      const float x = a[0] + (a[1] - a[0]) * t;
      out[2 * i] += g0 * x;
      out[2 * i + 1] += g1 * x;
    } else {
      const float l = a[0] + (a[2] - a[0]) * t, r = a[1] + (a[3] - a[1]) * t;
      out[2 * i] += g0 * l + g1 * r;
      out[2 * i + 1] += g2 * l + g3 * r;
    }
  }
  // at is the frame the next position falls in; it becomes the next run's cur, and the fractional
  // part is kept in frac.
  const uint32_t at = uint32_t(pos >> 32);
  v->reading.frac = double(uint32_t(pos)) / 4294967296.0;
  // The window is kept only if the whole run was mixed and at is a real frame. nxt must also be
  // real, not the held copy, since that copy is only a repeat of the last frame.
  v->reading.curValid = valid == frames && at < have;
  v->reading.nxtValid = v->reading.curValid && at + 1 < have;
  for (uint32_t c = 0; v->reading.curValid && c < Ch; ++c) v->reading.cur[c] = s[size_t(at) * Ch + c];
  for (uint32_t c = 0; v->reading.nxtValid && c < Ch; ++c) v->reading.nxt[c] = s[size_t(at + 1) * Ch + c];
  return v->reading.curValid;
}

// The voice's own gain k where its ramp stands now.
float rampGain(const hxSndEngine* e, const hxSndVoice* v, uint32_t k) {
  // rampLeft equal to rampFrames gives rampFrom and 0 gives rampTo. Levels in between are linear;
  // at 48 frames left of 192, the result is three quarters of the way to rampTo.
  return v->rampTo[k] + (v->rampFrom[k] - v->rampTo[k]) * float(v->rampLeft) / float(e->rampFrames);
}

// Mixes frames output frames of the voice with its own gains moving toward target: a fresh voice
// takes them at once, any other ramps to them over the engine's ramp from where its gains stand.
// The submix's volume applies as it stands.
template <uint32_t Ch>
void mixVoice(hxSndEngine* e, hxSndVoice* v, float* sum, uint32_t frames, const float* target) {
  // target is compared with rampTo, not with the level heard now, so a ramp already heading to the
  // same target goes on untouched.
  bool moved = false;
  for (uint32_t k = 0; k < 2 * Ch; ++k) moved = moved || target[k] != v->rampTo[k];
  if (v->fresh) {
    for (uint32_t k = 0; k < 2 * Ch; ++k) v->rampFrom[k] = v->rampTo[k] = target[k];
    v->rampLeft = 0;
    v->fresh = false;
  } else if (moved) {
    for (uint32_t k = 0; k < 2 * Ch; ++k) {
      v->rampFrom[k] = rampGain(e, v, k);
      v->rampTo[k] = target[k];
    }
    v->rampLeft = e->rampFrames;
  }
  // The submix volume is applied without a ramp, so a change to it takes effect at the next pass
  // boundary in one step.
  const float bus = v->output == e->master ? 1.0f : v->output->volume;
  // Source frames per output frame: a 22050 Hz source at ratio 1 on a 44100 Hz engine gives 0.5, a
  // step of 2^31.
  const double ratio = double(v->format.rate) * double(v->ratio) / double(e->rate);
  const uint64_t step = uint64_t(std::llround(ratio * 4294967296.0));
  // Output frames per run, so that the source frames of a run fit the scratch.
  const double room = double(hxSndScratchFrames - 3) / ratio;
  const uint32_t run = room < 1.0 ? 1 : (room > frames ? frames : uint32_t(room));
  for (uint32_t done = 0, n = 0; done < frames; done += n) {
    n = std::min(run, frames - done);
    float gains[4], slope[4];
    bool more;
    if (v->rampLeft > 0) {
      // A ramp segment is cut to end exactly where the ramp ends. With 192 ramp frames in a
      // 512-frame pass, 192 frames are mixed ramped and the remaining 320 with flat gains.
      n = std::min(n, v->rampLeft);
      for (uint32_t k = 0; k < 2 * Ch; ++k) {
        gains[k] = bus * rampGain(e, v, k);
        slope[k] = bus * (v->rampTo[k] - v->rampFrom[k]) / float(e->rampFrames);
      }
      more = mixRun<Ch, true>(e, v, sum + 2 * size_t(done), n, step, gains, slope);
      v->rampLeft -= n;
    } else {
      for (uint32_t k = 0; k < 2 * Ch; ++k) gains[k] = bus * v->rampTo[k];
      more = mixRun<Ch, false>(e, v, sum + 2 * size_t(done), n, step, gains, nullptr);
    }
    // The queue ran dry and the window is cleared, so the rest of the pass stays silent for this
    // voice.
    if (!more) return;
  }
}

// A source's target gains are its volume times each matrix entry, for 2 x channels entries.
template <uint32_t Ch>
void mixSource(hxSndEngine* e, hxSndVoice* v, float* sum, uint32_t frames) {
  float target[4];
  for (uint32_t k = 0; k < 2 * Ch; ++k) target[k] = v->volume * v->matrix[k];
  mixVoice<Ch>(e, v, sum, frames, target);
}

// A started voice that is heard mid-wave does not stop in one step: the engine's ramp of frames
// it would play next fade to silence, read from where it stands without moving it (its place,
// queue and window are put back, and no callback is raised), and are heard from the next frame
// mixed, after it stopped or was destroyed. Under the engine's lock.
void fadeOut(hxSndEngine* e, hxSndVoice* v) {
  // Only a voice that has been heard and still holds a window has a level to fade; a fresh,
  // stopped or drained voice is left as it is.
  if (!v->running || v->fresh || !v->reading.curValid || e->rampFrames == 0) return;
  e->savedReading = v->reading;

  const uint32_t n = e->rampFrames;
  const float silence[4] = {};
  // rampTo is set to zero before mixVoice runs. The silence target then equals rampTo, so mixVoice
  // sees no move and uses this ramp instead of starting its own.
  for (uint32_t k = 0; k < 4; ++k) {
    v->rampFrom[k] = rampGain(e, v, k);
    v->rampTo[k] = 0.0f;
  }
  v->rampLeft = n;
  std::fill(e->tailScratch.begin(), e->tailScratch.end(), 0.0f);
  e->quiet = true;
  if (v->format.channels == 1)
    mixVoice<1>(e, v, e->tailScratch.data(), n, silence);
  else
    mixVoice<2>(e, v, e->tailScratch.data(), n, silence);
  e->quiet = false;
  // Fades add into the tail, so several voices stopped in the same gap between passes are heard
  // together. Each fade is rampFrames long, which is the whole tail.
  for (uint32_t k = 0; k < 2 * n; ++k) e->tail[k] += e->tailScratch[k];
  e->tailFrames = n;

  // Restoring reading undoes the cursor, queue and window the preview advanced. The ADPCM block
  // cache is not restored, but it is keyed by pointer and index, so a stale entry is decoded again
  // when needed.
  v->reading = e->savedReading;
  // Silent now: a resume rises from silence.
  v->rampLeft = 0;
}

// Adds the faded ends still to be heard to the first frames of the sum.
void mixTail(hxSndEngine* e, float* sum, uint32_t frames) {
  // Consumes the front of the tail. With 192 frames pending and a 100-frame pass, 100 are added,
  // the other 92 move to the front, and the vacated end is zeroed for the next fade to add into.
  const uint32_t n = std::min(frames, e->tailFrames);
  if (n == 0) return;
  float* tail = e->tail.data();
  for (uint32_t k = 0; k < 2 * n; ++k) sum[k] += tail[k];
  const uint32_t rest = e->tailFrames - n;
  std::copy(tail + 2 * n, tail + 2 * e->tailFrames, tail);
  std::fill(tail + 2 * rest, tail + 2 * e->tailFrames, 0.0f);
  e->tailFrames = rest;
}

float clip(float v) { return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v); }

void writeWav(hxSndEngine* e, const float* frames, uint32_t count) {
  // count is at most kPassFrames, since hxSndMix never passes more; samples are stereo 16-bit, 4
  // bytes per frame.
  int16_t samples[2 * kPassFrames];
  // x 32768 so 16-bit sources come back as they were; the clipped 1.0 becomes 32767.
  for (uint32_t k = 0; k < 2 * count; ++k) samples[k] = int16_t(std::min(32767L, std::lround(frames[k] * 32768.0f)));
  // wavFrames counts only passes written in full.
  if (fwrite(samples, 4, count, e->wav) == count) e->wavFrames += count;
}

// Runs without the engine lock, so callbacks may call back into voice functions that take it.
void deliver(hxSndEngine* e) {
  tDelivering = e;
  for (const hxSndEvent& ev : e->events) {
    // A voice destroyed after this pass is still in memory, because destroy waits for inCallbacks,
    // but its events are dropped.
    if (ev.voice->dead.load(std::memory_order_acquire)) continue;
    hxSndVoiceCallback* cb = ev.voice->callback;
    switch (ev.kind) {
      case hxSndEventPassStart: cb->onPassStart(0); break;
      case hxSndEventPassEnd: cb->onPassEnd(); break;
      case hxSndEventStreamEnd: cb->onStreamEnd(); break;
      case hxSndEventBufferStart: cb->onBufferStart(ev.context); break;
      case hxSndEventBufferEnd: cb->onBufferEnd(ev.context); break;
      case hxSndEventLoopEnd: cb->onLoopEnd(ev.context); break;
    }
  }
  tDelivering = nullptr;
}

void mixPass(hxSndEngine* e, float* out, uint32_t frames) {
  std::unique_lock<std::mutex> l(e->lock);
  // Every pass starts with an empty event list and zeroed sum; events are raised only for the pass
  // being mixed.
  e->events.clear();
  e->touched.clear();
  float* sum = e->sum.data();
  std::fill(sum, sum + 2 * frames, 0.0f);
  if (e->started) {
    for (hxSndVoice* v : e->sources) {
      const size_t first = e->events.size();
      // Resets the cap fetch puts on LoopEnd events, so it counts per pass.
      v->reading.loopEndsThisPass = 0;
      if (v->running) push(e, v, hxSndEventPassStart, nullptr);
      // BufferEnd events for buffers taken off by hxSndFlushSourceBuffers are raised here, in the
      // pass after the flush, even for a stopped voice.
      for (void* context : v->flushed) push(e, v, hxSndEventBufferEnd, context);
      v->flushed.clear();
      if (v->running) {
        if (v->format.channels == 1)
          mixSource<1>(e, v, sum, frames);
        else
          mixSource<2>(e, v, sum, frames);
        push(e, v, hxSndEventPassEnd, nullptr);
      }
      // A voice with events this pass is counted in inCallbacks until deliver finishes, which
      // makes hxSndDestroyVoice wait instead of freeing it under a running callback.
      if (e->events.size() > first) {
        ++v->inCallbacks;
        e->touched.push_back(v);
      }
    }
    mixTail(e, sum, frames);
    e->framesMixed += frames;
  }
  // With the engine not started or no mastering voice, the output is silence, and no voices
  // advance because the loop above was skipped.
  const float master = e->started && e->master ? e->master->volume : 0.0f;
  for (uint32_t k = 0; k < 2 * frames; ++k) sum[k] = clip(sum[k] * master);
  if (out) memcpy(out, sum, sizeof(float) * 2 * frames);
  if (e->wav) writeWav(e, sum, frames);
  if (e->touched.empty()) return;
  // The lock is dropped for delivery, then taken back to release the counts. notify_all wakes
  // destroy calls waiting in idle.
  l.unlock();
  deliver(e);
  l.lock();
  for (hxSndVoice* v : e->touched) --v->inCallbacks;
  l.unlock();
  e->idle.notify_all();
}

// Shared checks of the calls on one source voice; locks the engine.
hxSndResult sourceCall(hxSndVoice* v, std::unique_lock<std::mutex>* l) {
  // A null voice returns without locking. Otherwise the lock is taken before the kind check, so
  // the caller holds it through to its log line whatever the result.
  if (!v) return hxSndErrorInvalidArg;
  *l = std::unique_lock<std::mutex>(v->engine->lock);
  return v->kind == hxSndKind::Source ? hxSndOk : hxSndErrorInvalidCall;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Formats and MS-ADPCM

hxSndResult hxSndParseFormat(const void* bytes, uint32_t size, hxSndFormat* out) {
  // Reads a little-endian format header at fixed offsets: tag 0, channels 2, rate 4, block align
  // 12, bits 14, extra size 16.
  if (!bytes || size < hxSndFormatHeaderBytes) return hxSndErrorInvalidArg;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  hxSndFormat f{};
  f.tag = u16At(p);
  f.channels = u16At(p + 2);
  f.rate = u32At(p + 4);
  f.blockAlign = u16At(p + 12);
  f.bits = u16At(p + 14);
  const uint32_t extra = u16At(p + 16);
  if (f.channels < 1 || f.channels > 2 || f.rate < kMinRate || f.rate > kMaxRate) return hxSndErrorUnsupportedFormat;
  if (f.tag == hxSndFormatPcm) {
    // PCM must have whole-frame blocks: stereo 16-bit needs blockAlign 4.
    if ((f.bits != 8 && f.bits != 16) || f.blockAlign != f.channels * f.bits / 8) return hxSndErrorUnsupportedFormat;
  } else if (f.tag == hxSndFormatAdpcm) {
    if (f.bits != 4 || extra < hxSndAdpcmFormatBytes - hxSndFormatHeaderBytes) return hxSndErrorUnsupportedFormat;
    if (size < hxSndAdpcmFormatBytes) return hxSndErrorInvalidArg;
    // Each ADPCM block begins with 7 header bytes per channel (predictor, delta and two samples),
    // so it must be longer than that.
    if (f.blockAlign <= 7 * f.channels) return hxSndErrorUnsupportedFormat;
    f.samplesPerBlock = u16At(p + 18);
    // The header gives 2 frames and each remaining byte gives 2 codes. Mono blockAlign 256 needs
    // (256 - 7) x 2 + 2 = 500 samples per block; stereo 512 gives (512 - 14) x 2 / 2 + 2 = 500.
    // Exactly 7 coefficient pairs are required.
    if (u16At(p + 20) != 7 || f.samplesPerBlock != (f.blockAlign - 7 * f.channels) * 2 / f.channels + 2)
      return hxSndErrorUnsupportedFormat;
    for (uint32_t k = 0; k < 7; ++k) {
      f.coef[k][0] = i16At(p + 22 + 4 * k);
      f.coef[k][1] = i16At(p + 24 + 4 * k);
    }
  } else {
    return hxSndErrorUnsupportedFormat;
  }
  *out = f;
  return hxSndOk;
}

uint32_t hxSndFramesIn(const hxSndFormat& f, uint32_t size) {
  // PCM rounds down to whole frames. An ADPCM partial block counts if it holds at least its
  // header: mono blockAlign 256 with 600 bytes gives 2 x 500 + 2 + (88 - 7) x 2 = 1164.
  if (f.tag == hxSndFormatPcm) return size / f.blockAlign;
  const uint64_t whole = uint64_t(size / f.blockAlign) * f.samplesPerBlock;
  const uint32_t rest = size % f.blockAlign, header = 7 * f.channels;
  const uint64_t frames = whole + (rest >= header ? 2 + (rest - header) * 2 / f.channels : 0);
  // Saturates rather than wraps when the count passes 32 bits.
  return frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(frames);
}

bool hxSndDecodeAdpcmBlock(const hxSndFormat& f, const uint8_t* data, uint32_t size, int16_t* out) {
  const uint32_t ch = f.channels, frames = hxSndFramesIn(f, size);
  if (frames == 0) return true;
  int32_t coef1[2], coef2[2], delta[2], s1[2], s2[2];
  // The header is laid out field by field, each interleaved by channel: predictors, then deltas,
  // then first samples, then second samples. The second sample is the older one, so it is written
  // as frame 0.
  for (uint32_t c = 0; c < ch; ++c) {
    const uint32_t predictor = data[c];
    // A predictor past the 7 coefficient pairs zeroes the whole block and reports failure.
    if (predictor >= 7) {
      memset(out, 0, sizeof(int16_t) * frames * ch);
      return false;
    }
    coef1[c] = f.coef[predictor][0];
    coef2[c] = f.coef[predictor][1];
    delta[c] = i16At(data + ch + 2 * c);
    s1[c] = i16At(data + 3 * ch + 2 * c);
    s2[c] = i16At(data + 5 * ch + 2 * c);
    out[c] = int16_t(s2[c]);
    out[ch + c] = int16_t(s1[c]);
  }
  const uint8_t* codes = data + 7 * ch;
  // One 4-bit code of channel c: the prediction, then the step it scales, then the next step.
  auto expand = [&](uint32_t c, int32_t code) {
    const int32_t predicted = int32_t((int64_t(s1[c]) * coef1[c] + int64_t(s2[c]) * coef2[c]) >> 8);
    // A code of 8 or more is negative in two's complement, so 0xF means -1 x delta.
    int32_t value = predicted + (code >= 8 ? code - 16 : code) * delta[c];
    value = value > 32767 ? 32767 : (value < -32768 ? -32768 : value);
    s2[c] = s1[c];
    s1[c] = value;
    int32_t next = (kAdaptation[code] * delta[c]) >> 8;
    delta[c] = next < kMinDelta ? kMinDelta : (next > kMaxDelta ? kMaxDelta : next);
    return int16_t(value);
  };
  // High nibble first: a mono byte holds two frames, a stereo byte one frame (left, right).
  if (ch == 1) {
    // Mono frames are 2 plus twice the code bytes, always even, so the pairs cover them exactly.
    for (uint32_t k = 2; k + 1 < frames; k += 2, ++codes) {
      out[k] = expand(0, *codes >> 4);
      out[k + 1] = expand(0, *codes & 0xF);
    }
  } else {
    for (uint32_t k = 2; k < frames; ++k, ++codes) {
      out[2 * k] = expand(0, *codes >> 4);
      out[2 * k + 1] = expand(1, *codes & 0xF);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Voice creation and destruction

hxSndResult hxSndCreateMasteringVoice(hxSndEngine* e, hxSndVoice** out, uint32_t channels, uint32_t rate) {
  hxSndResult r = hxSndOk;
  hxSndVoice* v = nullptr;
  if (out) *out = nullptr;
  // The mastering voice accepts 0 or 2 channels and a rate of 0 or the engine's own, and only one
  // may exist per engine.
  if (!e || !out || (channels != 0 && channels != 2)) {
    r = hxSndErrorInvalidArg;
  } else {
    std::lock_guard<std::mutex> l(e->lock);
    if (!e->initialized || e->master) {
      r = hxSndErrorInvalidCall;
    } else if (rate != 0 && rate != e->rate) {
      r = hxSndErrorInvalidArg;
    } else if (!hxSndShouldFail(hxSndFaultCreateMasteringVoice, &r)) {
      v = new (std::nothrow) hxSndVoice;
      if (!v) {
        r = hxSndErrorOutOfMemory;
      } else {
        v->engine = e;
        v->kind = hxSndKind::Mastering;
        v->rate = e->rate;
        snprintf(v->name, sizeof(v->name), "master");
        e->master = v;
        hxSndLiveVoices.fetch_add(1);
        *out = v;
      }
    }
  }
  hxSndLogCall("createMasteringVoice(%u,%u) = %d %s\n", channels, rate, r, nameOf(v));
  return r;
}

hxSndResult hxSndCreateSubmixVoice(hxSndEngine* e, hxSndVoice** out, uint32_t channels, uint32_t rate,
                                   const hxSndSends* sends) {
  hxSndResult r = hxSndOk;
  hxSndVoice* v = nullptr;
  if (out) *out = nullptr;
  // Submixes must be stereo. allowSubmix is false below, so a submix can feed only the mastering
  // voice, never another submix.
  if (!e || !out || channels != 2 || rate < kMinRate || rate > kMaxRate) {
    r = hxSndErrorInvalidArg;
  } else {
    std::lock_guard<std::mutex> l(e->lock);
    hxSndVoice* output = nullptr;
    if (!e->master) {
      r = hxSndErrorInvalidCall;
    } else if (!resolveSend(e, sends, false, &output)) {
      r = hxSndErrorInvalidArg;
    } else if (!hxSndShouldFail(hxSndFaultCreateSubmixVoice, &r)) {
      v = new (std::nothrow) hxSndVoice;
      if (!v) {
        r = hxSndErrorOutOfMemory;
      } else {
        v->engine = e;
        v->kind = hxSndKind::Submix;
        v->rate = rate;
        v->output = output;
        // inputs counts the voices feeding an output; hxSndDestroyVoice refuses a voice while this
        // count is above zero.
        ++output->inputs;
        nameVoice(v, "submix");
        e->submixes.push_back(v);
        hxSndLiveVoices.fetch_add(1);
        *out = v;
      }
    }
  }
  hxSndLogCall("createSubmixVoice(%u,%u,%s) = %d %s\n", channels, rate,
               sends && sends->count && sends->sends ? nameOf(sends->sends[0].output) : "-", r, nameOf(v));
  return r;
}

hxSndResult hxSndCreateSourceVoice(hxSndEngine* e, hxSndVoice** out, const void* format, uint32_t formatBytes,
                                   uint32_t flags, float maxRatio, hxSndVoiceCallback* callback,
                                   const hxSndSends* sends) {
  hxSndResult r = hxSndOk;
  hxSndVoice* v = nullptr;
  hxSndFormat f{};
  if (out) *out = nullptr;
  // The format is parsed before the lock is taken, and a parse error is returned as is.
  if (!e || !out || !finiteValue(maxRatio) || maxRatio < hxSndMinFrequencyRatio || maxRatio > hxSndMaxFrequencyRatio) {
    r = hxSndErrorInvalidArg;
  } else if ((r = hxSndParseFormat(format, formatBytes, &f)) == hxSndOk) {
    std::lock_guard<std::mutex> l(e->lock);
    hxSndVoice* output = nullptr;
    if (!e->master) {
      r = hxSndErrorInvalidCall;
    } else if (!resolveSend(e, sends, true, &output)) {
      r = hxSndErrorInvalidArg;
    } else if (!hxSndShouldFail(hxSndFaultCreateSourceVoice, &r)) {
      v = new (std::nothrow) hxSndVoice;
      if (!v) {
        r = hxSndErrorOutOfMemory;
      } else {
        v->engine = e;
        v->kind = hxSndKind::Source;
        v->format = f;
        v->channels = f.channels;
        v->rate = f.rate;
        v->flags = flags;
        v->maxRatio = maxRatio;
        v->callback = callback;
        v->output = output;
        // Default routing: a mono source goes to both sides at full level, and a stereo source
        // uses the identity matrix.
        if (f.channels == 1) {
          v->matrix[0] = v->matrix[1] = 1.0f;
        } else {
          v->matrix[0] = v->matrix[3] = 1.0f;
        }
        // One decoded block of scratch per ADPCM voice, used by adpcmBlock.
        if (f.tag == hxSndFormatAdpcm) v->block.resize(size_t(f.samplesPerBlock) * f.channels);
        ++output->inputs;
        nameVoice(v, "source");
        e->sources.push_back(v);
        hxSndLiveVoices.fetch_add(1);
        *out = v;
      }
    }
  }
  hxSndLogCall("createSourceVoice(tag=%u,ch=%u,rate=%u,bits=%u,align=%u,flags=0x%x,max=%g,%s,%s) = %d %s\n", f.tag,
               f.channels, f.rate, f.bits, f.blockAlign, flags, double(maxRatio), callback ? "callback" : "-",
               sends && sends->count && sends->sends ? nameOf(sends->sends[0].output) : "-", r, nameOf(v));
  return r;
}

hxSndResult hxSndDestroyVoice(hxSndVoice* v) {
  if (!v) return hxSndErrorInvalidArg;
  hxSndEngine* e = v->engine;
  char name[sizeof(v->name)];
  // The name is copied first so the log line after delete never reads freed memory.
  memcpy(name, v->name, sizeof(name));
  hxSndResult r = hxSndOk;
  if (tDelivering == e) {
    r = hxSndErrorInvalidCall;
    hxSndNote("sound: %s destroyed from inside a callback; refused\n", name);
  } else {
    std::unique_lock<std::mutex> l(e->lock);
    if (v->inputs > 0) {
      r = hxSndErrorInvalidCall;
    } else {
      // The order matters. The fade is taken while the voice is still intact. dead hides its
      // pending events. Leaving the lists stops later passes from mixing it. The wait lets any
      // deliver still running finish with it, and delete runs outside the lock.
      if (v->kind == hxSndKind::Source) fadeOut(e, v);
      v->dead.store(true, std::memory_order_release);
      if (v->kind == hxSndKind::Source) removeFrom(e->sources, v);
      if (v->kind == hxSndKind::Submix) removeFrom(e->submixes, v);
      if (v->kind == hxSndKind::Mastering) e->master = nullptr;
      if (v->output) --v->output->inputs;
      e->idle.wait(l, [v] { return v->inCallbacks == 0; });
      l.unlock();
      delete v;
      hxSndLiveVoices.fetch_sub(1);
    }
  }
  hxSndLogCall("destroyVoice(%s) = %d\n", name, r);
  return r;
}

// Frees every voice of an engine whose mixer has stopped (engine release).
void hxSndFreeVoices(hxSndEngine* e) {
  // No lock, fade or wait is used, which relies on the mixer having stopped. inputs counts are not
  // checked, since every voice goes at once.
  std::vector<hxSndVoice*> all = e->sources;
  all.insert(all.end(), e->submixes.begin(), e->submixes.end());
  if (e->master) all.push_back(e->master);
  for (hxSndVoice* v : all) {
    delete v;
    hxSndLiveVoices.fetch_sub(1);
  }
  e->sources.clear();
  e->submixes.clear();
  e->master = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Voice calls

hxSndResult hxSndSetVolume(hxSndVoice* v, float volume) {
  hxSndResult r = hxSndErrorInvalidArg;
  // Any voice kind is accepted. A source's change is ramped by mixVoice, a submix's applies in one
  // step as its bus volume, and the master's scales the final sum.
  if (v && finiteValue(volume) && std::fabs(volume) <= kMaxVolume) {
    std::lock_guard<std::mutex> l(v->engine->lock);
    v->volume = volume;
    r = hxSndOk;
  }
  hxSndLogCall("setVolume(%s,%g) = %d\n", nameOf(v), double(volume), r);
  return r;
}

hxSndResult hxSndSubmitSourceBuffer(hxSndVoice* v, const hxSndBuffer* b) {
  std::unique_lock<std::mutex> l;
  hxSndResult r = sourceCall(v, &l);
  if (r == hxSndOk) {
    const hxSndFormat& f = v->format;
    uint64_t frames = 0;
    // Only the end-of-stream flag is allowed, and loopCount must be at most 255.
    if (!b || (b->audioBytes > 0 && !b->audioData) || (b->flags & ~hxSndEndOfStream) || b->loopCount > 255) {
      r = hxSndErrorInvalidArg;
    } else if (v->reading.count == hxSndMaxQueuedBuffers) {
      r = hxSndErrorInvalidCall;
    } else if (f.tag == hxSndFormatPcm && b->audioBytes % f.blockAlign != 0) {
      r = hxSndErrorInvalidArg;
    } else {
      frames = hxSndFramesIn(f, b->audioBytes);
      // A length of 0 means to the end: with 1000 frames, playBegin 100 and playLength 0, playEnd
      // is 1000, and a loop with loopLength 0 also ends at playEnd.
      const uint64_t playEnd = b->playLength ? uint64_t(b->playBegin) + b->playLength : frames;
      const uint64_t loopEnd = b->loopLength ? uint64_t(b->loopBegin) + b->loopLength : playEnd;
      hxSndQueued q{*b, uint32_t(frames), uint32_t(playEnd), b->loopBegin, uint32_t(loopEnd), b->loopCount, 0, false};
      // An empty buffer is queued only with no play or loop region, and its bounds are zeroed so
      // fetch passes straight through it.
      if (frames == 0) {
        if (b->playBegin || b->playLength || b->loopBegin || b->loopLength) r = hxSndErrorInvalidArg;
        q.playEnd = q.loopEnd = q.loopBegin = q.loopsLeft = 0;
      } else if (b->playBegin >= frames || playEnd > frames) {
        r = hxSndErrorInvalidArg;
      } else if (b->loopCount == 0 ? (b->loopBegin || b->loopLength) : (b->loopBegin >= loopEnd || loopEnd > playEnd)) {
        r = hxSndErrorInvalidArg;
      }
      if (r == hxSndOk) {
        if (f.tag == hxSndFormatAdpcm && b->audioBytes % f.blockAlign != 0 && !v->loggedPartial) {
          v->loggedPartial = true;
          hxSndNote("sound: %s: %u bytes are not whole MS-ADPCM blocks of %u; the incomplete rest is dropped\n",
                    v->name, b->audioBytes, f.blockAlign);
        }
        // Appended at the ring's tail; the count check above keeps it from overwriting the head.
        v->reading.queue[(v->reading.head + v->reading.count) % hxSndMaxQueuedBuffers] = q;
        ++v->reading.count;
      }
    }
  }
  if (hxSndLogging())
    hxSndLogCall("submitSourceBuffer(%s,flags=0x%x,bytes=%u,play=%u+%u,loop=%u+%u*%u) = %d\n", nameOf(v),
                 b ? b->flags : 0, b ? b->audioBytes : 0, b ? b->playBegin : 0, b ? b->playLength : 0,
                 b ? b->loopBegin : 0, b ? b->loopLength : 0, b ? b->loopCount : 0, r);
  return r;
}

hxSndResult hxSndStart(hxSndVoice* v) {
  std::unique_lock<std::mutex> l;
  hxSndResult r = sourceCall(v, &l);
  if (r == hxSndOk && !v->running) {
    // A voice that goes on from a frame it had read rises from silence; one that begins its data
    // sounds its first frame as it stands.
    v->fresh = !v->reading.curValid;
    // Zeroing rampTo makes mixVoice see a move and ramp up over rampFrames. A voice already
    // running keeps its state.
    if (!v->fresh) std::fill(v->rampTo, v->rampTo + 4, 0.0f), v->rampLeft = 0;
  }
  if (r == hxSndOk) v->running = true;
  hxSndLogCall("start(%s) = %d\n", nameOf(v), r);
  return r;
}

hxSndResult hxSndStop(hxSndVoice* v) {
  std::unique_lock<std::mutex> l;
  hxSndResult r = sourceCall(v, &l);
  if (r == hxSndOk) {
    // fadeOut returns at once for a voice already stopped; the queue stays for a later start.
    fadeOut(v->engine, v);
    v->running = false;
  }
  hxSndLogCall("stop(%s) = %d\n", nameOf(v), r);
  return r;
}

hxSndResult hxSndFlushSourceBuffers(hxSndVoice* v) {
  std::unique_lock<std::mutex> l;
  hxSndResult r = sourceCall(v, &l);
  if (r == hxSndOk) {
    // Only the buffer now playing survives, and only when it has started and the voice is running;
    // all later buffers are dropped.
    const uint32_t keep = v->running && v->reading.count > 0 && v->reading.queue[v->reading.head].started ? 1 : 0;
    for (uint32_t k = keep; k < v->reading.count; ++k)
      if (v->callback)
        v->flushed.push_back(v->reading.queue[(v->reading.head + k) % hxSndMaxQueuedBuffers].buffer.context);
    v->reading.count = keep;
    // With nothing kept, the window is cleared so the next buffer plays from its first frame with
    // no blend from old audio.
    if (!keep) {
      v->reading.curValid = v->reading.nxtValid = false;
      v->reading.frac = 0.0;
    }
  }
  hxSndLogCall("flushSourceBuffers(%s) = %d\n", nameOf(v), r);
  return r;
}

hxSndResult hxSndSetFrequencyRatio(hxSndVoice* v, float ratio) {
  std::unique_lock<std::mutex> l;
  hxSndResult r = sourceCall(v, &l);
  if (r == hxSndOk && !finiteValue(ratio)) r = hxSndErrorInvalidArg;
  // With the no-pitch flag the call still returns OK but changes nothing. Otherwise the ratio is
  // clamped to the range rather than refused: 0 becomes the minimum.
  if (r == hxSndOk && !(v->flags & hxSndVoiceNoPitch))
    v->ratio = ratio < hxSndMinFrequencyRatio ? hxSndMinFrequencyRatio : (ratio > v->maxRatio ? v->maxRatio : ratio);
  hxSndLogCall("setFrequencyRatio(%s,%g) = %d\n", nameOf(v), double(ratio), r);
  return r;
}

hxSndResult hxSndSetOutputMatrix(hxSndVoice* v, hxSndVoice* destination, uint32_t srcChannels, uint32_t dstChannels,
                                 const float* levels) {
  std::unique_lock<std::mutex> l;
  hxSndResult r = sourceCall(v, &l);
  if (r == hxSndOk) {
    // The destination must be null or the voice's current output, always stereo, with 2 x
    // source-channel levels. The new gains take effect on the next pass through the ramp.
    bool ok = (!destination || destination == v->output) && srcChannels == v->channels && dstChannels == 2 && levels;
    for (uint32_t k = 0; ok && k < 2 * srcChannels; ++k) ok = finiteValue(levels[k]) && std::fabs(levels[k]) <= kMaxVolume;
    if (!ok)
      r = hxSndErrorInvalidArg;
    else
      memcpy(v->matrix, levels, sizeof(float) * 2 * srcChannels);
  }
  if (hxSndLogging()) {
    char values[96] = "";
    for (uint32_t k = 0, n = 0; r == hxSndOk && k < 2 * srcChannels; ++k)
      n += uint32_t(snprintf(values + n, sizeof(values) - n, k ? ",%g" : "%g", double(levels[k])));
    hxSndLogCall("setOutputMatrix(%s,%s,%u,%u,[%s]) = %d\n", nameOf(v), nameOf(destination), srcChannels, dstChannels,
                 values, r);
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// The mixer

void hxSndMix(hxSndEngine* e, float* out, uint32_t frames) {
  while (frames > 0) {
    // Each pass takes and drops the lock on its own and delivers its callbacks before the next
    // pass. A null out still advances voices and writes the WAV file.
    const uint32_t n = frames < kPassFrames ? frames : kPassFrames;
    mixPass(e, out, n);
    if (out) out += 2 * n;
    frames -= n;
  }
}

void hxSndPrepareMixer(hxSndEngine* e) {
  e->sum.resize(2 * kPassFrames);
  // 48,000 Hz gives 192 ramp frames; tail and tailScratch hold one stereo ramp.
  e->rampFrames = e->rate * kRampMilliseconds / 1000;
  e->tail.assign(2 * size_t(e->rampFrames), 0.0f);
  e->tailScratch.resize(2 * size_t(e->rampFrames));
  // The scratch is sized for stereo frames, which is the most any source can have. This must run
  // before the first hxSndMix.
  e->source.resize(2 * size_t(hxSndScratchFrames));
  e->events.reserve(256);
  e->touched.reserve(64);
}
