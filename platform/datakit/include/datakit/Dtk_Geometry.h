// Exact geometry: surfaces and curves, and their NURBS forms.
#pragma once

#include <cstdint>
#include <vector>

#include "datakit/Dtk_Base.h"

// A knot vector as distinct values with a multiplicity each.
struct Dtk_KnotVector {
    std::vector<double> values;
    std::vector<uint8_t> multiplicities;
};

// Tensor-product NURBS surface; the control grid is addressed by (u index i,
// v index j). Weights are all 1.0 for a non-rational surface.
class Dtk_NurbsSurface : public Dtk_Object {
public:
    // points and weights: u index fastest (i + j * nu); empty weights make
    // the surface non-rational. nu and nv follow from the knots and degrees;
    // throws std::invalid_argument when the grid does not fit them.
    Dtk_NurbsSurface(uint8_t uDegree, uint8_t vDegree, Dtk_KnotVector uKnots, Dtk_KnotVector vKnots,
                     std::vector<Dtk_pnt> points, std::vector<double> weights = {});

    uint8_t GetUDegree() const { return uDegree_; }
    uint8_t GetVDegree() const { return vDegree_; }
    uint32_t GetNumUKnots() const { return uint32_t(u_.values.size()); }  // distinct
    uint32_t GetNumVKnots() const { return uint32_t(v_.values.size()); }
    double GetUKnotValue(uint32_t i) const { return u_.values.at(i); }
    double GetVKnotValue(uint32_t i) const { return v_.values.at(i); }
    uint8_t GetUKnotMultiplicity(uint32_t i) const { return u_.multiplicities.at(i); }
    uint8_t GetVKnotMultiplicity(uint32_t i) const { return v_.multiplicities.at(i); }
    uint32_t GetNumPointsU() const { return nu_; }
    uint32_t GetNumPointsV() const { return nv_; }
    const Dtk_pnt& GetPoint(uint32_t i, uint32_t j) const { return points_.at(index(i, j)); }
    double GetWeight(uint32_t i, uint32_t j) const;
    bool IsRational() const { return !weights_.empty(); }
    double GetUMin() const { return u_.values.front(); }
    double GetUMax() const { return u_.values.back(); }
    double GetVMin() const { return v_.values.front(); }
    double GetVMax() const { return v_.values.back(); }

private:
    size_t index(uint32_t i, uint32_t j) const;
    uint8_t uDegree_, vDegree_;
    Dtk_KnotVector u_, v_;
    uint32_t nu_, nv_;
    std::vector<Dtk_pnt> points_;
    std::vector<double> weights_;
};
typedef Dtk_SmartPtr<Dtk_NurbsSurface> Dtk_NurbsSurfacePtr;

// NURBS curve; for trimming curves x is u and y is v of the surface.
class Dtk_NurbsCurve : public Dtk_Object {
public:
    // The number of points follows from the knots and the degree; throws
    // std::invalid_argument when it does not fit. Empty weights: non-rational.
    Dtk_NurbsCurve(uint8_t degree, Dtk_KnotVector knots, std::vector<Dtk_pnt> points, std::vector<double> weights,
                   double start, double end);

    uint8_t GetDegree() const { return degree_; }
    uint32_t GetNumKnots() const { return uint32_t(knots_.values.size()); }  // distinct
    double GetKnotValue(uint32_t i) const { return knots_.values.at(i); }
    uint8_t GetKnotMultiplicity(uint32_t i) const { return knots_.multiplicities.at(i); }
    uint32_t GetNumPoints() const { return uint32_t(points_.size()); }
    const Dtk_pnt& GetPoint(uint32_t i) const { return points_.at(i); }
    double GetWeight(uint32_t i) const;
    bool IsRational() const { return !weights_.empty(); }
    double GetStartParameter() const { return start_; }
    double GetEndParameter() const { return end_; }

private:
    uint8_t degree_;
    Dtk_KnotVector knots_;
    std::vector<Dtk_pnt> points_;
    std::vector<double> weights_;
    double start_, end_;
};
typedef Dtk_SmartPtr<Dtk_NurbsCurve> Dtk_NurbsCurvePtr;

// A surface of any kind; backends derive from it.
class Dtk_Surface : public Dtk_Object {
public:
    // The exact NURBS form over the surface's whole range (no parameter
    // box), or null when the kit has none.
    virtual Dtk_NurbsSurfacePtr ToNurbs() const = 0;
};
typedef Dtk_SmartPtr<Dtk_Surface> Dtk_SurfacePtr;

// A curve of any kind; backends derive from it.
class Dtk_Curve : public Dtk_Object {
public:
    // The curve in NURBS form with its own start and end, or null.
    virtual Dtk_NurbsCurvePtr ToNurbs() const = 0;
};
typedef Dtk_SmartPtr<Dtk_Curve> Dtk_CurvePtr;
