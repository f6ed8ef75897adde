// The stand-in mesh's side of the world's model interface.
#include "tests/world/fake_mesh.h"

#include "world/model_bounds.h"

float MeshBoundingRadius(const Mesh &model)
{
    return model.radius;
}
