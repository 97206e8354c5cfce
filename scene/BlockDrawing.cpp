// The game client's drawing operations of GameBox and GameBlock: boxes on the
// cylindrical field with the landing marker, and the flat next-block preview.
// Compiled only into the client's build of the shared core.

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "scene/GlExtensions.h"

#include <QColor>
#include <QPainter>

#include <cmath>
#include <limits>

// A single table for the process, built on first use and shared by every draw call.
GlExtensions &glExtensions()
{
    static GlExtensions table;
    return table;
}

namespace {

// Alpha of the landing marker per colour index: translucent for the player
// colours, opaque for the colourless box.
constexpr int markerAlpha[colorCount] = {127, 127, 127, 127, 127, 127, 255};

constexpr int quadIndicesPlain = 24;
constexpr int quadIndicesBevelled = 72;
constexpr int cornerTriangleIndices = 24;

// Colour and rotation indices may have come off the network.
int safeColor(int index)
{
    // An index outside the colour table falls back to the default colour instead of reading past
    // the table.
    return index >= 0 && index < colorCount ? index : defaultBoxColor;
}

int safeRotation(int rotation)
{
    // Maps negative values into range: with a count of 4, -1 gives ((-1 % 4) + 4) % 4 = 3.
    return ((rotation % rotationCount) + rotationCount) % rotationCount;
}

// Truncation towards zero, kept inside int for absurd positions.
int toInt(float value)
{
    // NaN is the only value unequal to itself.
    if (!(value == value))
        return 0;
    // float(INT_MAX) rounds up to 2^31, so values at or above it clamp instead of overflowing the
    // cast.
    if (value >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= float(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

float degreesPerColumn(int fieldsizeX)
{
    // For example, 12 columns give 30 degrees per column.
    return 360.0f / float(fieldsizeX);
}

} // namespace

void GameBox::drawMesh(bool useVertexBuffers, int quality, unsigned int vertexBuffer,
                       unsigned int indexBuffer, unsigned int normalBuffer, unsigned int list)
{
    const GlExtensions &gl = glExtensions();
    if (!useVertexBuffers || !gl.hasBuffers()) {
        glCallList(list);
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, normalBuffer);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
    // Quality below 1 draws the plain quads only; the bevelled mesh adds corner triangles after
    // its quad indices.
    const int quads = quality < 1 ? quadIndicesPlain : quadIndicesBevelled;
    glDrawRangeElements(GL_QUADS, 0, quads, quads, GL_UNSIGNED_INT, nullptr);
    if (quality >= 1) {
        // The triangle indices follow the 72 quad indices in the index buffer, so their byte
        // offset is 72 * sizeof(GLuint).
        glDrawRangeElements(GL_TRIANGLES, quadIndicesBevelled,
                            quadIndicesBevelled + cornerTriangleIndices, cornerTriangleIndices,
                            GL_UNSIGNED_INT,
                            reinterpret_cast<const void *>(quadIndicesBevelled * sizeof(GLuint)));
    }
    gl.bindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void GameBox::draw(bool useVertexBuffers, int quality, int overrideColor, int rotation,
                   int dropRows, unsigned int vertexBuffer, unsigned int indexBuffer,
                   unsigned int normalBuffer, unsigned int list)
{
    // Guards the divisions by the column count in the radius and the degrees per column.
    if (fieldsizeX <= 0)
        return;
    const int rot = safeRotation(rotation);
    // The circumference equals the column count, so each column is one unit wide: 12 columns give
    // a radius of about 1.91.
    const float radius = float(fieldsizeX) / (2.0f * float(M_PI));

    glPushMatrix();
    // The rotation comes before the translation, so the outward push along z happens in the
    // column's rotated frame.
    glRotatef(degreesPerColumn(fieldsizeX) * float(GameGrid::wrapColumn(fieldsizeX, x[rot])), 0.0f,
              1.0f, 0.0f);
    glTranslatef(0.0f, float(GameGrid::toRowBelow(y[rot])), radius - 0.5f);

    const int index = safeColor(overrideColor >= 0 ? overrideColor : color);
    const GameColor &c = colorTable[index];
    glColor3ub(GLubyte(c.red), GLubyte(c.green), GLubyte(c.blue));
    drawMesh(useVertexBuffers, quality, vertexBuffer, indexBuffer, normalBuffer, list);

    // The marker is unlit. Lighting is switched only around it: each switch
    // makes the driver validate its state again at the next draw.
    if (dropRows >= 1) {
        glDisable(GL_LIGHTING);
        // An override colour brings its own alpha; a box's own colour takes the marker alpha,
        // which is half for the player colours.
        const float alpha = overrideColor >= 0 ? float(c.alpha) / 255.0f
                                               : float(markerAlpha[safeColor(color)]) / 255.0f;
        glColor4f(float(c.red) / 255.0f, float(c.green) / 255.0f, float(c.blue) / 255.0f, alpha);
        glBegin(GL_LINES);
        glNormal3f(0.0f, 0.0f, 0.025f);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glNormal3f(0.0f, 0.0f, 0.025f);
        glVertex3f(0.0f, -float(dropRows), 0.05f);
        glEnd();

        glPushMatrix();
        glPushAttrib(GL_POLYGON_BIT);
        // A wireframe copy at the landing position; the pushed attribute restores the fill mode
        // afterwards.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glTranslatef(0.0f, -float(dropRows), 0.0f);
        drawMesh(useVertexBuffers, quality, vertexBuffer, indexBuffer, normalBuffer, list);
        glPopAttrib();
        glPopMatrix();
        // Lighting is switched back on without checking, so callers draw with lighting on.
        glEnable(GL_LIGHTING);
    }
    glPopMatrix();
}

void GameBox::paint(QPainter *painter, float scale, int left, int baseline, int rotation,
                    int overrideColor)
{
    const int rot = safeRotation(rotation);
    const GameColor &c = colorTable[safeColor(overrideColor >= 0 ? overrideColor : color)];
    const int col = x[rot] / unitsPerCell;
    const int row = y[rot] / unitsPerCell;
    const int px = toInt(float(left) + scale * 12.0f * float(col));
    // Rows grow upwards from the baseline, and the rectangle's top edge is one cell above its row:
    // with scale 1, row 0 and baseline 100, py is 88.
    const int py = toInt(float(baseline) - scale * 12.0f * float(row) - 12.0f * scale);
    const int size = toInt(12.0f * scale);
    const QRect cell(px, py, size, size);
    painter->fillRect(cell, QColor(c.red, c.green, c.blue, c.alpha));
    painter->setPen(Qt::black);
    painter->drawRect(cell);
}

void GameBlock::paint(QPainter *painter, float scale, int left, int baseline, int overrideColor,
                      bool oneRow)
{
    // Only parked blocks appear in the preview; anything else paints nothing.
    const bool parked = x > -5000 && y > -5000 && (x <= parkedBlockStep || y <= parkedBlockStep);
    if (!parked)
        return;
    int slotLeft;
    int slotBaseline = baseline;
    if (oneRow || x >= 2 * parkedBlockStep) {
        // Integer division groups park positions ten cells apart into slots 60 scaled pixels wide,
        // stepping left.
        slotLeft = toInt(float(left) - scale * 60.0f * float((x / unitsPerCell + 10) / 10));
    } else {
        // In two-row mode, positions below twice the park step go to a second row, shifted by a
        // further two slots and 60 scaled pixels lower.
        slotLeft = toInt(float(left) - scale * 60.0f * float((x / unitsPerCell + 30) / 10));
        slotBaseline = toInt(scale * 60.0f + float(baseline));
    }
    for (GameBox *box : std::as_const(boxes))
        box->paint(painter, scale, slotLeft, slotBaseline, rotation, overrideColor);
}

void GameBlock::draw(bool useVertexBuffers, int quality, int overrideColor, int dropRows,
                     unsigned int vertexBuffer, unsigned int indexBuffer, unsigned int normalBuffer,
                     unsigned int list)
{
    if (x < -499 || y < -499 || fieldsizeX <= 0)
        return;
    glPushMatrix();
    glRotatef(degreesPerColumn(fieldsizeX) * float(GameGrid::wrapColumn(fieldsizeX, x)), 0.0f,
              1.0f, 0.0f);
    // Each box then adds its own column rotation and row offset on top of the block's matrix.
    glTranslatef(0.0f, float(GameGrid::toRowBelow(y)), 0.0f);
    for (GameBox *box : std::as_const(boxes))
        box->draw(useVertexBuffers, quality, overrideColor, rotation, dropRows, vertexBuffer,
                  indexBuffer, normalBuffer, list);
    glPopMatrix();
}
