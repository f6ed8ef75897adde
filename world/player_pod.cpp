// The craft base: state machine, thrust, health, damage feedback, engine
// sounds, death and drawing.
#include "world/player_pod.h"

#include "world/landing_gear.h"

// Ties a player's craft to the behaviour of MainPod. Set-up, resets, drawing, impulses, hits and
// the body step go straight to the base version, so changes to those belong in MainPod. The craft
// adds a landing gear, built with it, and its own answers about turret targets.
std::string CockpitMessages[CockpitMessageCount];

void LoadCockpitMessages() { }

// The gear receives this pointer while the craft is still being constructed; the MainPod part is
// complete by then, but members declared after landingGear are not.
PlayerPod::PlayerPod()
    : landingGear(std::make_unique<LandingGear>(this))
{
}

PlayerPod::~PlayerPod() = default;

bool PlayerPod::Setup()
{
    return MainPod::Setup();
}
void PlayerPod::Reset()
{
    MainPod::Reset();
}
void PlayerPod::ResetInactive()
{
    MainPod::ResetInactive();
}
void PlayerPod::OnPartBlast(GrowingSphere *, const Vec3 &) { }
void PlayerPod::OnPartShot(RaySegment *, const Vec3 &) { }
void PlayerPod::OnPartImpact(Collider *, const Vec3 &) { }
void PlayerPod::Render()
{
    MainPod::Render();
}
bool PlayerPod::TurretTargetsHumans() const
{
    return true;
}
bool PlayerPod::TurretTargetsRobots() const
{
    return !IsIndigo();
}
void PlayerPod::AddPassenger(Pod *) { }
// The qualified name matters in this and the other forwarding methods: a plain call would come
// back to the override and recurse without end.
void PlayerPod::ApplyImpulse(const Vec3 &f, const Vec3 &point)
{
    MainPod::ApplyImpulse(f, point);
}
// MainPod takes the damage off and calls OnPartImpact if health is left, or Explode if not.
void PlayerPod::OnImpact(Collider *other, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    MainPod::OnImpact(other, point, normal, magnitude);
}
void PlayerPod::OnShotHit(RaySegment *ray, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    MainPod::OnShotHit(ray, point, normal, magnitude);
}
void PlayerPod::OnBlast(
    GrowingSphere *sphere, const Vec3 &point, const Vec3 &normal, float magnitude)
{
    MainPod::OnBlast(sphere, point, normal, magnitude);
}
void PlayerPod::UpdateBody()
{
    MainPod::UpdateBody();
}
void PlayerPod::Update(bool) { }
void PlayerPod::SetName(const char *) { }
void PlayerPod::Spawn(const Quaternion &, const Quaternion &, int) { }
void PlayerPod::SetState(int) { }
void PlayerPod::Kill(Pod *) { }
bool PlayerPod::IsViewed() const
{
    return false;
}
void PlayerPod::ApplyThrust() { }
void PlayerPod::UpdateHealthStats() { }
void PlayerPod::MarkHitSector(const Vec3 &) { }
void PlayerPod::CollectPickup(Pod *) { }
void PlayerPod::TakeEngineSounds() { }
void PlayerPod::ReleaseEngineSounds() { }
void PlayerPod::UpdateEngineSounds() { }
void PlayerPod::UpdateDeathEffect() { }
// Draws the torch that MainPod::UpdateBody lit or put out; MainPod::Render does not draw it
// itself.
void PlayerPod::DrawExtras()
{
    MainPod::DrawTorch();
}
float PlayerPod::FuelLeft() const
{
    return 0.0f;
}
void PlayerPod::AddMessage(CockpitMessage, bool) { }
void PlayerPod::PlayInterfaceSound(Sample *) const { }
void PlayerPod::ResetWeapons() { }
void PlayerPod::ResetInputs() { }
void PlayerPod::ReleaseDeathEffect() { }
void PlayerPod::UpdateStartupMessages() { }
void PlayerPod::UpdateDamageMessages() { }
void PlayerPod::UpdateDying() { }
void PlayerPod::ThrowChunkBurst() { }
