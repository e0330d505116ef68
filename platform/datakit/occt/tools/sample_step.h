// Generated STEP assemblies for tests, the demo and the benchmark.
#pragma once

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

// Two boxes on layers: "Red" holds both, "Left" the first only.
int writeLayeredParts(const std::string& path);

// The benchmark's assembly: `parts` distinct parts (boxes with every edge
// rounded; boxes with upright edges rounded and a sphere), every fourth one
// instanced twice, in groups of 20 below the root. At the default tolerances
// (0.047619 mm, 0.0992 rad) a part gives about 5,000 to 10,000 triangles.
int writeLargeAssembly(const std::string& path, int parts);

}  // namespace occt_samples
