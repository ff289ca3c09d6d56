// What a played case hears of a fight. After each frame the audio thread is let finish the
// commands the frame posted (the manager's flush), then one frame of sound, 800 frames at the
// capture sink's 48 kHz, is mixed and measured: the energy of the change from one sample to the
// next, a crude high-pass. The music's low tones have little of it (under 0.1 a frame, changing
// by a few hundredths from frame to frame), a fight sound's noise burst much (about 1 in its
// first frame, then dying away): a sound begins in a frame whose change energy rose by at least
// 0.2 and half as much again over the frame before, even over a sound still dying away, or by at
// least 0.2 over a frame in which a sound began (a sound begins with a pull, and its first frame
// is its loudest: a rise after it is another sound's). The capture sink mixes only when pulled,
// so the sound a frame hears does not hang on the machine's speed.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_manager.h"
#include "engine/shell/app_window.h"
#include "platform/sound/sound.h"

class FightSoundLog {
 public:
  static constexpr uint32_t kFramesPerPull = 800;  // 1/60 s at the capture sink's 48 kHz
  static constexpr double kRise = 0.2;   // an onset's change energy over the frame before's, at least
  static constexpr double kRatio = 1.5;  // and as a ratio

  // From now on pulls after every whole frame, numbered by *frames (the game's update count): the
  // one window's frame callback is wrapped. Called once the game's init has made the window.
  void listen(hxAudioManager* audio, const int* frames) {
    hxAppWindowTable* windows = hxAppWindows();
    if (windows->count != 1) return;
    static FightSoundLog* self = nullptr;
    static void (*frameTick)(void*) = nullptr;
    self = this;
    audio_ = audio;
    frames_ = frames;
    frameTick = windows->listeners[0].onFrame;
    windows->listeners[0].onFrame = [](void* user) {
      frameTick(user);
      self->pull(*self->audio_, *self->frames_);
    };
  }

  // Mixes and measures the frame's sound (the main thread, between frames).
  void pull(hxAudioManager& audio, int frame) {
    audio.flush();
    std::vector<float> sound(2 * kFramesPerPull);
    if (audio.device && audio.device->engine) hxSndRender(audio.device->engine, kFramesPerPull, sound.data());
    double energy = 0;
    for (size_t i = 2; i < sound.size(); ++i) {
      const double d = double(sound[i]) - double(sound[i - 2]);  // same channel, one frame apart
      energy += d * d;
    }
    change_[frame] = energy;

  }

  // The first frame in [frame, frame + frames] where a sound begins, or -1.
  int onsetWithin(int frame, int frames) const {
    for (int f = frame; f <= frame + frames; ++f)
      if (begins(f)) return f;
    return -1;
  }

  // The change energies of frames [from, to], for a failure's message.
  std::string around(int from, int to) const {
    std::string text;
    char number[32];
    for (int f = from; f <= to; ++f) {
      std::snprintf(number, sizeof(number), "%s%d:%.3g", text.empty() ? "" : " ", f, at(f));
      text += number;
    }
    return text;
  }

 private:
  bool begins(int frame) const {
    const double e = at(frame), before = at(frame - 1);
    return e - before >= kRise && (e >= kRatio * before || begins(frame - 1));
  }
  double at(int frame) const {
    const auto found = change_.find(frame);
    return found == change_.end() ? 0.0 : found->second;
  }
  std::map<int, double> change_;
  hxAudioManager* audio_ = nullptr;
  const int* frames_ = nullptr;
};
