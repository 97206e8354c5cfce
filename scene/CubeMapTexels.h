#ifndef BRIKWERK_SCENE_CUBEMAPTEXELS_H
#define BRIKWERK_SCENE_CUBEMAPTEXELS_H

#include <cstddef>

// Texel data of the normalisation cube map: every texel holds the unit vector
// from the cube's centre through the texel's centre, packed into RGB bytes, so
// that a lookup with an unnormalised direction returns it normalised.

// The six faces in upload order: +X, -X, +Y, -Y, +Z, -Z.
constexpr int cubeMapFaceCount = 6;

// Normalises v in place (a zero vector stays zero), maps each component c to
// c * 0.5 + 0.5 in place and writes trunc(255 * c) to buffer[offset + 0..2].
void packNormal(unsigned char *buffer, int offset, float v[3]);

// Bytes of one face of size x size RGB texels; 0 for a size that is not
// positive or whose face would not fit in memory arithmetic.
std::size_t cubeMapFaceBytes(int size);

// Fills buffer (cubeMapFaceBytes(size) bytes) with one face, row by row.
void fillCubeMapFace(unsigned char *buffer, int face, int size);

#endif
