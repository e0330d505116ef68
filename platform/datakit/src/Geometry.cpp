/*
 * Builds NURBS curves and surfaces and throws std::invalid_argument when control points and knots
 * do not match. The number of points is derived from knots and degree, and the constructors check
 * the point and weight lists against it. Weights are optional: with an empty list each weight
 * reads as 1.
 */
#include "datakit/Dtk_Geometry.h"

#include <stdexcept>

namespace {
// Knots with multiplicities counted, checked for a well-formed vector.
uint32_t expandedCount(const Dtk_KnotVector& k) {
    if (k.values.empty() || k.values.size() != k.multiplicities.size())
        throw std::invalid_argument("knot vector: values and multiplicities differ");
    uint32_t n = 0;
    for (uint8_t m : k.multiplicities) n += m;
    return n;
}

uint32_t pointCount(const Dtk_KnotVector& k, uint8_t degree) {
    uint32_t knots = expandedCount(k);
    // Points = knots - degree - 1: degree 2 with multiplicities 3 and 3 gives 6 - 3 = 3. The test
    // comes first because the unsigned subtraction would wrap around.
    if (knots <= uint32_t(degree) + 1) throw std::invalid_argument("knot vector too short");
    return knots - (uint32_t(degree) + 1);
}
}  // namespace

// nu_ and nv_ are computed from u_ and v_, so the class must declare those first.
Dtk_NurbsSurface::Dtk_NurbsSurface(uint8_t uDegree, uint8_t vDegree, Dtk_KnotVector uKnots, Dtk_KnotVector vKnots,
                                   std::vector<Dtk_pnt> points, std::vector<double> weights)
    : uDegree_(uDegree),
      vDegree_(vDegree),
      u_(std::move(uKnots)),
      v_(std::move(vKnots)),
      nu_(pointCount(u_, uDegree)),
      nv_(pointCount(v_, vDegree)),
      points_(std::move(points)),
      weights_(std::move(weights)) {
    if (points_.size() != size_t(nu_) * nv_ || (!weights_.empty() && weights_.size() != points_.size()))
        throw std::invalid_argument("NURBS surface: control grid does not fit the knots");
}

size_t Dtk_NurbsSurface::index(uint32_t i, uint32_t j) const {
    if (i >= nu_ || j >= nv_) throw std::out_of_range("NURBS surface: control point index");
    // The u index runs fastest: with nu_ = 2, point (1, 2) sits at 1 + 2 * 2 = 5.
    return size_t(i) + size_t(j) * nu_;
}

double Dtk_NurbsSurface::GetWeight(uint32_t i, uint32_t j) const {
    size_t k = index(i, j);
    return weights_.empty() ? 1.0 : weights_[k];
}

Dtk_NurbsCurve::Dtk_NurbsCurve(uint8_t degree, Dtk_KnotVector knots, std::vector<Dtk_pnt> points,
                               std::vector<double> weights, double start, double end)
    : degree_(degree),
      knots_(std::move(knots)),
      points_(std::move(points)),
      weights_(std::move(weights)),
      start_(start),
      end_(end) {
    if (points_.size() != pointCount(knots_, degree) || (!weights_.empty() && weights_.size() != points_.size()))
        throw std::invalid_argument("NURBS curve: control points do not fit the knots");
}

double Dtk_NurbsCurve::GetWeight(uint32_t i) const {
    // at() throws std::out_of_range for a bad index even when there are no weights to look up.
    const Dtk_pnt& checked = points_.at(i);
    (void)checked;
    return weights_.empty() ? 1.0 : weights_[i];
}
