// The content builder's images drawn in code: the planet's surface, sea and
// clouds from a smooth noise, rock and other noise textures, and the flat
// shapes of the heads-up display (discs, rings, frames, bars, blip atlas).
#pragma once

#include <string>
#include <vector>

class Bitmap;
struct Source;

// Whether a graphics.txt image line's source word (words[2]) names one of these.
bool IsGeneratedImage(const std::string &kind);

// Draws the image of an image line NAME KIND numbers...:
//   planet W H SEED            land, sea and polar ice, repeating round the globe
//   ocean W H SEED             the sea of the same seed opaque, the land clear
//   clouds W H SEED ALPHA      white cloud cover, ALPHA its densest opacity 0..1
//   glow W H ARGB              a soft disc, opaque at the centre, clear at the rim
//   vduparts W                 the VDU look's buttons, sliders, boxes and fields
//   noise W H ARGB ARGB SEED   a smooth blend of two colours
//   disc W H ARGB              a filled circle with a soft edge, clear around
//   ring W H ARGB WIDTH        a circle's rim, WIDTH a fraction of the radius
//   frame W H ARGB ARGB BORDER a border of the first colour round the second
//   bars W H ARGB COUNT        COUNT upright bars, clear between
//   blips W                    a 2 x 2 atlas: disc, square, triangle, diamond
//   candidate W                the docking candidate's corner brackets, with
//                              the target markers' ring near its top right
bool MakeGeneratedImage(const Source &src, const std::vector<std::string> &words, Bitmap &out);
