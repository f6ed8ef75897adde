// The heads-up display's view of the match, filled once per frame.
#include "session/hud_feed.h"

#include "session/game_play.h"
#include "ui/hud.h"
#include "world/asset_registry.h"
#include "world/game_castle.h"
#include "world/player_pod.h"
#include "world/saucer.h"

#include <cstring>

// Takes a snapshot of the match for the display. Participants and blips are filled in any case;
// with no craft viewed the function returns before the craft's own fields, which then keep their
// last values.
void FillHudView(HudView &view, GamePlay &match)
{
    PlayerPod *viewed = ViewedCraft;
    view.present = false;
    view.blipCount = 0;
    // Cleared before the early return, because these refer to a craft that may no longer be the
    // viewed one.
    view.messages = nullptr;
    view.clip = nullptr;
    view.clearClip = nullptr;
    view.candidate = view.lockTarget = view.podSelect = HudView::Target {};
    int occupied = 0;
    for (int i = 0; i < HudView::Slots; i++) {
        HudView::Participant &slot = view.slots[i];
        // The display may have more slots than the match has participants; those beyond
        // MaxParticipants are simply left reset.
        PlayerPod *p = i < MaxParticipants ? Participants[i] : nullptr;
        slot = HudView::Participant {};
        if (!p) {
            continue;
        }
        if (p == viewed) {
            view.present = true;
            view.viewed = occupied;
        }
        occupied++;
        slot.occupied = true;
        slot.state = p->state;
        slot.enemy = p->IsIndigo();
        // Local here means a person at this machine, so a computer player run locally does not
        // count.
        slot.local = p->IsLocal() && !p->IsComputerControlled();
        slot.computer = p->IsComputerControlled();
        // strncpy adds no ending zero when the name fills the room. The last byte is never
        // written, so it relies on the reset above to end the text.
        std::strncpy(slot.name, p->name, sizeof slot.name - 1);
        slot.lives = p->lives;
        char score[32];
        match.FormatScore(p, score, sizeof score);
        slot.score = score;
        slot.position = p->position;
        view.slotPlaces[i] = p->place;
        view.slotFacings[i] = p->orientation;
    }
    view.countsLives = match.GetLives() != 0;
    view.timeLimit = match.GetTimeLimit() != 0;
    view.secondsLeft = TimeLeft;
    if (TheAssets && TheAssets->skyLayers) {
        view.planetSpin = TheAssets->skyLayers[0].spinAngle;
    }
    // Pods claim blips first and saucers get what is left, so with a full table it is the saucers
    // that go missing.
    for (Pod *pod : PodTable) {
        if (view.blipCount >= HudView::MaxBlips) {
            break;
        }
        if (pod && pod->health > 0.0f && !pod->IsDocked()) {
            HudView::Blip &b = view.blips[view.blipCount++];
            b = HudView::Blip {};
            b.position = pod->position;
            b.place = pod->place;
            b.shape = pod->kind == PrisonerKind ? BlipPrisoner : BlipPod;
        }
    }
    for (GameSaucer *s : SaucerSlots) {
        if (s && view.blipCount < HudView::MaxBlips) {
            HudView::Blip &b = view.blips[view.blipCount++];
            b = HudView::Blip {};
            b.position = s->position;
            b.place = s->place;
            b.shape = BlipSaucer;
        }
    }
    if (!viewed) {
        return;
    }
    view.craftPosition = viewed->position;
    view.craftOrientation = viewed->orientation;
    view.craftPlace = viewed->place;
    // Bounded by both the craft's sectors and the view's six entries.
    for (int k = 0; k < PlayerPod::HitSectors && k < 6; k++) {
        view.hitFlashes[k] = viewed->hitFlash[k];
    }
    view.weapon = viewed->selectedWeapon;
    view.weaponReady = viewed->IsWeaponReady();
    view.power = viewed->energyLeft;
    view.fuel = viewed->FuelLeft();
    view.health = viewed->meanSquaredHealth;
    view.weakestHealth = viewed->weakestHealth;
    view.speed = viewed->speed;
    view.jumps = viewed->hyperspaceJumps;
    view.charge = 1.0f;
    if (Pod *c = viewed->dockCandidate) {
        view.candidate = { true, c, c->position, PodKindName(c->kind) };
    }
    if (Pod *lock = viewed->GetLockTarget()) {
        view.lockTarget = { true, lock, lock->position, PodKindName(lock->kind) };
    }
    view.messages = &viewed->messages;
    view.clip = viewed->GetHudClip();
    // Holds the craft's pointer, so it must not be called once the craft is gone. It is set even
    // when no clip is queued.
    view.clearClip = [viewed] { viewed->SetHudClip(nullptr); };
}
