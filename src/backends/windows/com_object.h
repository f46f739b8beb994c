// SPDX-License-Identifier: Zlib
// What every object of ours that stands for one of the system's Direct3D
// interfaces does as a COM object: it counts its references, goes with the
// last, and answers QueryInterface for IUnknown and the interfaces it names.
#pragma once

#include <windows.h>

template <typename Interface>
class ComObject : public Interface {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || is_interface(riid)) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // After the interface's methods in the table: COM's callers never see it.
    virtual ~ComObject() = default;
    // Whether riid names Interface or one it derives from (IUnknown aside).
    virtual bool is_interface(REFIID riid) const = 0;

private:
    ULONG references_ = 1;
};
