// Lazer batches and their beams: the list operations.
#include "display/lazer.h"

LazerBeam::LazerBeam() = default;

LazerBeam::~LazerBeam()
{
    Detach();
}

void LazerBeam::Detach()
{
    if (owner) {
        owner->Remove(*this);
    }
}

Lazer::~Lazer()
{
    // Beams outlive the lazer; clearing owner keeps their destructors from calling Remove on a
    // destroyed one.
    for (LazerBeam *b = beams, *after = nullptr; b; b = after) {
        after = b->next;
        b->owner = nullptr;
        b->next = nullptr;
    }
    beams = nullptr;
    delete data;
}

void Lazer::Add(LazerBeam &beam)
{
    // A beam has one next pointer, so it can be in one list only. Adding it again to the same
    // lazer moves it to the front.
    beam.Detach();
    beam.next = beams;
    beam.owner = this;
    beams = &beam;
}

void Lazer::Remove(LazerBeam &beam)
{
    for (LazerBeam **p = &beams; *p; p = &(*p)->next) {
        if (*p == &beam) {
            *p = beam.next;
            break;
        }
    }
    beam.owner = nullptr;
    beam.next = nullptr;
}
