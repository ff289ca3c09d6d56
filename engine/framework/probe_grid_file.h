// Probe-grid files: the spherical-harmonics probe grid of a LightProbeVolume component, which a
// level's override of kind 2 names. A file holds two words (the second the grid type), the
// byte size n of the grid block and the block: a 96-byte header (volume matrix, half extents,
// inner fraction, probes along x, y, z and the scalars' byte offset from byte 96), then 48
// bytes per probe. A type-1 file carries no scalars: its block gets one f32 of 1.0 per probe
// after the probes, and the offset word says where. Any thread; memory from the caller's heap.
#pragma once
#include <cstdint>

struct hxFileSystem;
struct hxHeap;

constexpr uint32_t hxProbeGridHeaderBytes = 96;
constexpr uint32_t hxProbeGridRecordBytes = 48;

// The grid block of a file image, a new block on heap, with its size in *blockBytes. Null
// (logged with name) when n is below 96, the probe counts do not agree with n (type 1) or do
// not fit in n with their scalars (other types), or the image is shorter than n says.
uint8_t* hxReadProbeGrid(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* name, uint64_t* blockBytes);
// The same for the file at path.
uint8_t* hxReadProbeGridFile(hxFileSystem* fileSystem, hxHeap* heap, const char* path, uint64_t* blockBytes);
