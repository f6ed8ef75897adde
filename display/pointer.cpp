// The mouse pointer: the current pointer, its clamped position and the model
// pointer's drawing in pixels.
#include "display/pointer.h"

#include "display/display.h"
#include "platform/window/window.h"

Pointer *CurrentPointer = nullptr;

namespace {

float ClampTo(float v, float lo, float hi)
{
    if (v < lo) {
        return lo;
    }
    return v > hi ? hi : v;
}

} // namespace

Pointer::~Pointer()
{
    if (CurrentPointer == this) {
        CurrentPointer = nullptr;
    }
}

void Pointer::StorePrevious()
{
    previous = current;
}

void Pointer::MakeCurrent(bool on)
{
    if (!on) {
        CurrentPointer = nullptr;
        return;
    }
    if (CurrentPointer && CurrentPointer != this) {
        SetPosition(CurrentPointer->current.x, CurrentPointer->current.y);
    }
    CurrentPointer = this;
}

void Pointer::SetBounds(const Vec2 &minimum, const Vec2 &maximum)
{
    boxMin = minimum;
    boxMax = maximum;
    SetPosition(current.x, current.y);
}

void Pointer::SetPosition(float x, float y)
{
    current.x = ClampTo(x, boxMin.x, boxMax.x);
    current.y = ClampTo(y, boxMin.y, boxMax.y);
}

void Pointer::Move(float dx, float dy)
{
    SetPosition(current.x + dx, current.y + dy);
}

void Pointer::Follow(platform::window::Window *window, bool fullscreen, float dx, float dy)
{
    int x = 0, y = 0;
    if (fullscreen && !platform::window::PictureScaled(window)) {
        Move(dx, dy);
    } else if (window && platform::window::CursorClientPos(window, x, y)) {
        // A window follows the cursor while it is over it: one the cursor
        // left, or that another window covers where the cursor is, leaves
        // the pointer where it was (its controls would take the focus from
        // the window the player works in).
        if (!fullscreen && !platform::window::CursorOver(window)) {
            return;
        }
        SetPosition(float(x), float(y));
    }
}

void ModelPointer::Draw()
{
    Display *d = TheDisplay;
    if (!d || !mesh) {
        return;
    }
    d->Set2D(true);
    d->SetZTest(false);
    d->SetZWrite(false);
    d->SetLighting(false);
    d->SetSpecular(false);
    d->SetAlphaBlend(true);
    d->SetFiltering(true, true);
    // Clamped: the arrow's black edge runs down the texture's left column,
    // which a wrapped filter would blend into a dark line at the right.
    d->SetClamp(true, false);
    d->World.PushTranslate(
        { current.x - float(d->Width) * 0.5f, float(d->Height) * 0.5f - current.y, 0.0f });
    d->DrawModel(*mesh);
    d->World.Pop();
    d->SetClamp(false, false);
    d->Set2D(false);
}
