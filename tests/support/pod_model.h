// A pod model built in code for the pod tests and benchmarks: a box with
// every dock side, lights, level-of-detail parts, chunks and engine exhausts
// 0 and 2.
#pragma once

#include "display/mesh.h"

#include <memory>

// A box pod model: "body", "body_lod", the six dock sides at +-2 on their
// axis, two lights, two chunks and exhausts 0 and 2.
inline std::unique_ptr<Mesh> MakePodModel()
{
    auto mesh = std::make_unique<Mesh>();
    mesh->Create(8, 0, 0, 0, false);
    if (!mesh->root) {
        mesh->root = new Group(nullptr, "root");
    }
    auto group = [&](const char *name, Vec3 centre) {
        Group *g = mesh->root->AddChild(name);
        g->minimum = centre - Vec3 { 0.5f, 0.5f, 0.5f };
        g->maximum = centre + Vec3 { 0.5f, 0.5f, 0.5f };
        g->centre = centre;
        g->pivot = centre;
        return g;
    };
    group("Body", Vec3::Zero);
    group("body_lod", Vec3::Zero);
    group("dock_left", { -2, 0, 0 });
    group("dock_right", { 2, 0, 0 });
    group("dock_front", { 0, 0, 2 });
    group("dock_back", { 0, 0, -2 });
    group("DOCK_TOP", { 0, 2, 0 });
    group("dock_bottom", { 0, -2, 0 });
    group("light_a", { 1, 1, 1 });
    group("light_b", { -1, 1, 1 });
    group("chunk00", { 1, 0, 0 });
    group("chunk01", { -1, 0, 0 });
    group("engine00_back", { 0.5f, 0, -2 });
    group("engine02_back", { -0.5f, 0, -2 });
    mesh->radius = 3.0f;
    return mesh;
}
