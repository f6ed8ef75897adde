// Reads lines "t0 y0 t1 y1 t2 y2 t" (an absent sample written as -1 -1 is
// skipped) and prints the predictor's value at t after adding the present
// samples oldest first; for predictor_polyfit.py.
#include "net/predictor.h"

#include <cstdio>

int main()
{
    float s[7];
    while (
        std::scanf("%f %f %f %f %f %f %f", &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6]) == 7) {
        Predictor p;
        for (int i = 0; i < 3; ++i) {
            if (s[2 * i] >= 0.0f) {
                p.AddSample(s[2 * i], s[2 * i + 1]);
            }
        }
        float v = 0.0f;
        if (p.Evaluate(s[6], v)) {
            std::printf("%d %.9g\n", p.SampleCount(), static_cast<double>(v));
        } else {
            std::printf("0 0\n");
        }
    }
    return 0;
}
