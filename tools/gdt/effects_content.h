// The content builder's effects, listed in content/effects.txt: particle
// templates with sprites drawn in code, composites naming those templates,
// fragments, glows and the sky's bitmaps. One line at a time:
//
//   sprite NAME SHAPE SIZE [add]   a sprite image for the particle lines below
//   bitmap NAME SHAPE SIZE [add]   an image item of the Bitmaps section
//   particle NAME SPRITE key=value...
//   composite NAME key=value... EMITTER@START...
//   fragment NAME key=value...
//   glow NAME key=value...
//
// Shapes: soft, spark, smoke, ring, flare, sun, noise. Colours are R,G,B,A in
// 0..1. The keys of each kind are listed in effects_content.cpp and in the
// list's header.
#pragma once

#include <string>

class Bitmap;
class GameData;

// Adds what one line of the list names. Blank lines and lines starting with
// '#' add nothing. False with the reason in error.
bool AddEffectLine(GameData &data, const std::string &line, std::string &error);

// The procedural images, for tests: false for an unknown shape.
bool MakeEffectImage(const std::string &shape, int size, Bitmap &out);
