// The graphics layer's sets of live surfaces and vertex buffers: walks follow
// the order the objects were made in, never their addresses, so that losing,
// restoring and destroying them goes the same way on every run.
#include "platform/gfx/layer.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::gfx::detail::LiveObjects;

std::vector<int *> Walk(const LiveObjects<int> &set)
{
    std::vector<int *> order;
    for (int *p : set) {
        order.push_back(p);
    }
    return order;
}

TEST(GfxLiveObjects, WalksInTheOrderTheObjectsCameWhateverTheirAddresses)
{
    int objects[4] = {};
    LiveObjects<int> set;
    // Added from the highest address down: an address-keyed set would walk
    // them the other way.
    for (int i = 3; i >= 0; i--) {
        set.Add(&objects[i]);
    }
    const std::vector<int *> made { &objects[3], &objects[2], &objects[1], &objects[0] };
    EXPECT_EQ(Walk(set), made);
    EXPECT_EQ(set.Snapshot(), made);
}

TEST(GfxLiveObjects, RemovalKeepsTheOrderOfTheRestAndLookUpsFollowIt)
{
    int objects[4] = {};
    int stranger = 0;
    LiveObjects<int> set;
    for (int &o : objects) {
        set.Add(&o);
    }
    set.Remove(&objects[1]);
    set.Remove(&stranger); // not in the set: nothing happens
    EXPECT_EQ(Walk(set), (std::vector<int *> { &objects[0], &objects[2], &objects[3] }));
    EXPECT_FALSE(set.Contains(&objects[1]));
    EXPECT_FALSE(set.Contains(&stranger));
    EXPECT_TRUE(set.Contains(&objects[2]));
    // Made again, it walks last.
    set.Add(&objects[1]);
    EXPECT_EQ(
        Walk(set), (std::vector<int *> { &objects[0], &objects[2], &objects[3], &objects[1] }));
}

} // namespace
