// Kit basics: statuses, reference-counted objects and their handles, and the
// small value records (points, colours, placements) that the kit hands out.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

// Every kit call answers a status: 0 is success, anything else a failure.
typedef int Dtk_ErrorStatus;
enum : Dtk_ErrorStatus {
    dtkNoError = 0,
    dtkErrorUnspecified = -1,
    dtkErrorStartBusy = -2,         // the kit is still starting: start it again
    dtkErrorNoSession = -3,         // no session, or one already runs
    dtkErrorTessellatorStart = -4,  // the tessellator could not start
    dtkErrorOutOfRange = -5,        // an index beyond the object's data
    dtkErrorNoReader = -6,          // no reader enabled for the file's format
    dtkErrorOpenFailed = -7,        // the file could not be read
    dtkErrorNotLoaded = -8,         // the component has no geometry of its own
    dtkErrorTessellation = -9,      // the tessellator failed on a face or body
};

// Base of every kit object: counted references, freed with the last one.
// Objects start with no reference; the first handle made on one takes it.
class Dtk_Object {
public:
    Dtk_Object();
    Dtk_Object(const Dtk_Object&) = delete;
    Dtk_Object& operator=(const Dtk_Object&) = delete;
    virtual ~Dtk_Object();

    void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() const {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int RefCount() const { return refs_.load(std::memory_order_relaxed); }

    // Kit objects alive in the process; tests use it to see that every
    // handle was released.
    static long LiveCount();

private:
    mutable std::atomic<int> refs_{0};
};

// A handle: holds one reference for as long as it lives (RAII).
template <class T>
class Dtk_SmartPtr {
public:
    Dtk_SmartPtr() = default;
    Dtk_SmartPtr(std::nullptr_t) {}
    Dtk_SmartPtr(T* object) : p_(object) {
        if (p_) p_->AddRef();
    }
    Dtk_SmartPtr(const Dtk_SmartPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    Dtk_SmartPtr(Dtk_SmartPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    template <class U, class = typename std::enable_if<std::is_convertible<U*, T*>::value>::type>
    Dtk_SmartPtr(const Dtk_SmartPtr<U>& other) : p_(other.get()) {
        if (p_) p_->AddRef();
    }
    ~Dtk_SmartPtr() {
        if (p_) p_->Release();
    }

    Dtk_SmartPtr& operator=(Dtk_SmartPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool IsNULL() const { return p_ == nullptr; }
    void reset() { Dtk_SmartPtr().swap(*this); }
    void swap(Dtk_SmartPtr& other) noexcept { std::swap(p_, other.p_); }

    // The object as a derived kind, or a null handle when it is not one.
    template <class U>
    Dtk_SmartPtr<U> DtkDynamicCast() const {
        return Dtk_SmartPtr<U>(dynamic_cast<U*>(p_));
    }

    friend bool operator==(const Dtk_SmartPtr& a, const Dtk_SmartPtr& b) { return a.p_ == b.p_; }
    friend bool operator!=(const Dtk_SmartPtr& a, const Dtk_SmartPtr& b) { return a.p_ != b.p_; }

private:
    T* p_ = nullptr;
};

// Makes a kit object and the first handle on it.
template <class T, class... Args>
Dtk_SmartPtr<T> Dtk_Make(Args&&... args) {
    return Dtk_SmartPtr<T>(new T(std::forward<Args>(args)...));
}

// A point or a direction: three doubles.
class Dtk_pnt {
public:
    Dtk_pnt() = default;
    Dtk_pnt(double x, double y, double z) : x_(x), y_(y), z_(z) {}
    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }
    friend bool operator==(const Dtk_pnt& a, const Dtk_pnt& b) { return a.x_ == b.x_ && a.y_ == b.y_ && a.z_ == b.z_; }

private:
    double x_ = 0.0, y_ = 0.0, z_ = 0.0;
};
typedef Dtk_pnt Dtk_dir;

// A colour: red, green, blue and alpha 0..255 each when set, -1 when unset.
class Dtk_RGB {
public:
    Dtk_RGB() = default;
    Dtk_RGB(int r, int g, int b, int a = -1) : r_(r), g_(g), b_(b), a_(a) {}
    int R() const { return r_; }
    int G() const { return g_; }
    int B() const { return b_; }
    int A() const { return a_; }
    bool IsFilled() const { return r_ >= 0 && g_ >= 0 && b_ >= 0; }
    friend bool operator==(const Dtk_RGB& a, const Dtk_RGB& b) {
        return a.r_ == b.r_ && a.g_ == b.g_ && a.b_ == b.b_ && a.a_ == b.a_;
    }

private:
    int r_ = -1, g_ = -1, b_ = -1, a_ = -1;
};

// 4x4 matrix of doubles, row i, column j.
class Dtk_matrix {
public:
    Dtk_matrix();  // identity
    double operator()(int i, int j) const { return m_[i][j]; }
    double& operator()(int i, int j) { return m_[i][j]; }

private:
    double m_[4][4];
};

// Placement of an instance: three axis directions, an origin and a uniform scale.
class Dtk_transfo {
public:
    Dtk_transfo();  // identity
    Dtk_transfo(const Dtk_dir& x, const Dtk_dir& y, const Dtk_dir& z, const Dtk_pnt& origin, double scale = 1.0);
    const Dtk_dir& getXdir() const { return x_; }
    const Dtk_dir& getYdir() const { return y_; }
    const Dtk_dir& getZdir() const { return z_; }
    const Dtk_pnt& getOrigin() const { return origin_; }
    double getScale() const { return scale_; }
    // Columns 0-2 the axes times the scale, column 3 the origin, bottom row 0 0 0 1.
    Dtk_matrix GetMatrix() const;

private:
    Dtk_dir x_, y_, z_;
    Dtk_pnt origin_;
    double scale_ = 1.0;
};

// The kit's text (UTF-8).
class Dtk_string {
public:
    Dtk_string() = default;
    Dtk_string(std::string text) : s_(std::move(text)) {}
    Dtk_string(const char* text) : s_(text ? text : "") {}
    int len() const;  // in characters
    const char* c_str() const { return s_.c_str(); }
    const std::string& str() const { return s_; }

private:
    std::string s_;
};
