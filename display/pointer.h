// The mouse pointer of the menus and dialogs: a position clamped to a box,
// drawn by the display at the end of every frame. One pointer at a time is
// current; ModelPointer draws a mesh at the pointer's pixel position.
#pragma once

#include "core/maths.h"

namespace platform::window {
struct Window;
}

class Mesh;

class Pointer {
public:
    // Previous (-1, -1), current (0, 0), box (0, 0) to (639, 479).
    Pointer() = default;
    Pointer(const Pointer &) = delete;
    Pointer &operator=(const Pointer &) = delete;
    // Clears CurrentPointer when it is this pointer.
    virtual ~Pointer();
    // previous := current (the input compares them to see movement).
    virtual void StorePrevious();
    virtual void Draw() { }

    // True: takes over the position of the pointer that was current (clamped
    // to this box) and becomes current. False: no pointer is current.
    void MakeCurrent(bool on);
    void SetBounds(const Vec2 &minimum, const Vec2 &maximum);
    void SetPosition(float x, float y);
    void Move(float dx, float dy);
    // This frame's mouse: by its motion (dx, dy) in a full-screen mode of the
    // picture's own size, else to the cursor's place in the window (also in a
    // full screen scaled onto the desktop, whose motion is counted in the
    // desktop's pixels and would outrun the cursor).
    void Follow(platform::window::Window *window, bool fullscreen, float dx, float dy);

    Vec2 previous { -1, -1 };
    Vec2 current { 0, 0 };
    Vec2 boxMin { 0, 0 };
    Vec2 boxMax { 639, 479 };
};

// Draws its mesh (not owned) in pixels at the pointer, y down from the top left.
class ModelPointer : public Pointer {
public:
    explicit ModelPointer(Mesh *mesh = nullptr)
        : mesh(mesh)
    {
    }
    void Draw() override;

    Mesh *mesh = nullptr;
};

extern Pointer *CurrentPointer;
