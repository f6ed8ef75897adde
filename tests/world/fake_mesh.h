// A stand-in for the display's mesh: only the bounds the world reads.
#pragma once

class Mesh {
public:
    float radius = 0.0f;
};
