// Lazers: a batch of beams drawn together, each a soft screen-aligned capsule
// between two points. The beam-firing pods own them and draw them through
// Display::DrawLazers.
#pragma once

#include "core/maths.h"
#include "core/strings.h"
#include "display/bitmap.h"

class Lazer;

struct LazerBeam {
    // Zeros, the two factors 0.999.
    LazerBeam();
    LazerBeam(const LazerBeam &) = delete;
    LazerBeam &operator=(const LazerBeam &) = delete;
    // Leaves its lazer.
    ~LazerBeam();
    // Removes the beam from its lazer when it has one.
    void Detach();

    Vec3 first { 0, 0, 0 };
    Vec3 second { 0, 0, 0 };
    float reserved[2] = { 0, 0 };
    float factors[2] = { 0.999f, 0.999f }; // not used by the display
    Lazer *owner = nullptr;
    LazerBeam *next = nullptr;
};

// What the display keeps for drawing a lazer.
class LazerData {
public:
    virtual ~LazerData() = default;
};

class Lazer {
public:
    Lazer() = default;
    Lazer(const Lazer &) = delete;
    Lazer &operator=(const Lazer &) = delete;
    // Detaches every beam and deletes the drawing data.
    virtual ~Lazer();

    void SetWidth(float w) { width = w; }
    // To the front of the list; the beam leaves any other lazer first.
    void Add(LazerBeam &beam);
    // Unlinks the beam when it is in the list; its owner and next are cleared.
    void Remove(LazerBeam &beam);
    LazerBeam *FirstBeam() const { return beams; }
    bool HasData() const { return data != nullptr; }

    Color color { 1, 1, 1, 1 };
    Bitmap bitmap;              // linked as a texture, not drawn
    LazerBeam *beams = nullptr; // not owned
    LazerData *data = nullptr;  // owned; made by Display::AttachLazerData
    float width = 1.0f;         // half the beam's width, in world units
};
