// Plugs the display's record readers into the archive's payload factory:
// bitmaps (IMG1), materials (MTL1/MTL2), models (MDL1) and fonts (FNV1),
// and the effect records (effect_records.h).
#pragma once

class Bitmap;

// Call once at start-up before the archive is opened. A bitmap item's object
// is a SurfaceBitmap handed out as Bitmap (GameData::Get<Bitmap>), so that it
// can be loaded as a screen surface as it is.
void RegisterGraphicsPayloads();

// The n-th frame of a bitmap's chain, null past its end.
Bitmap *FrameOf(Bitmap &bitmap, int index);
