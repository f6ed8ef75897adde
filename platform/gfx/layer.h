// Inside the graphics layer: the state its objects share (the backend in use, the profile,
// the fault plan, the call record, the live surfaces and vertex buffers) and the one call
// every entry point makes first. Only the layer's own files include it.
#pragma once

#include "platform/gfx/backend.h"
#include "platform/gfx/gfx.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::gfx::detail {

// The live objects of one kind, walked in the order they were made, so that nothing the
// layer does follows the objects' addresses. A pointer is looked up without a walk.
template <typename T> class LiveObjects {
    using Order = std::map<std::uint64_t, T *>;

public:
    class Iterator {
    public:
        explicit Iterator(typename Order::const_iterator at)
            : at_(at)
        {
        }
        T *operator*() const { return at_->second; }
        Iterator &operator++()
        {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return at_ != other.at_; }

    private:
        typename Order::const_iterator at_;
    };

    void Add(T *object)
    {
        ids_.emplace(object, next_);
        order_.emplace(next_++, object);
    }
    void Remove(const T *object)
    {
        auto it = ids_.find(object);
        if (it != ids_.end()) {
            order_.erase(it->second);
            ids_.erase(it);
        }
    }
    bool Contains(const T *object) const { return ids_.count(object) != 0; }
    // A copy of the walk, for a walk whose steps may add or remove objects.
    std::vector<T *> Snapshot() const
    {
        std::vector<T *> all;
        all.reserve(order_.size());
        for (const auto &entry : order_) {
            all.push_back(entry.second);
        }
        return all;
    }
    Iterator begin() const { return Iterator(order_.begin()); }
    Iterator end() const { return Iterator(order_.end()); }

private:
    Order order_;
    std::unordered_map<const T *, std::uint64_t> ids_;
    std::uint64_t next_ = 0;
};

class SurfaceImpl;
class VertexBufferImpl;
class DeviceImpl;

struct Layer {
    std::unique_ptr<Backend> backend;
    BackendKind wanted = BackendKind::OpenGL;
    Profile profile = DefaultProfile();
    FaultPlan faults;
    bool recording = false;
    bool recordingSet = false;
    std::vector<std::string> calls;
    window::Window *attached = nullptr;
    LiveObjects<SurfaceImpl> surfaces;
    LiveObjects<VertexBufferImpl> buffers;
    std::uint32_t textureBytes = 0;
    window::Window *coopWindow = nullptr;
    bool exclusive = false;
    int modeWidth = 0, modeHeight = 0, modeBits = 0;
    GammaRamp ramp;
    bool rampSet = false;
    bool capture = false;
    std::vector<std::uint32_t> captured;
    int capturedWidth = 0, capturedHeight = 0;
    DeviceImpl *device = nullptr;
    PendingWork pending = nullptr;
    void *pendingContext = nullptr;
};

// The layer's one state; its backend, made on first use, is the null backend until a
// window is attached.
Layer &L();
Backend &B();

// Runs the work put off by the caller before anything else reaches the device.
void RunPending();

// Counts a use of the call, records it (the key, then the formatted detail), and gives the
// injected result.
[[gnu::format(printf, 2, 3)]] Result Call(const char *key, const char *format = nullptr, ...);
Result CallPlain(const char *key);

} // namespace platform::gfx::detail
