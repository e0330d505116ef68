/*
 * Keeps a process-wide count of live objects, builds 4x4 matrices from a scaled axis frame and an
 * origin, and counts the characters of UTF-8 text.
 */
#include "datakit/Dtk_Base.h"

namespace {
std::atomic<long> liveObjects{0};
}

Dtk_Object::Dtk_Object() { liveObjects.fetch_add(1, std::memory_order_relaxed); }
Dtk_Object::~Dtk_Object() { liveObjects.fetch_sub(1, std::memory_order_relaxed); }
long Dtk_Object::LiveCount() { return liveObjects.load(std::memory_order_relaxed); }

Dtk_matrix::Dtk_matrix() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_[i][j] = i == j ? 1.0 : 0.0;
}

Dtk_transfo::Dtk_transfo() : x_(1, 0, 0), y_(0, 1, 0), z_(0, 0, 1) {}

Dtk_transfo::Dtk_transfo(const Dtk_dir& x, const Dtk_dir& y, const Dtk_dir& z, const Dtk_pnt& origin, double scale)
    : x_(x), y_(y), z_(z), origin_(origin), scale_(scale) {}

Dtk_matrix Dtk_transfo::GetMatrix() const {
    Dtk_matrix m;
    const Dtk_dir* axes[3] = {&x_, &y_, &z_};
    // Axis j fills column j: with scale 2 an axis (-1, 0, 0) becomes (-2, 0, 0). Row 3 keeps the
    // 0, 0, 0, 1 that the constructor put there.
    for (int j = 0; j < 3; ++j) {
        m(0, j) = axes[j]->x() * scale_;
        m(1, j) = axes[j]->y() * scale_;
        m(2, j) = axes[j]->z() * scale_;
    }
    m(0, 3) = origin_.x();
    m(1, 3) = origin_.y();
    m(2, 3) = origin_.z();
    return m;
}

int Dtk_string::len() const {
    int n = 0;
    for (unsigned char c : s_)
        if ((c & 0xC0) != 0x80) ++n;  // count lead bytes only
    return n;
}
