// A craft's weapons, the sharing of its energy, hyperspace jumps, docking and
// the selection of docked pods.
#include "world/player_pod.h"

// Hands the rebuild of the assembly to MainPod and answers questions about weapons, dock sites and
// the selected pod. The answers here mean none: false, null or -1. Reference parameters are not
// written when the answer is false, so a caller must test the result before it reads them.
void PlayerPod::RecomputeStructure()
{
    MainPod::RecomputeStructure();
}
void PlayerPod::OnPodAttached(Pod *, Pod *, int) { }
void PlayerPod::OnPodDetached(Pod *) { }
bool PlayerPod::CanAcceptPod(Pod *)
{
    return false;
}
bool PlayerPod::FireWeapon(Pod *&, int &)
{
    return false;
}
void PlayerPod::SelectWeapon(int) { }
void PlayerPod::NextWeapon() { }
void PlayerPod::PrevWeapon() { }
Pod *PlayerPod::GetWeaponPod() const
{
    return nullptr;
}
bool PlayerPod::IsWeaponReady() const
{
    return false;
}
void PlayerPod::AdvanceWeaponTimers() { }
void PlayerPod::FireTurrets() { }
void PlayerPod::AutoSelectWeapon(Pod *) { }
void PlayerPod::DistributeEnergy() { }
void PlayerPod::Hyperspace() { }
// The same value that WeaponListOf gives for a kind of pod without a weapon list.
int PlayerPod::WeaponList(int)
{
    return -1;
}
void PlayerPod::FindDockCandidate() { }
void PlayerPod::ChooseDockSite() { }
void PlayerPod::PrevDockSite() { }
void PlayerPod::NextDockSite() { }
bool PlayerPod::GetDockSite(Pod *&, int &) const
{
    return false;
}
void PlayerPod::DockCandidate() { }
void PlayerPod::EnterPodSelect() { }
void PlayerPod::NextPod() { }
void PlayerPod::PrevPod() { }
void PlayerPod::EjectPod() { }
Pod *PlayerPod::GetSelectedPod() const
{
    return nullptr;
}
void PlayerPod::SortDisplayList() { }
