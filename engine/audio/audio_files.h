// The readers of sound (.ado) and music (.bgm) files: each parses a whole file image already in
// memory into records on the audio heap, checking every size against the image and every format
// field the device relies on. A refused file is logged with its path and gives null.
#pragma once
#include <cstdint>

struct hxHeap;
struct hxAudioPcm;
struct hxAudioStream;

// The PCM block (header, then the N sample bytes) of an .ado image; its name hash is of path.
hxAudioPcm* hxParseAudioPcm(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path);
// The stream record of a .bgm image with its own copies of the format block and the data; its
// device field null and its key 0.
hxAudioStream* hxParseAudioStream(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* path);
// Frees a stream record and its two blocks.
void hxFreeAudioStream(hxHeap* heap, hxAudioStream* stream);
