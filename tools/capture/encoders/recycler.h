// SPDX-License-Identifier: Zlib
// Objects handed out again once their last user lets them go, so that the
// large buffers a frame needs are made once, not for every frame. What is
// handed out may outlive the recycler.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

template <typename T>
class Recycler {
public:
    // An object given back earlier, as it was left, or a new one.
    std::shared_ptr<T> take() {
        std::unique_ptr<T> object;
        {
            std::lock_guard lock(shelf_->mutex);
            if (!shelf_->objects.empty()) {
                object = std::move(shelf_->objects.back());
                shelf_->objects.pop_back();
            }
        }
        if (!object) object = std::make_unique<T>();
        return std::shared_ptr<T>(object.release(), [shelf = shelf_](T* given_back) {
            std::lock_guard lock(shelf->mutex);
            shelf->objects.emplace_back(given_back);
        });
    }

private:
    struct Shelf {
        std::mutex mutex;
        std::vector<std::unique_ptr<T>> objects;
    };
    std::shared_ptr<Shelf> shelf_ = std::make_shared<Shelf>();
};
