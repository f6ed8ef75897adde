// The brain pool: the brains of every kind, built once, bound to the robots
// that take them.
#include "world/brains/brain.h"
#include "world/brains/brain_goals.h"
#include "world/brains/robot_craft.h"

#include <array>

namespace {
// One array per kind, in the order kinds 1, 3, 2, 4.
constexpr int PoolKinds[BrainPool::KindCount]
    = { IndigoBrainKind, DeathmatchBrainKind, ArcadeBrainKind, KingBrainKind };
using BrainRow = std::array<std::unique_ptr<Brain>, BrainPool::PerKind>;

// The brains of each kind. Which of the file-scope pools the program's exit
// destroys first is not fixed (the player pool lives in another file): going
// first, this one takes every robot's brain away before it deletes them, and
// going last it finds them given back already.
struct BrainStore {
    BrainRow rows[BrainPool::KindCount];
    ~BrainStore() { BrainPool::Destroy(); }
};
BrainStore store;
BrainRow (&pool)[BrainPool::KindCount] = store.rows;

} // namespace

void BrainPool::Create()
{
    Destroy();
    for (int k = 0; k < KindCount; k++) {
        for (auto &brain : pool[k]) {
            brain = NewBrain(PoolKinds[k]);
        }
    }
}

void BrainPool::Destroy()
{
    for (auto &row : pool) {
        for (auto &brain : row) {
            if (brain && brain->craft) {
                brain->craft->brain = nullptr; // a robot in play keeps no deleted brain
            }
            brain.reset();
        }
    }
}

Brain *BrainPool::Take(int kind, RobotCraft *craft)
{
    if (!craft) {
        return nullptr;
    }
    for (int k = 0; k < KindCount; k++) {
        if (PoolKinds[k] != kind) {
            continue;
        }
        for (auto &brain : pool[k]) {
            if (brain && !brain->craft) {
                brain->Bind(craft, craft);
                brain->Reset();
                return brain.get();
            }
        }
    }
    return nullptr;
}

void BrainPool::Release(Brain *brain)
{
    if (brain) {
        brain->Bind(nullptr, nullptr);
        brain->ClearLists();
    }
}
