// Generated STEP assemblies for tests, the demo and the benchmark.
#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <initializer_list>
#include <string>

namespace occt_samples {

// The sample assembly, in millimetres or inches:
//   Sample
//     Base            (sub-assembly)
//       Plate         part colour (244, 128, 32)
//       Bolt-1, Bolt-2 (one part "Bolt" twice, colour (60, 60, 200))
//     Bracket         part colour grey (200, 200, 200), its top face red (200, 0, 0)
//     Knob            B-spline surface and filleted edges, green (32, 160, 64)
//     Cover           invisible (blanked)
//     Bolt-3          the bolt once more
// Every part is a single solid except Knob (a solid and a B-spline sheet).
// Answers 0 on success.
int writeSampleAssembly(const std::string& path, bool inch);

// One box part of the given size in millimetres, coloured, for small fixtures.
int writeSingleBox(const std::string& path, double dx, double dy, double dz);

// One part in millimetres: a box with its upright edges rounded and a sphere,
// every face its own colour.
int writeFaceColouredPart(const std::string& path);

// One machined part as users export them, in millimetres or inches: a block
// with rounded edges, 255 counterbored and 17 countersunk holes, ten drilled
// bosses with rounded feet, a pocket and sixteen lofted vanes; over 1,000
// faces (planes, cylinders, cones, spheres, tori and B-spline surfaces), the
// pocket's floor, the bosses' tops and the vanes' tips in colours of their own.
int writeHousing(const std::string& path, bool inch);

// A flat face in the plane z = 0 bounded by the closed polygon through the
// points (which may enclose no area at all).
TopoDS_Face planarPolygon(std::initializer_list<gp_Pnt> points);

// A 10 mm box whose shell holds a seventh face: a sliver of no area along its
// bottom edge, such as healing a STEP file would take away.
TopoDS_Shape boxWithSliver();

// Two boxes on layers: "Red" holds both, "Left" the first only.
int writeLayeredParts(const std::string& path);

// The benchmark's assembly: `parts` distinct parts (boxes with every edge
// rounded; boxes with upright edges rounded and a sphere), every fourth one
// instanced twice, in groups of 20 below the root. At the default tolerances
// (0.047619 mm, 0.0992 rad) a part gives about 5,000 to 10,000 triangles.
int writeLargeAssembly(const std::string& path, int parts);

}  // namespace occt_samples
