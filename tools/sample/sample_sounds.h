// The sample package's sounds and music loops, made from + and * alone (generator.h declares the
// UI tones' and the music loops' makers).
#pragma once
#include "tools/sample/generator.h"
