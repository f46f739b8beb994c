// One reference to a Direct3D object, given back when the holder goes: every
// way out of a function releases what it holds.
#pragma once

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (object_) object_->Release();
    }

    // Where a call that hands out a reference puts it; the holder must be empty.
    Interface** out() { return &object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    Interface* object_ = nullptr;
};
