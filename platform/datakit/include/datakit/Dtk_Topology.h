// Boundary representation of a body: lumps, volumes, shells, faces, loops
// and coedges. Abstract: each backend derives its own kinds.
#pragma once

#include <cstdint>
#include <vector>

#include "datakit/Dtk_Base.h"
#include "datakit/Dtk_Geometry.h"
#include "datakit/Dtk_Info.h"

class Dtk_Coedge : public Dtk_Object {
public:
    // The coedge's curve in the (u, v) space of its face, or null.
    virtual Dtk_CurvePtr GetUVCurve() const = 0;
};
typedef Dtk_SmartPtr<Dtk_Coedge> Dtk_CoedgePtr;

// Outer-loop flag of a loop: never given, an inner boundary, the outer one.
enum Dtk_OuterInfo { Dtk_OuterUnset = -1, Dtk_OuterClear = 0, Dtk_OuterSet = 1 };

class Dtk_Loop : public Dtk_Object {
public:
    virtual Dtk_OuterInfo GetOuterInfo() const = 0;
    virtual uint32_t GetNumCoedges() const = 0;
    virtual Dtk_CoedgePtr GetCoedge(uint32_t i) const = 0;
    // One (u, v) curve per coedge that has one, in the loop's order, each
    // running in the loop's direction. computeMissing asks the kit to make a
    // curve for a coedge without one; the answer tells whether every coedge
    // gave a curve.
    virtual Dtk_ErrorStatus GetUVCurves(std::vector<Dtk_CurvePtr>& curves, bool computeMissing) const;
};
typedef Dtk_SmartPtr<Dtk_Loop> Dtk_LoopPtr;

class Dtk_Face : public Dtk_Object {
public:
    virtual Dtk_InfoPtr GetInfos() const = 0;  // may be null
    // The surface the face lies on, or null. fitToFace trims the surface to
    // the face's own parameter range.
    virtual Dtk_SurfacePtr GetGeom(bool fitToFace) const = 0;
    virtual uint32_t GetNumLoops() const = 0;
    virtual Dtk_LoopPtr GetLoop(uint32_t i) const = 0;
};
typedef Dtk_SmartPtr<Dtk_Face> Dtk_FacePtr;

class Dtk_Shell : public Dtk_Object {
public:
    virtual uint32_t GetNumFaces() const = 0;
    // Face i and whether it is used in its own direction.
    virtual Dtk_ErrorStatus GetFace(uint32_t i, Dtk_FacePtr& face, bool& orientation) const = 0;
};
typedef Dtk_SmartPtr<Dtk_Shell> Dtk_ShellPtr;

class Dtk_Volume : public Dtk_Object {
public:
    virtual uint32_t GetNumShells() const = 0;
    virtual Dtk_ShellPtr GetShell(uint32_t i) const = 0;
};
typedef Dtk_SmartPtr<Dtk_Volume> Dtk_VolumePtr;

class Dtk_Lump : public Dtk_Object {
public:
    virtual uint32_t GetNumVolumes() const = 0;
    virtual Dtk_VolumePtr GetVolume(uint32_t i) const = 0;
};
typedef Dtk_SmartPtr<Dtk_Lump> Dtk_LumpPtr;

class Dtk_Body : public Dtk_Object {
public:
    virtual Dtk_InfoPtr GetInfos() const = 0;  // may be null
    virtual uint32_t GetNumLumps() const = 0;
    virtual Dtk_LumpPtr GetLump(uint32_t i) const = 0;
    // Shells the body holds outside its lumps.
    virtual uint32_t GetNumOpenShells() const = 0;
    virtual Dtk_ShellPtr GetOpenShell(uint32_t i) const = 0;
};
typedef Dtk_SmartPtr<Dtk_Body> Dtk_BodyPtr;
