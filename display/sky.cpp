// The sky: sun, halo, lens flare and octant globes.
#include "display/sky.h"

#include "core/gamedata.h"
#include "display/display.h"

Sun::Sun() = default;
Sun::~Sun() = default;

bool Sun::Load(GameData &)
{
    return true;
}

void Sun::Restore() { }
void Sun::Twinkle() { }
void Sun::Render() { }

Halo::Halo() = default;
Halo::~Halo() = default;

bool Halo::Prepare()
{
    return true;
}

void Halo::SetColors(const Color &innerColor, const Color &outerColor)
{
    inner = innerColor;
    inner.a = 1.0f;
    outer = outerColor;
    outer.a = 0.0f;
}

void Halo::UpdateColors() { }
void Halo::Render() { }

LensFlare::LensFlare() = default;
LensFlare::~LensFlare() = default;

bool LensFlare::Load(GameData &)
{
    return true;
}

void LensFlare::Restore() { }
void LensFlare::Render(const Matrix &) { }

bool OctantModel::Load(GameData &, const char *, const char *)
{
    return false;
}

void OctantModel::Update(const Vec3 &, const Vec3 &) { }
void OctantModel::Render() { }
void OctantModel::Restore() { }
