// NURBS forms of every part's faces, made on worker threads ahead of the walk
// that asks for them, once per distinct shape.
#include "dtk_occt/occt_doc.h"
#include "occt_jobs.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace dtk_occt {

// One task per face of each distinct shape, in document order; each run once,
// by a worker or by the thread that asks for it first.
struct Document::NurbsJobs : WorkerJobs {
    std::vector<int> owner;                     // per prototype: the prototype whose forms it shares
    std::vector<size_t> firstTask;              // per prototype (owners only): its first face's task
    std::vector<std::pair<int, size_t>> tasks;  // prototype and face of each task
    std::vector<const TopoDS_Face*> faces;      // the face of each task
    std::vector<std::shared_ptr<const NurbsFace>> result;
    size_t doneBefore = 0;  // every task before it is done
};

namespace {

std::vector<const TopoDS_Face*> facesOf(const Prototype& p) {
    std::vector<const TopoDS_Face*> out;
    for (const Body& b : p.bodies)
        for (const auto* shells : {&b.lumpShells, &b.openShells})
            for (const Shell& s : *shells)
                for (const Face& f : s.faces) out.push_back(&f.face);
    return out;
}

bool sameFaces(const std::vector<const TopoDS_Face*>& a, const std::vector<const TopoDS_Face*>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i]->IsEqual(*b[i])) return false;
    return true;
}

}  // namespace

void Document::startNurbs() {
    if (!nurbs_) {
        auto n = std::make_shared<NurbsJobs>();
        n->owner.assign(prototypes_.size(), -1);
        n->firstTask.assign(prototypes_.size(), 0);
        std::vector<std::vector<const TopoDS_Face*>> faces(prototypes_.size());
        std::unordered_map<const void*, std::vector<int>> byShape;
        for (size_t p = 0; p < prototypes_.size(); ++p) {
            faces[p] = facesOf(prototypes_[p]);
            if (faces[p].empty()) continue;
            n->owner[p] = static_cast<int>(p);
            // Equal faces (shape, place and side) give equal forms.
            std::vector<int>& same = byShape[prototypes_[p].shape.TShape().get()];
            for (int q : same)
                if (sameFaces(faces[p], faces[static_cast<size_t>(q)])) {
                    n->owner[p] = q;
                    break;
                }
            if (n->owner[p] != static_cast<int>(p)) continue;
            same.push_back(static_cast<int>(p));
            n->firstTask[p] = n->tasks.size();
            for (size_t f = 0; f < faces[p].size(); ++f) {
                n->tasks.emplace_back(static_cast<int>(p), f);
                n->faces.push_back(faces[p][f]);
            }
        }
        n->resetStates(n->tasks.size());
        n->result.resize(n->tasks.size());
        nurbs_ = n;
    }
    NurbsJobs& n = *nurbs_;
    if (!n.pool.empty()) return;
    // Tasks left when the workers last stopped go first.
    size_t& first = n.doneBefore;
    while (first < n.tasks.size() && n.state[first] == 2) ++first;
    if (first == n.tasks.size()) return;
    n.next = first;
    n.cancel = false;
    const unsigned threads =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), n.tasks.size() - first);
    try {
        for (unsigned t = 0; t < threads; ++t)
            n.pool.emplace_back([this, raw = &n] {
                for (size_t j; !raw->cancel && (j = raw->next.fetch_add(1)) < raw->tasks.size();) {
                    if (raw->state[j] != 0) continue;
                    // A part's edges are not read while it is being meshed.
                    awaitMeshed(raw->tasks[j].first);
                    int expected = 0;
                    if (!raw->state[j].compare_exchange_strong(expected, 1)) continue;
                    std::shared_ptr<NurbsFace> form;
                    try {
                        form = std::make_shared<NurbsFace>();
                        std::shared_lock<std::shared_mutex> lock(edges_);
                        if (!nurbsFace(*raw->faces[j], *form)) form.reset();
                    } catch (...) {
                        // Left to the thread that asks for it, which fails as it would alone.
                        std::lock_guard<std::mutex> lock(raw->mutex);
                        raw->state[j] = 0;
                        raw->done.notify_all();
                        continue;
                    }
                    {
                        std::lock_guard<std::mutex> lock(raw->mutex);
                        raw->result[j] = std::move(form);
                        raw->state[j] = 2;
                    }
                    raw->done.notify_all();
                }
            });
    } catch (const std::system_error&) {
        // fewer workers; the asking thread converts the rest
    }
}

// Workers stop after the face each is converting, before the shapes are
// meshed again or the document goes; forms made so far are kept.
void Document::pauseNurbs() {
    if (!nurbs_) return;
    nurbs_->cancel = true;
    nurbs_->join();
}

std::shared_ptr<const NurbsFace> Document::nurbsForm(int prototype, size_t face) {
    if (prototype < 0 || static_cast<size_t>(prototype) >= prototypes_.size()) return nullptr;
    startNurbs();
    NurbsJobs& n = *nurbs_;
    const int owner = n.owner[static_cast<size_t>(prototype)];
    if (owner < 0) return nullptr;
    const size_t t = n.firstTask[static_cast<size_t>(owner)] + face;
    if (t >= n.tasks.size() || n.tasks[t].first != owner) return nullptr;
    std::unique_lock<std::mutex> lock(n.mutex);
    for (;;) {
        if (n.state[t] == 2) return n.result[t];
        int expected = 0;
        if (n.state[t].compare_exchange_strong(expected, 1)) break;
        n.done.wait(lock);
    }
    lock.unlock();
    // Converted here, as nobody had started it; what it throws goes to the caller.
    auto form = std::make_shared<NurbsFace>();
    bool ok = false;
    try {
        std::shared_lock<std::shared_mutex> edges(edges_);
        ok = nurbsFace(*n.faces[t], *form);
    } catch (...) {
        std::lock_guard<std::mutex> relock(n.mutex);
        n.state[t] = 0;
        n.done.notify_all();
        throw;
    }
    {
        std::lock_guard<std::mutex> relock(n.mutex);
        if (ok) n.result[t] = form;
        n.state[t] = 2;
    }
    n.done.notify_all();
    return ok ? std::shared_ptr<const NurbsFace>(form) : nullptr;
}

}  // namespace dtk_occt
