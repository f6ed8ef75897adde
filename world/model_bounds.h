// What the world reads from a model. The mesh type belongs to the display; its mesh unit
// defines this function, so the world builds and is tested without the display (the tests
// link a stand-in mesh).
#pragma once

class Mesh;

// The model's bounding radius: the largest distance of a vertex from the model's origin.
float MeshBoundingRadius(const Mesh &model);
