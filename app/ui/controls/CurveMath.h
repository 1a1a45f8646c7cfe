// The arithmetic of the tone-curve control, free of windows: packed control
// points and the rules that keep them apart, the natural cubic spline
// through them, and freehand segments.
#pragma once

#include <cstdint>
#include <vector>

namespace curve {

// A point is x in the low 16 bits and y in the high 16 bits.
inline uint32_t Pack(int32_t x, int32_t y) { return uint32_t(x & 0xFFFF) | (uint32_t(y & 0xFFFF) << 16); }
inline int32_t PointX(uint32_t p) { return int32_t(p & 0xFFFF); }
inline int32_t PointY(uint32_t p) { return int32_t(p >> 16); }

// Points closer than this in x are the same point: they stay at least
// tolerance + 1 apart (so a channel holds at most 52).
constexpr int32_t kTolerance = 4;

using PointList = std::vector<uint32_t>;

// The two end points (0, 0) and (255, 255).
PointList EndPoints();
// Sorted by x with no two points at the same x and at least two points; a
// stored curve need not be (its block checks only the count).
bool IsWellFormed(const PointList& points);
// A copy sorted by x, equal x merged (the later point wins), coordinates held
// in 0..255.
PointList Sanitized(const PointList& points);

// Adds (x, y): a point within the tolerance in x is replaced in place;
// otherwise the point goes before the first with a larger x. Its index.
int AddPoint(PointList& points, int32_t x, int32_t y);
// Whether point i may sit at x: more than the tolerance right of its left
// neighbour and left of its right one.
bool PlaceAllowed(const PointList& points, int index, int32_t x);
// The same between the neighbours a removed point had: the points now at
// index - 1 and index.
bool GapAllowed(const PointList& points, int index, int32_t x);
// Moves point i when the place is allowed (its new index), else leaves it
// (its old index).
int MovePoint(PointList& points, int index, int32_t x, int32_t y);

// The curve through the points, 256 entries: the first point's height
// left of it, the last's right of it, the natural cubic spline between.
// Any list is drawn: it is sanitized first; no points give identity and one
// point a flat line. Two points (0, 0) and (255, 255) are identity.
void BuildCurveTable(const PointList& points, int32_t curveTable[256]);
// The spline's slope at each point of a sanitized list of two or more
// points (natural end conditions), by Gauss-Jordan elimination.
std::vector<double> SplineSlopes(const PointList& points);

// A freehand stroke from a to b written into the table: linear between the
// two, the same whichever way the stroke runs.
void DrawSegment(int32_t curveTable[256], int32_t ax, int32_t ay, int32_t bx, int32_t by);

}  // namespace curve
