// Draws the game client's textures and cursor images and synthesises its
// sounds. The output is committed under resources/ and compiled in; running
// this again must give the same bytes, so everything here is plain arithmetic:
// an integer hash for grain and noise, and sine, decay and square root made of
// the four basic operations (no libm), which IEEE rounding makes reproducible.
//
//   make-assets OUTPUT_DIR      (writes textures/, sounds/ and cursors/ below it)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdint>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int sampleRate = 44100;

// Bits of an integer hash of a pixel or a sample index, for grain and noise.
uint32_t hash(uint32_t x, uint32_t y = 0, uint32_t seed = 0)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// A value in [-1, 1) from the hash.
double noise(uint32_t x, uint32_t y = 0, uint32_t seed = 0)
{
    return double(hash(x, y, seed) >> 8) / double(1u << 23) - 1.0;
}

double sine(double x)
{
    // Reduce to [-pi, pi], then to [-pi/2, pi/2], then a Taylor polynomial
    // (error below 1e-7, far under one step of a 16-bit sample).
    const double turns = x / (2 * pi);
    x -= 2 * pi * double(int64_t(turns + (turns >= 0 ? 0.5 : -0.5)));
    if (x > pi / 2)
        x = pi - x;
    else if (x < -pi / 2)
        x = -pi - x;
    const double x2 = x * x;
    return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72 * (1 - x2 / 110)))));
}

double squareRoot(double v)
{
    if (v <= 0)
        return 0;
    double r = v > 1 ? v : 1;
    for (int i = 0; i < 40; ++i)
        r = 0.5 * (r + v / r);
    return r;
}

int clampByte(double v)
{
    const int i = int(v + 0.5);
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

// --- textures ---------------------------------------------------------------

// A wall of stone blocks: four courses of 16 px, blocks 32 px long, every
// other course shifted by half a block; 2 px mortar joints; each block with
// its own shade and a fine grain, lit from the top left at the edges.
QImage wallTexture()
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        const int course = y / 16;
        const int inCourseY = y % 16;
        for (int x = 0; x < 64; ++x) {
            const int shifted = (x + (course % 2) * 16) % 64;
            const int block = shifted / 32;
            const int inBlockX = shifted % 32;
            double r, g, b;
            if (inCourseY >= 14 || inBlockX >= 30) {
                const double m = 58 + 10 * noise(x, y, 7);
                r = m;
                g = m - 2;
                b = m - 5;
            } else {
                const double tint = 12 * noise(course, block, 3);
                double v = 118 + tint + 14 * noise(x, y, 1) + 6 * noise(x / 2, y / 2, 2);
                if (inCourseY == 0 || inBlockX == 0)
                    v += 22;
                else if (inCourseY == 13 || inBlockX == 29)
                    v -= 26;
                r = v + 6;
                g = v;
                b = v - 8;
            }
            image.setPixel(x, y, qRgb(clampByte(r), clampByte(g), clampByte(b)));
        }
    }
    return image;
}

// Distance of a 16 px tile's pixel from the tile's edge, and the direction of
// the nearest edge, for the bevel of the box textures.
struct Bevel
{
    int depth; // 0 on the outermost ring
    int dx;    // -1 left edge, 1 right edge, 0 neither
    int dy;    // -1 top edge, 1 bottom edge, 0 neither
};

Bevel bevelAt(int x, int y)
{
    const int left = x, right = 15 - x, top = y, bottom = 15 - y;
    const int dxDepth = left < right ? left : right;
    const int dyDepth = top < bottom ? top : bottom;
    Bevel b{dxDepth < dyDepth ? dxDepth : dyDepth, 0, 0};
    if (dxDepth == b.depth)
        b.dx = left < right ? -1 : 1;
    if (dyDepth == b.depth)
        b.dy = top < bottom ? -1 : 1;
    return b;
}

constexpr int bevelWidth = 3;

// The box tile: an even light grey with a little grain, slightly darker in
// its bevelled rim, which the relief's lighting shapes.
QImage boxTexture()
{
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Bevel b = bevelAt(x, y);
            double v = 196 + 8 * noise(x, y, 11);
            if (b.depth < bevelWidth)
                v -= 18 - 5 * b.depth;
            image.setPixel(x, y, qRgb(clampByte(v), clampByte(v), clampByte(v + 4)));
        }
    }
    return image;
}

// The relief's normal map: tangent-space normals stored as colour
// (component * 0.5 + 0.5), flat in the middle and tilted outwards in the rim,
// so the tile reads as a raised, bevelled plate.
QImage boxNormalMap()
{
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Bevel b = bevelAt(x, y);
            double nx = 0, ny = 0, nz = 1;
            if (b.depth < bevelWidth) {
                const double tilt = 0.75 - 0.2 * b.depth;
                nx = b.dx * tilt;
                // Image rows run downwards, the texture's t axis upwards.
                ny = -b.dy * tilt;
            }
            const double length = squareRoot(nx * nx + ny * ny + nz * nz);
            nx /= length;
            ny /= length;
            nz /= length;
            image.setPixel(x, y,
                           qRgb(clampByte((nx * 0.5 + 0.5) * 255),
                                clampByte((ny * 0.5 + 0.5) * 255),
                                clampByte((nz * 0.5 + 0.5) * 255)));
        }
    }
    return image;
}

// --- sounds -----------------------------------------------------------------

QByteArray toPcm(const std::vector<double> &samples)
{
    QByteArray pcm;
    pcm.reserve(int(samples.size() * 2));
    const size_t fade = 256;
    for (size_t i = 0; i < samples.size(); ++i) {
        double v = samples[i];
        // Every sound starts and ends at silence, so no click.
        if (i < 32)
            v *= double(i) / 32;
        if (samples.size() - i <= fade)
            v *= double(samples.size() - 1 - i) / fade;
        int s = int(v * 32767 + (v >= 0 ? 0.5 : -0.5));
        s = s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
        pcm.append(char(s & 0xff));
        pcm.append(char((s >> 8) & 0xff));
    }
    return pcm;
}

// A block lands: a short low thud, a falling tone with a knock of noise.
QByteArray landSound()
{
    const int count = 9856 / 2;
    std::vector<double> samples(count);
    double phase = 0, envelope = 0.8, knock = 0.5, smoothed = 0;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / count;
        const double frequency = 150 - 90 * t;
        phase += 2 * pi * frequency / sampleRate;
        smoothed += 0.25 * (noise(i, 0, 21) - smoothed);
        samples[i] = envelope * (sine(phase) + 0.3 * sine(2 * phase)) / 1.3 + knock * smoothed;
        envelope *= 0.99945;
        knock *= 0.992;
    }
    return toPcm(samples);
}

// Rows cleared: a bright two-step chime.
QByteArray pointSound()
{
    const int count = 27328 / 2;
    std::vector<double> samples(count);
    double phase = 0, envelope = 0.55;
    const int step = count * 2 / 5;
    for (int i = 0; i < count; ++i) {
        if (i == step)
            envelope = 0.55;
        const double frequency = i < step ? 784.0 : 1046.5;
        phase += 2 * pi * frequency / sampleRate;
        samples[i] =
            envelope * (sine(phase) + 0.35 * sine(2 * phase) + 0.12 * sine(3 * phase)) / 1.47;
        envelope *= 0.99982;
    }
    return toPcm(samples);
}

// A notice in the chat: two soft tones, low then high.
QByteArray userSound()
{
    const int count = 40960 / 2;
    std::vector<double> samples(count);
    double phase = 0;
    const int half = count / 2;
    for (int i = 0; i < count; ++i) {
        const int local = i < half ? i : i - half;
        const double frequency = i < half ? 659.25 : 880.0;
        phase += 2 * pi * frequency / sampleRate;
        double envelope = 0.45;
        if (local < 600)
            envelope *= double(local) / 600;
        else if (local > half - 2500)
            envelope *= double(half - local) / 2500;
        samples[i] = envelope * (sine(phase) + 0.2 * sine(2 * phase)) / 1.2;
    }
    return toPcm(samples);
}

// --- cursors ----------------------------------------------------------------

// The arrow, tip at (0, 0) where the hot spot is.
bool insideArrow(double x, double y)
{
    static const double px[] = {0, 0, 5, 9.5, 12.5, 8.5, 15, 0};
    static const double py[] = {0, 22, 17, 26, 24.5, 15.5, 15.5, 0};
    const int n = 7;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        if ((py[i] > y) != (py[j] > y) &&
            x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i])
            inside = !inside;
    }
    return inside;
}

// A 1-bit, 32x32 Windows bitmap; set[y][x] true writes palette entry 1.
QByteArray monoBmp(const bool set[32][32])
{
    QByteArray bmp;
    auto put16 = [&bmp](int v) {
        bmp.append(char(v & 0xff));
        bmp.append(char((v >> 8) & 0xff));
    };
    auto put32 = [&](uint32_t v) {
        put16(int(v & 0xffff));
        put16(int(v >> 16));
    };
    const int rowBytes = 4;
    const int imageBytes = rowBytes * 32;
    const int offset = 14 + 40 + 8;
    bmp.append("BM");
    put32(offset + imageBytes);
    put32(0);
    put32(offset);
    put32(40);
    put32(32);
    put32(32);
    put16(1);
    put16(1);
    put32(0);
    put32(imageBytes);
    put32(2835);
    put32(2835);
    put32(2);
    put32(2);
    put32(0x00000000); // 0: black
    put32(0x00ffffff); // 1: white
    for (int y = 31; y >= 0; --y) {
        for (int byte = 0; byte < rowBytes; ++byte) {
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (set[y][byte * 8 + bit])
                    bits |= 0x80 >> bit;
            bmp.append(char(bits));
        }
    }
    return bmp;
}

// The cursor as two pictures: the mask is black wherever the cursor is
// opaque, the bitmap black where the opaque part is black (the outline) and
// white where it is white (the inside).
void cursorImages(QByteArray &bitmap, QByteArray &mask)
{
    bool opaque[32][32];
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            opaque[y][x] = insideArrow(x + 0.5, y + 0.5) || (x == 0 && y == 0);
    bool bitmapWhite[32][32];
    bool maskWhite[32][32];
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // An opaque pixel next to a transparent one, diagonals included.
            bool edge = x == 0 || y == 0;
            for (int ny = y - 1; ny <= y + 1 && !edge; ++ny)
                for (int nx = x - 1; nx <= x + 1 && !edge; ++nx)
                    edge = nx < 32 && ny < 32 && !opaque[ny][nx];
            maskWhite[y][x] = !opaque[y][x];
            bitmapWhite[y][x] = !(opaque[y][x] && edge);
        }
    }
    bitmap = monoBmp(bitmapWhite);
    mask = monoBmp(maskWhite);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    return true;
}

bool writePng(const QString &path, const QImage &image)
{
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: make-assets OUTPUT_DIR\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const char *sub : {"textures", "sounds", "cursors"}) {
        if (!out.mkpath(QLatin1String(sub))) {
            err << "cannot create " << out.filePath(QLatin1String(sub)) << "\n";
            return 1;
        }
    }
    QByteArray bitmap, mask;
    cursorImages(bitmap, mask);
    const bool ok = writePng(out.filePath("textures/wall.png"), wallTexture()) &&
                    writePng(out.filePath("textures/box.png"), boxTexture()) &&
                    writePng(out.filePath("textures/box_bm.png"), boxNormalMap()) &&
                    writeFile(out.filePath("sounds/land.raw"), landSound()) &&
                    writeFile(out.filePath("sounds/point.raw"), pointSound()) &&
                    writeFile(out.filePath("sounds/user.raw"), userSound()) &&
                    writeFile(out.filePath("cursors/bitmap.bmp"), bitmap) &&
                    writeFile(out.filePath("cursors/mask.bmp"), mask);
    if (!ok) {
        err << "cannot write the assets below " << out.absolutePath() << "\n";
        return 1;
    }
    return 0;
}
