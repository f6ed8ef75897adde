// The collision shape of a model: a set of equal spheres in model coordinates, built as one
// sphere, one sphere around a box, or a flat grid of half-overlapping spheres filling a box.
#pragma once

#include "core/maths.h"

#include <cstdint>
#include <memory>

class SphereSet {
public:
    // The largest number of spheres a set holds (its count is 16-bit).
    static constexpr int kMaxCount = 32767;

    float restitution = 0.95f;
    float sphereRadius = 0.0f; // shared by every sphere of the set
    float radiusSquared = 0.0f;
    std::int16_t count = 0;

    SphereSet() = default;
    SphereSet(const SphereSet &) = delete;
    SphereSet &operator=(const SphereSet &) = delete;
    virtual ~SphereSet();

    const Vec3 *Centres() const { return centres.get(); }

    // One sphere of that radius at the model origin.
    void MakeSingle(float radius);
    // The box's shape: a grid of spheres when asGrid, else one sphere around it.
    void FromBox(const Vec3 &min, const Vec3 &max, bool asGrid);
    // One sphere at the box centre, its radius half the box diagonal.
    void MakeEnclosing(const Vec3 &min, const Vec3 &max);
    // Spheres of radius (median extent) / 2, spaced one radius apart over x and z at y = 0.
    // A box too thin for that (a line along x or z, or more spheres than a set can count)
    // gets the enclosing sphere instead; an inverted or non-finite box (no geometry) gets no
    // spheres. Both say so in the log.
    void MakeGrid(const Vec3 &min, const Vec3 &max);
    // out = the centre nearest to the point (the first of equals) minus radius x direction;
    // the point itself when the set is empty.
    void ContactPoint(const Vec3 &point, const Vec3 &direction, Vec3 &out) const;

private:
    void Allocate(int n);

    std::unique_ptr<Vec3[]> centres;
};
