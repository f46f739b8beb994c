// SPDX-License-Identifier: Zlib
// One reference to a Direct3D object, given back when the holder goes: every
// way out of a function releases what it holds.
#pragma once

#include <utility>

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller already holds.
    explicit ComRef(Interface* object) : object_(object) {}
    ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }

    // A reference of its own to an object someone else holds.
    static ComRef share(Interface* object) {
        if (object) object->AddRef();
        return ComRef(object);
    }

    // Gives back the reference held, after taking over the one given.
    void reset(Interface* object = nullptr) {
        Interface* held = std::exchange(object_, object);
        if (held) held->Release();
    }

    // Where a call that hands out a reference puts it; the holder must be empty.
    Interface** out() { return &object_; }
    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    Interface* object_ = nullptr;
};
