// Build tool: draws the program's icon (a planet with a ring of orbit) at
// 16 x 16 and 32 x 32 and writes it as a Windows icon file for the resource
// compiler, so no binary image needs to live in the sources.
//   make_icon OUTPUT.ico
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void Put16(std::vector<std::uint8_t> &v, unsigned x)
{
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t> &v, std::uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// One 32-bit DIB image as icon files hold it: header with doubled height,
// bottom-up BGRA rows, then an all-clear AND mask.
std::vector<std::uint8_t> Image(int n)
{
    std::vector<std::uint8_t> v;
    Put32(v, 40);
    Put32(v, n);
    Put32(v, 2 * n);
    Put16(v, 1);
    Put16(v, 32);
    for (int i = 0; i < 6; i++) {
        Put32(v, 0);
    }
    float c = (n - 1) / 2.0f, r = n * 0.34f;
    for (int y = n - 1; y >= 0; y--) {
        for (int x = 0; x < n; x++) {
            float dx = x - c, dy = y - c;
            float d = std::sqrt(dx * dx + dy * dy);
            // Ring: an ellipse tilted across the planet.
            float ex = dx / (n * 0.47f), ey = (dy + dx * 0.35f) / (n * 0.16f);
            float e = std::sqrt(ex * ex + ey * ey);
            std::uint8_t b = 0, g = 0, rr = 0, a = 0;
            if (d <= r) {
                float shade = 1.0f - 0.6f * (dx + dy + r) / (2.0f * r);
                b = static_cast<std::uint8_t>(200 * shade + 40);
                g = static_cast<std::uint8_t>(120 * shade + 30);
                rr = static_cast<std::uint8_t>(40 * shade);
                a = 255;
            }
            if (e > 0.82f && e < 1.0f && !(d <= r && dy < 0)) {
                b = 80, g = 200, rr = 255, a = 255;
            }
            v.push_back(b);
            v.push_back(g);
            v.push_back(rr);
            v.push_back(a);
        }
    }
    int maskRow = ((n + 31) / 32) * 4;
    v.insert(v.end(), static_cast<std::size_t>(maskRow * n), 0);
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }
    const int sizes[] = { 16, 32 };
    std::vector<std::vector<std::uint8_t>> images;
    for (int n : sizes) {
        images.push_back(Image(n));
    }
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 2);
    std::uint32_t offset = 6 + 16 * 2;
    for (std::size_t i = 0; i < 2; i++) {
        out.push_back(static_cast<std::uint8_t>(sizes[i]));
        out.push_back(static_cast<std::uint8_t>(sizes[i]));
        out.push_back(0);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (auto &img : images) {
        out.insert(out.end(), img.begin(), img.end());
    }
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
