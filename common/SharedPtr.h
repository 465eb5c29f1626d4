#pragma once

#include <cstdint>

namespace Common {

// Reference-counted owning pointer. Every shared_ptr holds a count cell, the
// null one included. When the last holder lets go, the object is deleted with
// its class's own release (its virtual destructor where it has one; pool
// classes go back to the pool) and the count cell is freed.
//
// The count is a plain integer: a shared_ptr and all its copies are used by
// one thread at a time, or under the lock of the object that holds them.
template <class T>
class shared_ptr {
 public:
  shared_ptr() : shared_ptr(nullptr) {}

  // Takes ownership of object (which may be null) with a count of 1. A raw
  // pointer is handed to one shared_ptr only; further holders copy it.
  explicit shared_ptr(T* object) : m_object(object), m_count(new int32_t(1)) {}

  // Joins a count cell that the object keeps for itself (a self handle, whose
  // cell starts at 0) and adds one. The last holder deletes the object and
  // frees the cell, so the object must not free it.
  shared_ptr(T* object, int32_t* sharedCount) : m_object(object), m_count(sharedCount) { ++*m_count; }

  shared_ptr(const shared_ptr& other) : m_object(other.m_object), m_count(other.m_count) { ++*m_count; }

  // Shares a pointer to a derived class as its base; the object is still
  // deleted through the base (its destructor must be virtual).
  template <class U, class = decltype(static_cast<T*>(static_cast<U*>(nullptr)))>
  shared_ptr(const shared_ptr<U>& other) : m_object(other.m_object), m_count(other.m_count) {
    ++*m_count;
  }

  shared_ptr& operator=(const shared_ptr& other) {
    if (m_count != other.m_count) {
      // Hold on to the other's cells first: releasing ours may delete the
      // object that owns `other`.
      T* object = other.m_object;
      int32_t* count = other.m_count;
      ++*count;
      Release();
      m_object = object;
      m_count = count;
    }
    return *this;
  }

  ~shared_ptr() { Release(); }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }

  // The number of shared_ptrs holding this object.
  int32_t ReferenceCount() const { return *m_count; }

  // Same object pointer.
  bool operator==(const shared_ptr& other) const { return m_object == other.m_object; }
  bool operator!=(const shared_ptr& other) const { return m_object != other.m_object; }

  static void Swap(shared_ptr& a, shared_ptr& b) {
    shared_ptr held(a);
    a = b;
    b = held;
  }

 private:
  // GCC 12 takes two holders of one count destroyed in a row for a use
  // after free once both are inlined; the sanitizer build checks the real case.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
  void Release() {
    if (--*m_count == 0) {
      delete m_object;
      delete m_count;
    }
  }
#pragma GCC diagnostic pop

  template <class U>
  friend class shared_ptr;

  T* m_object;
  int32_t* m_count;
};

}  // namespace Common
