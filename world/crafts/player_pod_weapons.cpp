// A craft's weapons and the sharing of its energy among weapon, turret and
// fuel pods, hyperspace jumps, the choice of the pod to dock and of its site,
// and the selection and ejection of docked pods.
#include "display/display.h"
#include "world/assets/asset_registry.h"
#include "world/crafts/player_pod.h"
#include "world/match_link.h"
#include "world/pods/prisoner.h"

#include <algorithm>
#include <cmath>

namespace {

// The weapon kinds in the order energy serves them, by the selected weapon:
// the selected one first (the torch shares the cannon's order).
constexpr int EnergyOrder[PlayerPod::WeaponCount][5] = {
    { PlayerPod::WeaponCannon, PlayerPod::WeaponCluster, PlayerPod::WeaponMissile,
        PlayerPod::WeaponBomb, PlayerPod::WeaponMine },
    { PlayerPod::WeaponCannon, PlayerPod::WeaponCluster, PlayerPod::WeaponMissile,
        PlayerPod::WeaponBomb, PlayerPod::WeaponMine },
    { PlayerPod::WeaponCluster, PlayerPod::WeaponMissile, PlayerPod::WeaponCannon,
        PlayerPod::WeaponBomb, PlayerPod::WeaponMine },
    { PlayerPod::WeaponMissile, PlayerPod::WeaponCannon, PlayerPod::WeaponCluster,
        PlayerPod::WeaponBomb, PlayerPod::WeaponMine },
    { PlayerPod::WeaponMine, PlayerPod::WeaponCannon, PlayerPod::WeaponCluster,
        PlayerPod::WeaponMissile, PlayerPod::WeaponBomb },
    { PlayerPod::WeaponBomb, PlayerPod::WeaponCannon, PlayerPod::WeaponCluster,
        PlayerPod::WeaponMissile, PlayerPod::WeaponMine },
};

// The weapon a pod kind serves, or -1.
int WeaponOfKind(int kind)
{
    switch (kind) {
    case CannonPodKind:
        return PlayerPod::WeaponCannon;
    case ClusterPodKind:
        return PlayerPod::WeaponCluster;
    case MissilePodKind:
        return PlayerPod::WeaponMissile;
    case MinePodKind:
        return PlayerPod::WeaponMine;
    case BombPodKind:
        return PlayerPod::WeaponBomb;
    default:
        return -1;
    }
}

float Distance(const Vec3 &a, const Vec3 &b)
{
    const Vec3 d = a - b;
    return std::sqrt(Dot(d, d));
}

// Null when no assets are loaded, and the callers here hand the result straight on to
// PlayInterfaceSound.
Sample *AttachSample(int which)
{
    return TheAssets ? TheAssets->attachSounds[which] : nullptr;
}

} // namespace

// The -1 for the torch is no index into lists, so a caller must rule it out first: WeaponPodCount
// turns it into a count of 0, and the other callers here convert the result to a ListKind only
// after a nonzero count.
int PlayerPod::WeaponList(int weapon)
{
    switch (weapon) {
    case WeaponCannon:
        return CannonList;
    case WeaponCluster:
        return ClusterList;
    case WeaponMissile:
        return MissileList;
    case WeaponMine:
        return MineList;
    case WeaponBomb:
        return BombList;
    default:
        return -1;
    }
}

// ---- weapons ----

int PlayerPod::WeaponPodCount(int weapon) const
{
    const int list = WeaponList(weapon);
    return list < 0 ? 0 : lists[list].count;
}

void PlayerPod::SelectWeapon(int w)
{
    // Choosing the weapon already selected also ends here, so it repeats neither the message nor
    // the sound.
    if (w < WeaponTorch || w >= WeaponCount || w == selectedWeapon
        || (w != WeaponTorch && WeaponPodCount(w) == 0)) {
        return;
    }
    selectedWeapon = w;
    // The message keys and the selection sounds are indexed by weapon, so both must keep the order
    // of the Weapon enum: w = 3 gives MsgWpnSelCutter + 3, which is MsgWpnSelMissile.
    AddMessage(CockpitMessage(MsgWpnSelCutter + w));
    if (TheAssets) {
        PlayInterfaceSound(TheAssets->selectSounds[SelectTorch + w]);
    }
}

// Tries the other five weapons in enum order and takes the first that has pods. The torch needs
// none, so the search from any other weapon finds something; from the torch with no weapon pods
// nothing changes. From the bomb (5) the first try is (5 + 1) % 6 = 0, the torch.
void PlayerPod::NextWeapon()
{
    for (int step = 1; step < WeaponCount; step++) {
        const int w = (selectedWeapon + step) % WeaponCount;
        if (w == WeaponTorch || WeaponPodCount(w) > 0) {
            SelectWeapon(w);
            return;
        }
    }
}

void PlayerPod::PrevWeapon()
{
    for (int step = 1; step < WeaponCount; step++) {
        // Adding WeaponCount keeps the left side of % from going negative: from the torch, step 1
        // gives (0 - 1 + 6) % 6 = 5, the bomb.
        const int w = (selectedWeapon - step + WeaponCount) % WeaponCount;
        if (w == WeaponTorch || WeaponPodCount(w) > 0) {
            SelectWeapon(w);
            return;
        }
    }
}

bool PlayerPod::FireWeapon(Pod *&pod, int &index)
{
    const int w = selectedWeapon;
    // DistributeEnergy sets the interval to FLT_MAX for a weapon without pods or energy, so this
    // test also holds back an unpowered weapon.
    if (fireTimer[w] < fireInterval[w]) {
        return false;
    }
    Pod *shooter = nullptr;
    int shot = 0;
    if (w == WeaponTorch) {
        if (!MainPod::Fire(shot)) {
            return false;
        }
        shooter = this;
    } else {
        const int count = WeaponPodCount(w);
        if (count == 0) {
            return false;
        }
        // The turn moves on even when the pod fails, so a charging pod does
        // not hold up the others.
        const int at = roundRobin[w] % count;
        roundRobin[w] = std::uint16_t((at + 1) % count);
        shooter = ListPod(ListKind(WeaponList(w)), at);
        if (!shooter || !shooter->Fire(shot)) {
            return false;
        }
    }
    // Reached only after a shot, so a failed attempt costs no waiting time and can be repeated at
    // the next call. The output arguments are likewise written only on success.
    fireTimer[w] = 0.0f;
    pod = shooter;
    index = shot;
    return true;
}

Pod *PlayerPod::GetWeaponPod() const
{
    if (selectedWeapon == WeaponTorch) {
        // The craft itself fires the torch; the cast is needed because this const method returns a
        // non-const pod.
        return const_cast<PlayerPod *>(this);
    }
    const int count = WeaponPodCount(selectedWeapon);
    // The same modulo as in FireWeapon, so this names the pod that the next shot will try.
    return count == 0
        ? nullptr
        : ListPod(ListKind(WeaponList(selectedWeapon)), roundRobin[selectedWeapon] % count);
}

// Looks at the charge alone: a charged pod counts as ready even while the weapon's fireTimer is
// still short of its interval.
bool PlayerPod::IsWeaponReady() const
{
    const Pod *p = GetWeaponPod();
    return p && p->IsFullyCharged();
}

void PlayerPod::AdvanceWeaponTimers()
{
    // The timers of all weapons run, not just the selected one's, so a weapon goes on recovering
    // while another is in use.
    for (float &t : fireTimer) {
        t += FrameTime;
    }
}

// Turrets fire on their own CanFire, apart from the selected weapon, its turn and its timer.
void PlayerPod::FireTurrets()
{
    for (int i = 0; i < lists[TurretList].count; i++) {
        Pod *p = ListPod(TurretList, i);
        int shot = 0;
        if (p && p->CanFire()) {
            p->Fire(shot);
        }
    }
}

void PlayerPod::AutoSelectWeapon(Pod *pod)
{
    const int w = pod ? WeaponOfKind(pod->kind) : -1;
    // A null pod has w = -1, so the first test must come before pod->kind is read.
    if (w < 0 || firstPodSeen[pod->kind]) {
        return;
    }
    // The kind is marked before the count is checked, so a first docking that brings two pods of a
    // kind uses up its one chance to be selected. The count must already include the new pod.
    firstPodSeen[pod->kind] = 1;
    if (WeaponPodCount(w) == 1) {
        SelectWeapon(w);
    }
}

// ---- energy ----

void PlayerPod::DistributeEnergy()
{
    // One budget is spent in strict order: the weapon lists by EnergyOrder, then turrets, then
    // fuel pods. Whatever an earlier list takes is gone for the later ones, and the rest ends up
    // in energyLeft.
    float remaining = Power();
    energyLeft = remaining;
    if (remaining <= 0.0f) {
        // No timer reaches FLT_MAX, so these weapons cannot fire. The loop starts at the cannon,
        // which leaves the torch's interval as it was.
        for (int w = WeaponCannon; w < WeaponCount; w++) {
            fireInterval[w] = FLT_MAX;
        }
        return;
    }
    const int order = std::clamp(selectedWeapon, 0, WeaponCount - 1);
    for (int w : EnergyOrder[order]) {
        const int n = WeaponPodCount(w);
        if (n == 0 || remaining <= 0.0f) {
            fireInterval[w] = FLT_MAX;
            continue;
        }
        float interval, need, rate;
        if (w == WeaponCannon) {
            // Each cannon beyond the first adds a quarter to the fire rate and to the need, up to
            // four cannons. One gives e = 1, an interval of 0.25 and a need of 0.75; three give e
            // = 1.5, about 0.167 and 1.125; four or more give e = 1.75, about 0.143 and 1.3125.
            const float e = 1.0f + 0.25f * float(std::min(n, 4) - 1);
            interval = 0.25f / e;
            need = 0.75f * e;
            rate = 0.75f;
        } else if (w == WeaponCluster) {
            interval = 0.2f;
            need = float(n);
            rate = 1.0f;
        } else {
            interval = 1.0f;
            need = float(n) * 2.0f;
            rate = 2.0f;
        }
        // A shortage slows the fire and the charging by the same factor. Two missile pods need 4;
        // with 1 remaining, the interval grows from 1 to 4 and the rate falls from 2 to 0.5 a pod.
        // The test at the top of the loop ensures that remaining is above zero for the division.
        if (remaining < need) {
            interval *= need / remaining;
            rate *= remaining / need;
        }
        fireInterval[w] = interval;
        const ListKind list = ListKind(WeaponList(w));
        for (int i = 0; i < n && remaining > 0.0f; i++) {
            Pod *p = ListPod(list, i);
            // A full pod takes nothing, which leaves its share to the pods and lists after it.
            if (p && !p->IsFullyCharged()) {
                p->Recharge(rate);
                remaining -= rate;
            }
        }
    }
    for (ListKind list : { TurretList, FuelList }) {
        for (int i = 0; i < lists[list].count && remaining > 0.0f; i++) {
            Pod *p = ListPod(list, i);
            if (p && !p->IsFullyCharged()) {
                // Each pod gets at most 0.5 and no more than is left: with 0.7 remaining, the
                // first takes 0.5 and the second 0.2.
                const float share = std::min(0.5f, remaining);
                p->Recharge(share);
                remaining -= share;
            }
        }
    }
    // A weapon pod takes its full rate even when less remains, which can bring the sum below zero.
    // The loops treat that as empty, and the clamp keeps it out of energyLeft.
    energyLeft = std::max(remaining, 0.0f);
}

// ---- hyperspace ----

void PlayerPod::Hyperspace()
{
    if (hyperspaceJumps <= 0) {
        if (TheAssets) {
            PlayInterfaceSound(TheAssets->selectSounds[SelectWeaponDead]);
        }
        return;
    }
    hyperspaceJumps--;
    // The sound and the white flash belong to the viewed craft; the jump itself is the same for
    // every craft.
    if (IsViewed()) {
        if (TheAssets) {
            PlayInterfaceSound(TheAssets->interfaceSounds[SoundTimePortal]);
        }
        if (TheDisplay) {
            TheDisplay->StartFade(FadeIn, 0.5f, ColorWhite);
        }
    }
    ClearMotion(false);
    // Each undocking rebuilds the assembly; the bound stops a pod that does
    // not leave from holding the loop.
    for (int tries = 0; assemblyCount > HyperspaceKeep && tries < MaxAssembly; tries++) {
        // Entries 0 to 9 stay. The entry at index 10 is undocked again and again, because the list
        // closes up as pods leave.
        assembly[HyperspaceKeep]->Undock(true);
    }
    Quaternion turn;
    // A half turn (pi radians) about a random axis, combined with the current place, gives the
    // destination.
    turn.SetAxisAngle(3.14159265f, Random::UnitVector());
    SetPlaceQuaternion(Multiply(place, turn));
    RefreshTransform();
    ClearMotion(false);
    for (int i = 0; i < assemblyCount; i++) {
        // The minimum can only lower health: 0.8 becomes 0.1, while 0.05 stays as it is.
        assembly[i]->health = std::min(assembly[i]->health, HyperspaceHealth);
    }
    UpdateDockedPods();
}

// ---- docking ----

bool PlayerPod::CanAcceptPod(Pod *pod)
{
    if (!pod || !pod->IsLooseAndAlive()) {
        return false;
    }
    // One free site is enough. CanDockAt is virtual, so a derived craft's own rule for sites
    // applies here too.
    for (int i = 0; i < dockSiteCount; i++) {
        if (CanDockAt(dockSites[i], pod)) {
            return true;
        }
    }
    return false;
}

void PlayerPod::FindDockCandidate()
{
    const Vec3 z = Axis(2);
    const int slots = CurrentMatch ? CurrentMatch->PodTableSize() : 0;
    Pod *found = nullptr;
    // While a pod is being chosen for ejection, or with a full assembly or no sites, found stays
    // null and the old candidate is dropped below.
    if (podSelectMode == 0 && assemblyCount < MaxAssembly && dockSiteCount > 0) {
        const Vec3 probe = position + z * ProbeAhead;
        float best = DockReach;
        Pod *previous = dockCandidate;
        if (previous && CanAcceptPod(previous)) {
            const float d = Distance(previous->position, probe);
            if (d < KeepCandidate) {
                return;
            }
            // The previous candidate competes with a bonus of 5, so the choice does not flicker
            // between pods at similar distances. At 12 from the probe it counts as 7, and another
            // pod must be nearer than 7 to replace it. It can be held to just under 30, while a
            // new pod must be within 25.
            if (d - KeepCandidate < best) {
                best = d - KeepCandidate;
                found = previous;
            }
        }
        for (int i = 0; i < slots; i++) {
            Pod *p = CurrentMatch->PodTableAt(i);
            if (!p || p == previous || p->health <= 0.0f || p->kind == PrisonerKind) {
                continue;
            }
            const float d = Distance(p->position, probe);
            // The distance is compared first because CanAcceptPod may go through every dock site.
            if (d < best && CanAcceptPod(p)) {
                best = d;
                found = p;
            }
        }
    }
    if (prisonerCount == 0 && !IsIndigo()) {
        const Vec3 near = position + z * PrisonerAhead;
        for (int i = 0; i < slots; i++) {
            Pod *p = CurrentMatch->PodTableAt(i);
            // The kind must be tested before the cast, since only a prisoner has this state.
            if (p && p->kind == PrisonerKind && p->health > 0.0f
                && static_cast<Prisoner *>(p)->state == Prisoner::Free
                && Distance(p->position, near) < PrisonerReach) {
                p->Dock(this, 0);
                break;
            }
        }
    }
    // Choosing a site only when the candidate changes keeps a site picked with NextDockSite or
    // PrevDockSite, and keeps the sound from playing at every call.
    if (found != dockCandidate) {
        dockCandidate = found;
        ChooseDockSite();
    }
}

void PlayerPod::ChooseDockSite()
{
    if (!dockCandidate) {
        dockSiteIndex = -1;
        return;
    }
    // The site chosen before is kept for a new candidate if it still belongs to this craft and
    // accepts the pod.
    const bool keep = dockSiteIndex >= 0 && dockSiteIndex < dockSiteCount
        && dockSites[dockSiteIndex].pod && dockSites[dockSiteIndex].pod->rootCraft == this
        && CanDockAt(dockSites[dockSiteIndex], dockCandidate);
    if (!keep) {
        dockSiteIndex = -1;
        // With the strict comparison from 0, a refused site, which scores 0, is not picked, and
        // equal scores go to the lower index. If none scores, the index stays -1 and no sound
        // plays.
        float best = 0.0f;
        for (int i = 0; i < dockSiteCount; i++) {
            const float s = DockScore(dockSites[i], dockCandidate);
            if (s > best) {
                best = s;
                dockSiteIndex = std::int16_t(i);
            }
        }
    }
    if (dockSiteIndex >= 0) {
        PlayInterfaceSound(AttachSample(AttachSelect));
    }
}

// Moves to the next site that accepts the candidate and lies in another grid cell, so sites
// sharing a cell count as one step. A turret pod may also step between sites of the same cell. If
// none qualifies, the current choice stays.
void PlayerPod::StepDockSite(int direction)
{
    const int count = dockSiteCount;
    if (!dockCandidate || count == 0) {
        return;
    }
    const int current = dockSiteIndex >= 0 && dockSiteIndex < count ? dockSiteIndex : -1;
    int cx = 0, cy = 0;
    if (current >= 0) {
        SiteCell(dockSites[current], cx, cy);
    }
    // With no current site, the base is set so that the first step lands on an end: going forward,
    // count - 1 leads to site 0; going back, 0 leads to site count - 1.
    const int base = current >= 0 ? current : (direction > 0 ? count - 1 : 0);
    for (int k = 1; k <= count; k++) {
        // The second modulo is for backward steps, where the first can be negative: with 5 sites,
        // base 1 and k = 3, the index is -2, which becomes 3.
        const int i = ((base + direction * k) % count + count) % count;
        if (i == current || !CanDockAt(dockSites[i], dockCandidate)) {
            continue;
        }
        int x, y;
        SiteCell(dockSites[i], x, y);
        if (current < 0 || x != cx || y != cy || dockCandidate->kind == TurretPodKind) {
            dockSiteIndex = std::int16_t(i);
            break;
        }
    }
    PlayInterfaceSound(AttachSample(AttachSelect));
}

void PlayerPod::PrevDockSite()
{
    StepDockSite(-1);
}

void PlayerPod::NextDockSite()
{
    StepDockSite(1);
}

bool PlayerPod::GetDockSite(Pod *&pod, int &index) const
{
    if (!dockCandidate || dockSiteIndex < 0 || dockSiteIndex >= dockSiteCount) {
        return false;
    }
    pod = dockSites[dockSiteIndex].pod;
    index = dockSites[dockSiteIndex].index;
    return pod != nullptr;
}

void PlayerPod::DockCandidate()
{
    Pod *site = nullptr;
    int index = 0;
    // The candidate was chosen in an earlier call, so its condition and the room in the assembly
    // are checked again before docking.
    if (dockCandidate && dockCandidate->IsLooseAndAlive() && assemblyCount < MaxAssembly
        && GetDockSite(site, index)) {
        dockCandidate->Dock(site, index);
    }
}

// ---- the assembly's slots ----

void PlayerPod::RecomputeStructure()
{
    // The base goes first: the counts and the assembly used below are the ones it rebuilds.
    MainPod::RecomputeStructure();
    // The indices refer to the old arrangement and would now point to other sites or pods.
    // FindDockCandidate looks for a candidate again at its next call.
    dockSiteIndex = -1;
    selectedPodIndex = -1;
    dockCandidate = nullptr;
    if (selectedWeapon != WeaponTorch && WeaponPodCount(selectedWeapon) == 0) {
        // Set directly and not through SelectWeapon, so losing the last pod of a weapon returns to
        // the torch without a message or sound.
        selectedWeapon = WeaponTorch;
    }
    for (int w = WeaponCannon; w < WeaponCount; w++) {
        if (roundRobin[w] >= WeaponPodCount(w)) {
            roundRobin[w] = 0;
        }
    }
    SortDisplayList();
}

void PlayerPod::SortDisplayList()
{
    std::fill(std::begin(displayList), std::end(displayList), nullptr);
    std::copy(assembly, assembly + assemblyCount, displayList);
    // Up to three entries stay in tree order.
    if (assemblyCount <= 3) {
        return;
    }
    const auto key = [](const Pod *p) {
        // The key is taken from the pod's grid cell, and larger keys come first. With whole-number
        // rows the 0.75 keeps the first argument from being zero, so the two are never zero
        // together. The sort leaves out entry 0, which therefore stays in front of the selectable
        // pods.
        return Atan2Fast(0.15f * (float(p->gridY) + 0.75f), 0.1f * float(p->gridX));
    };
    // Stable, so pods of equal key keep the tree order.
    std::stable_sort(displayList + 1, displayList + assemblyCount,
        [&key](const Pod *a, const Pod *b) { return key(a) > key(b); });
}

void PlayerPod::OnPodAttached(Pod *pod, Pod *, int)
{
    // The assembly and displayList must already hold the new pod, and a later RecomputeStructure
    // would clear the selection made at the end.
    if (!pod) {
        return;
    }
    messages.AddPrefixed(PodKindName(pod->kind), CockpitText(MsgPodConn), MessageSilent);
    PlayInterfaceSound(AttachSample(pod->kind == SolarPanelKind ? AttachSolar
            : pod->kind == FuelPodKind                          ? AttachFuel
                                                                : AttachPod));
    // Every pod the docking brought, so that a subtree of two cannons marks
    // the kind as seen without choosing it.
    for (int i = 0; i < assemblyCount; i++) {
        // Following the parents upward from each entry finds the new pod itself and everything
        // docked beneath it.
        for (const Pod *a = assembly[i]; a; a = a->parent) {
            if (a == pod) {
                AutoSelectWeapon(assembly[i]);
                break;
            }
        }
    }
    // The new pod becomes the selected one, so EnterPodSelect starts from it.
    for (int i = 0; i < assemblyCount; i++) {
        if (displayList[i] == pod) {
            selectedPodIndex = std::int16_t(i);
        }
    }
}

void PlayerPod::OnPodDetached(Pod *pod)
{
    PlayInterfaceSound(AttachSample(pod && pod->kind == SolarPanelKind ? DetachSolar : DetachPod));
}

void PlayerPod::AddPassenger(Pod *)
{
    AddMessage(MsgPrisonerPickup, true);
}

// ---- pod selection ----

void PlayerPod::EnterPodSelect()
{
    podSelectMode = 1;
    PlayInterfaceSound(AttachSample(AttachSelect));
    // A selection that is still valid is kept; otherwise the last entry is taken, or -1 when only
    // entry 0 exists.
    if (selectedPodIndex < 1 || selectedPodIndex >= assemblyCount) {
        selectedPodIndex = std::int16_t(assemblyCount > 1 ? assemblyCount - 1 : -1);
    }
}

void PlayerPod::StepPod(int direction)
{
    PlayInterfaceSound(AttachSample(AttachSelect));
    const int n = assemblyCount - 1; // the selectable pods are 1..n
    if (n < 1) {
        selectedPodIndex = -1;
        return;
    }
    int i = selectedPodIndex;
    if (i < 1 || i > n) {
        i = direction > 0 ? 1 : n;
    } else {
        // Shifts 1..n to 0..n-1 for the modulo and back. With n = 4, forward from 4 gives (3 + 1 +
        // 4) % 4 + 1 = 1, and back from 1 gives (0 - 1 + 4) % 4 + 1 = 4.
        i = (i - 1 + direction + n) % n + 1;
    }
    selectedPodIndex = std::int16_t(i);
}

void PlayerPod::NextPod()
{
    StepPod(1);
}

void PlayerPod::PrevPod()
{
    StepPod(-1);
}

void PlayerPod::EjectPod()
{
    Pod *p = GetSelectedPod();
    if (!p) {
        return;
    }
    messages.AddPrefixed(PodKindName(p->kind), CockpitText(MsgPodDisconn), MessageSilent);
    p->Undock(true);
    // The selection mode stays on, so the next StepPod begins from one end of the new list.
    selectedPodIndex = -1;
}

Pod *PlayerPod::GetSelectedPod() const
{
    if (podSelectMode != 1 || selectedPodIndex < 1 || selectedPodIndex >= assemblyCount) {
        return nullptr;
    }
    // The index counts in displayList, whose order can differ from that of the assembly.
    return displayList[selectedPodIndex];
}
