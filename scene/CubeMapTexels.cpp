/*
 * Builds the bytes of one face of a cube map whose texels hold directions. fillCubeMapFace walks
 * the face row by row, turns each texel centre into a direction from the cube's centre that
 * depends on the face index, and packNormal writes it as three bytes. The caller sizes the buffer
 * with cubeMapFaceBytes first.
 */
#include "scene/CubeMapTexels.h"

#include <cmath>
#include <limits>

void packNormal(unsigned char *buffer, int offset, float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) {
        if (length > 0.0f)
            v[i] /= length;
        v[i] = v[i] * 0.5f + 0.5f;
        buffer[offset + i] = static_cast<unsigned char>(255.0f * v[i]);
    }
}

std::size_t cubeMapFaceBytes(int size)
{
    if (size <= 0)
        return 0;
    const std::size_t side = static_cast<std::size_t>(size);
    // Dividing the maximum by 3 and then by side tests side * side * 3 without computing it, so a
    // size that would wrap returns 0.
    if (side > std::numeric_limits<std::size_t>::max() / 3 / side)
        return 0;
    return side * side * 3;
}

void fillCubeMapFace(unsigned char *buffer, int face, int size)
{
    const float half = 0.5f * float(size);
    for (int j = 0; j < size; ++j) {
        // Texel centres are offset by half the size, so for size 4 t and s run -1.5, -0.5, 0.5,
        // 1.5 while the face plane lies at ±2.
        const float t = float(j) + 0.5f - half;
        for (int i = 0; i < size; ++i) {
            const float s = float(i) + 0.5f - half;
            float v[3];
            switch (face) {
            case 0: // +X
                v[0] = half, v[1] = -t, v[2] = -s;
                break;
            case 1: // -X
                v[0] = -half, v[1] = -t, v[2] = s;
                break;
            case 2: // +Y
                v[0] = s, v[1] = half, v[2] = t;
                break;
            case 3: // -Y
                v[0] = s, v[1] = -half, v[2] = -t;
                break;
            case 4: // +Z
                v[0] = s, v[1] = -t, v[2] = half;
                break;
            default: // -Z
                v[0] = -s, v[1] = -t, v[2] = -half;
                break;
            }
            packNormal(buffer + (std::size_t(j) * std::size_t(size) + std::size_t(i)) * 3, 0, v);
        }
    }
}
