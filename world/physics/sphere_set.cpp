// Building collision shapes from a radius or a bounding box.
#include "world/physics/sphere_set.h"

#include "core/log.h"

#include <algorithm>
#include <cmath>

// Builds a model's collision spheres and finds the point of them that meets a contact. The
// builders go through Allocate, which replaces the centre array and the count together, and then
// set the shared radius and its square, which must stay in step. FromBox picks the builder, and
// MakeGrid falls back to MakeEnclosing when a grid cannot be laid. ContactPoint reads whatever the
// last build left, including an empty set.
SphereSet::~SphereSet() = default;

// The cast to 16 bits checks nothing, so the caller must keep n within kMaxCount, as MakeGrid does
// before it calls.
void SphereSet::Allocate(int n)
{
    centres = std::make_unique<Vec3[]>(static_cast<std::size_t>(n));
    count = static_cast<std::int16_t>(n);
}

void SphereSet::MakeSingle(float radius)
{
    Allocate(1);
    sphereRadius = radius;
    radiusSquared = radius * radius;
}

void SphereSet::FromBox(const Vec3 &min, const Vec3 &max, bool asGrid)
{
    centres.reset();
    count = 0;
    if (asGrid) {
        MakeGrid(min, max);
    } else {
        MakeEnclosing(min, max);
    }
}

void SphereSet::MakeEnclosing(const Vec3 &min, const Vec3 &max)
{
    Allocate(1);
    centres[0] = (min + max) * 0.5f;
    // Half the diagonal reaches the corners: a 2 x 4 x 4 box has diagonal 6 and gets radius 3.
    sphereRadius = (max - min).Length() * 0.5f;
    radiusSquared = sphereRadius * sphereRadius;
}

void SphereSet::MakeGrid(const Vec3 &min, const Vec3 &max)
{
    const float ex = max.x - min.x;
    const float ey = max.y - min.y;
    const float ez = max.z - min.z;
    if (!std::isfinite(ex) || !std::isfinite(ey) || !std::isfinite(ez) || ex < 0.0f || ey < 0.0f
        || ez < 0.0f) {
        // Bounds that are not finite, or the inverted box of a group without geometry.
        Log::Printf("SphereSet: no spheres for the box %g x %g x %g\n", ex, ey, ez);
        centres.reset();
        count = 0;
        sphereRadius = 0.0f;
        radiusSquared = 0.0f;
        return;
    }
    // The median of the three extents.
    const float s = std::max(std::min(ex, ey), std::min(std::max(ex, ey), ez));
    // Extents 8, 2 and 4 have the median 4, so rho is 2.
    const float rho = s / 2.0f;

    // Counts along an axis stay floats until they are known to fit: a line along x or z
    // (median extent 0) would divide by zero, and a very thin box overflow the count.
    const bool line = rho == 0.0f && (ex > s || ez > s);
    // With s = 4 and rho = 2, an extent of 8 gives trunc(4.5) - 1 = 3 spheres, at -2, 0 and 2 from
    // the middle, which span exactly 8. An extent no longer than the median gets one sphere and
    // skips the division.
    auto along = [&](float e) { return e > s ? std::trunc((e + rho / 2.0f) / rho) - 1.0f : 1.0f; };
    const float fx = line ? 0.0f : along(ex);
    const float fz = line ? 0.0f : along(ez);
    if (line || fx * fz > static_cast<float>(kMaxCount)) {
        Log::Printf("SphereSet: box %g x %g x %g too thin for a grid of spheres, "
                    "using one enclosing sphere\n",
            ex, ey, ez);
        MakeEnclosing(min, max);
        return;
    }
    // Both counts are at least 1 and their product at most kMaxCount, so the casts and the 16-bit
    // count can hold them.
    const int nx = static_cast<int>(fx);
    const int nz = static_cast<int>(fz);
    Allocate(nx * nz);

    const float cx = (min.x + max.x) * 0.5f;
    const float cz = (min.z + max.z) * 0.5f;
    // An even count has no middle sphere, so the row shifts by half a step: four spheres at steps
    // -2 to 1 become -1.5 to 1.5.
    const float offsetX = nx % 2 == 0 ? rho / 2.0f : 0.0f;
    const float offsetZ = nz % 2 == 0 ? rho / 2.0f : 0.0f;
    int k = 0;
    for (int i = 0; i < nz; ++i) {
        for (int j = 0; j < nx; ++j) {
            Vec3 &c = centres[static_cast<std::size_t>(k++)];
            c.x = cx + static_cast<float>(j - nx / 2) * rho + offsetX;
            c.y = 0.0f;
            c.z = cz + static_cast<float>(i - nz / 2) * rho + offsetZ;
        }
    }
    sphereRadius = rho;
    radiusSquared = rho * rho;
}

void SphereSet::ContactPoint(const Vec3 &point, const Vec3 &direction, Vec3 &out) const
{
    if (count <= 0) {
        out = point;
        return;
    }
    int best = 0;
    Vec3 d = centres[0] - point;
    float bestDistance = Dot(d, d);
    for (int i = 1; i < count; ++i) {
        d = centres[static_cast<std::size_t>(i)] - point;
        const float distance = Dot(d, d);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    // The result lies on the sphere's surface when the direction has length 1, which is not
    // checked here.
    out = centres[static_cast<std::size_t>(best)] - direction * sphereRadius;
}
