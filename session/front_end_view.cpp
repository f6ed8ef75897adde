// The front end's view of the cockpit room: a head that turns and tilts by
// keys, stick and the screen's edges, sways a little, zooms by hand or toward
// the pages it looks at, and turns by itself toward the focused widget.
#include "core/app.h"
#include "display/display.h"
#include "display/pointer.h"
#include "input/input.h"
#include "input/keycodes.h"
#include "session/front_end.h"
#include "ui/cockpit.h"
#include "ui/player_pages.h"
#include "ui/widget.h"
#include "world/assets/asset_registry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float TwoPi = 2.0f * Pi;
constexpr float HalfPi = 0.5f * Pi;
constexpr float CockpitRadius = 1100.0f;

// value moves toward target by at most step.
float Approach(float value, float target, float step)
{
    if (value < target) {
        return std::min(value + step, target);
    }
    return std::max(value - step, target);
}

float Wrap(float phase)
{
    return phase >= TwoPi ? std::fmod(phase, TwoPi) : phase;
}

} // namespace

Matrix FrontEnd::BuildView(bool withZoom) const
{
    Matrix m;
    m.Identity();
    m.RotateX(0.001f * std::sin(phase1));
    m.RotateY(0.0002f * std::sin(phase2));
    if (withZoom) {
        m.MoveZ(-currentZoom);
    }
    m.RotateX(0.75f * pitch);
    m.MoveY(-2.5f);
    m.RotateX(0.25f * pitch);
    m.RotateY(yaw);
    m.MoveZ(2.5f);
    float c = -yaw * 1.25f * 2.0f / Pi;
    if (yaw < -HalfPi) {
        c = (yaw + Pi) * 1.25f * 2.0f / Pi;
    } else if (yaw > HalfPi) {
        c = -(Pi - yaw) * 1.25f * 2.0f / Pi;
    }
    m.Translate(c, -CockpitRadius, 0.0f);
    m.MoveY(10.0f * 0.001f * std::sin(phase1));
    return m;
}

void FrontEnd::ViewTargets(float dt, float &x, float &y)
{
    Input &in = *TheInput;
    const int stick = ProfileControllerType();
    const bool hasStick = stick >= 0 && stick < 4;
    x = y = 0.0f;
    if (hasStick) {
        const float *xy = in.JoystickXY(stick);
        const float *tt = in.JoystickTwistThrottle(stick);
        x = std::clamp(xy[0] + tt[0], -1.0f, 1.0f);
        y = std::clamp(xy[1] + tt[1], -1.0f, 1.0f);
    }
    if (in.MouseWheel(0)) {
        manualZoom += 0.1f;
    }
    if (in.MouseWheel(1)) {
        manualZoom -= 0.1f;
    }
    if (in.keyState[KeyCode::PadPlus] || (hasStick && in.JoystickButtonDown(stick, 7))) {
        manualZoom += 0.9f * dt;
    }
    if (in.keyState[KeyCode::PadMinus] || (hasStick && in.JoystickButtonDown(stick, 6))) {
        manualZoom -= 0.9f * dt;
    }
    manualZoom = std::clamp(manualZoom, -1.4f, 1.8f);
    if (!(FocusedWidget && FocusedWidget->kind == KindTextBox)) {
        if (in.keyState[KeyCode::Left]) {
            x -= 0.9f;
        }
        if (in.keyState[KeyCode::Right]) {
            x += 0.9f;
        }
        if (in.keyState[KeyCode::Down]) {
            y -= 0.6f;
        }
        if (in.keyState[KeyCode::Up]) {
            y += 0.6f;
        }
    }
    Pointer *pointer = TheAssets ? TheAssets->pointer.get() : nullptr;
    if (TheDisplay->IsFullscreen() && pointer) {
        const float w = TheDisplay->SizeF[0], h = TheDisplay->SizeF[1];
        const float mx = 0.12f * w, my = 0.08f * h;
        const float px = pointer->current.x, py = pointer->current.y;
        if (mx > 0.0f && px < mx) {
            x -= 0.9f * (mx - px) / mx;
        } else if (mx > 0.0f && px > w - mx) {
            x += 0.9f * (px - (w - mx)) / mx;
        }
        if (my > 0.0f && py < my) {
            y += 0.6f * (my - py) / my;
        } else if (my > 0.0f && py > h - my) {
            y -= 0.6f * (py - (h - my)) / my;
        }
    }
    if (x != 0.0f || y != 0.0f) {
        autoTurn = 0.0f;
    } else {
        x = autoTurn;
    }
    if (in.KeyReleased(KeyCode::Home) || (hasStick && in.JoystickButtonPressed(stick, 8))) {
        pitch = -0.6f;
        manualZoom = currentZoom = 0.6f;
        yawRate = pitchRate = autoTurn = 0.0f;
        x = y = 0.0f;
    }
}

void FrontEnd::UpdateView(float dt, bool controls)
{
    // With a dialog open the head only settles: no control turns it.
    float x = 0.0f, y = 0.0f;
    if (PointerPressHeld()) {
        // The head keeps still under a press, so that the control pressed
        // is still under the pointer when the button comes up.
        yawRate = pitchRate = 0.0f;
        phase1 = Wrap(phase1 + 2.0f * dt);
        phase2 = Wrap(phase2 + 11.0f * dt);
        return;
    }
    if (controls) {
        ViewTargets(dt, x, y);
    }

    yawRate = Approach(yawRate, x, 2.0f * dt);
    pitchRate = Approach(pitchRate, y, 2.0f * dt);
    yaw = std::clamp(yaw + yawRate * dt, -HalfPi, HalfPi);
    const float tilted = pitch + pitchRate * dt;
    pitch = std::clamp(tilted, -1.0f, 0.4f);
    if (pitch != tilted) {
        pitchRate = 0.0f;
    }
    phase1 = Wrap(phase1 + 2.0f * dt);
    phase2 = Wrap(phase2 + 11.0f * dt);
}

void FrontEnd::UpdateAutoZoom(float dt)
{
    float target = manualZoom;
    if (cockpit_->Options()->GetAutoZoom()) {
        Display &d = *TheDisplay;
        const float w = d.SizeF[0];
        const float nearD = w / 8.0f, farD = w / 3.0f;
        d.SetCamera(BuildView(false));
        const DialogPanel *pages[3] = { cockpit_->Page(Cockpit::SoloPageIndex),
            cockpit_->Page(Cockpit::HighScorePageIndex), cockpit_->Page(Cockpit::PlayerPageIndex) };
        for (const DialogPanel *page : pages) {
            if (!page) {
                continue;
            }
            Matrix m;
            page->GetWorldTransform(m);
            Vec3 centre, screen;
            m.TransformPoint(Vec3 { page->width / 2.0f, page->height / 2.0f, 0.0f }, centre);
            centre.y += CockpitRadius;
            if (d.ProjectPoint(centre, screen) <= 0.0f) {
                continue;
            }
            const float dx = screen.x - d.HalfWidth, dy = screen.y - d.HalfHeight;
            const float dist = std::sqrt(dx * dx + dy * dy);
            float raised = target;
            if (dist < nearD) {
                raised = 1.8f;
            } else if (dist < farD) {
                raised = manualZoom
                    + (std::cos((dist - nearD) * Pi / (farD - nearD)) + 1.0f) * (1.8f - manualZoom)
                        / 2.0f;
            }
            target = std::max(target, raised);
        }
        d.SetCamera(view);
    }
    currentZoom = currentZoom > target ? std::max(currentZoom - 2.5f * dt, target)
                                       : std::min(currentZoom + 1.5f * dt, target);
}

void FrontEnd::ComputeAutoTurn()
{
    bool inCockpit = false;
    for (int i = 0; i < Cockpit::PageCount && FocusedWidget; i++) {
        inCockpit = inCockpit || FocusedWidget->InTreeOf(cockpit_->Page(i));
    }
    // A control the pointer chose is already under it: turning the head
    // toward it would move it away from the pointer.
    if (!inCockpit || FocusByPointer) {
        autoTurn = 0.0f;
        return;
    }
    Matrix m;
    FocusedWidget->GetWorldTransform(m);
    Vec3 target;
    m.TransformPoint(
        Vec3 { FocusedWidget->width / 2.0f, FocusedWidget->height / 2.0f, 0.0f }, target);
    // The camera in the cockpit's frame: the view's inverse, less the room's
    // radius.
    Matrix camera = BuildView(true);
    camera.InvertRigid();
    Vec3 eye;
    camera.GetTranslation(eye);
    eye.y -= CockpitRadius;
    Vec3 look;
    camera.RotateVector(Vec3 { 0.0f, 0.0f, 1.0f }, look);
    float ax = target.x - eye.x, az = target.z - eye.z;
    float vx = look.x, vz = look.z;
    const float al = std::sqrt(ax * ax + az * az), vl = std::sqrt(vx * vx + vz * vz);
    if (al <= 0.0f || vl <= 0.0f) {
        autoTurn = 0.0f;
        return;
    }
    ax /= al, az /= al, vx /= vl, vz /= vl;
    // The sine of the angle from the view to the widget, positive when the
    // widget lies to the right, where a positive yaw rate turns the head.
    const float s = vz * ax - vx * az;
    autoTurn = s > 0.423f ? 0.5f : s < -0.423f ? -0.5f : 0.0f;
}
