// Helpers of the sky tests: a camera placed by its eye and direction, a globe
// of triangles only (the sky's layers take no quads) made in code, and the
// payload factory kept as it was around a test.
#pragma once

#include "core/gamedata.h"
#include "core/maths.h"
#include "display/mesh.h"

#include <cmath>
#include <initializer_list>
#include <vector>

// The camera matrix at eye looking along forward (a unit vector), its up as
// near to up as it can be.
inline Matrix CameraAt(const Vec3 &eye, const Vec3 &forward, const Vec3 &up = { 0, 1, 0 })
{
    Vec3 x = Cross(up, forward).Normalise();
    Vec3 y = Cross(forward, x);
    Matrix camera;
    const Vec3 rows[4] = { x, y, forward, eye };
    for (int r = 0; r < 4; r++) {
        camera.m[4 * r] = rows[r].x;
        camera.m[4 * r + 1] = rows[r].y;
        camera.m[4 * r + 2] = rows[r].z;
    }
    return camera;
}

// A globe of radius r, slices round the y axis and stacks from pole to pole; each
// triangle wound clockwise seen from outside, the side the default culling keeps.
inline void MakeGlobe(Mesh &mesh, float r, int slices, int stacks)
{
    const int columns = slices + 1;
    mesh.Create(columns * (stacks + 1), 1, 2 * slices * stacks, 0, true);
    for (int j = 0; j <= stacks; j++) {
        float lat = 3.14159265f * (float(j) / float(stacks) - 0.5f);
        for (int i = 0; i <= slices; i++) {
            float lon = 6.2831853f * float(i) / float(slices);
            int k = j * columns + i;
            mesh.SetPosition(k,
                { r * std::cos(lat) * std::cos(lon), r * std::sin(lat),
                    r * std::cos(lat) * std::sin(lon) });
            mesh.SetUV(k, float(i) / float(slices), 1.0f - float(j) / float(stacks));
        }
    }
    for (int j = 0; j < stacks; j++) {
        for (int i = 0; i < slices; i++) {
            int a = j * columns + i;
            mesh.SetTriangle(2 * (j * slices + i), a, a + columns + 1, a + 1);
            mesh.SetTriangle(2 * (j * slices + i) + 1, a + columns + 1, a, a + columns);
        }
    }
    mesh.root->ComputeBounds(mesh);
    mesh.ComputeBounds();
}

// Puts the payload readers of these item types back when it goes.
class SavedPayloads {
public:
    explicit SavedPayloads(std::initializer_list<int> types)
        : types_(types)
    {
        for (int t : types_) {
            saved_.push_back(GameData::PayloadFactoryFor(t));
        }
    }
    ~SavedPayloads()
    {
        for (std::size_t i = 0; i < types_.size(); i++) {
            GameData::RegisterPayload(types_[i], saved_[i]);
        }
    }
    SavedPayloads(const SavedPayloads &) = delete;
    SavedPayloads &operator=(const SavedPayloads &) = delete;

private:
    std::vector<int> types_;
    std::vector<PayloadFactory> saved_;
};
