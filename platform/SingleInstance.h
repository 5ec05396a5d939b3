#pragma once

// A window that exists at most once: made on first use, released when it
// closes, and made anew on the next use. The guarded pointer never hands out
// a window after its release. Deletion is deferred so that a job running in
// a nested event loop never finds its window freed under it.

#include <QPointer>
#include <QWidget>

namespace platform {

template <class T>
class SingleInstance {
public:
    // The open instance, creating it (through make) when there is none.
    template <class Make>
    T& get(Make&& make)
    {
        if (!m_ptr) {
            T* w = make();
            w->setAttribute(Qt::WA_DeleteOnClose, true);
            m_ptr = w;
        }
        return *m_ptr;
    }
    T& get()
    {
        return get([] { return new T(); });
    }
    T* existing() const { return m_ptr.data(); }
    bool exists() const { return !m_ptr.isNull(); }
    // Forget the instance at once (its close event calls this), so the next
    // use makes a new one even before the old one is deleted.
    void release() { m_ptr.clear(); }

private:
    QPointer<T> m_ptr;
};

}  // namespace platform
