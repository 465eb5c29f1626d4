#pragma once

#include <cstdint>
#include <new>

#include "common/BlockPool.h"

namespace Common {

// A count cell for an object that makes self handles (the joining
// constructor below), starting at 0. The last holder frees it.
inline int32_t* NewCountCell() { return new (AllocateSmall(sizeof(int32_t))) int32_t(0); }

// Reference-counted owning pointer. A pointer to an object holds a count
// cell shared by its copies; a null pointer holds none (making, copying and
// dropping it allocates nothing). When the last holder lets go, the object is
// deleted with its class's own release (its virtual destructor where it has
// one; pool classes go back to the pool) and the count cell is freed.
//
// The count is a plain integer: a shared_ptr and all its copies are used by
// one thread at a time, or under the lock of the object that holds them.
// GCC 12 takes two holders of one count destroyed in a row for a use after
// free once both are inlined; the sanitizer build checks the real case.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
template <class T>
class shared_ptr {
 public:
  shared_ptr() : m_object(nullptr), m_count(nullptr) {}

  // Takes ownership of object with a count of 1 (null gives the null
  // pointer). A raw pointer is handed to one shared_ptr only; further holders
  // copy it.
  explicit shared_ptr(T* object) : m_object(object), m_count(object != nullptr ? NewCountCell() : nullptr) {
    if (m_count != nullptr) *m_count = 1;
  }

  // Joins a count cell that the object keeps for itself (a self handle, whose
  // cell, from NewCountCell, starts at 0) and adds one. The last holder deletes the object and
  // frees the cell, so the object must not free it.
  shared_ptr(T* object, int32_t* sharedCount) : m_object(object), m_count(sharedCount) { ++*m_count; }

  shared_ptr(const shared_ptr& other) : m_object(other.m_object), m_count(other.m_count) { Hold(); }

  // Shares a pointer to a derived class as its base; the object is still
  // deleted through the base (its destructor must be virtual).
  template <class U, class = decltype(static_cast<T*>(static_cast<U*>(nullptr)))>
  shared_ptr(const shared_ptr<U>& other) : m_object(other.m_object), m_count(other.m_count) {
    Hold();
  }

  shared_ptr& operator=(const shared_ptr& other) {
    if (m_count != other.m_count) {
      // Hold on to the other's cells first: releasing ours may delete the
      // object that owns `other`.
      T* object = other.m_object;
      int32_t* count = other.m_count;
      if (count != nullptr) {
        ++*count;
      }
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

  // The count cell, for an object that keeps it to make a self handle later
  // (the joining constructor); null for the null pointer.
  int32_t* CountCell() const { return m_count; }

  // The number of shared_ptrs holding this object; 0 for the null pointer.
  int32_t ReferenceCount() const { return m_count != nullptr ? *m_count : 0; }

  // Same object pointer.
  bool operator==(const shared_ptr& other) const { return m_object == other.m_object; }
  bool operator!=(const shared_ptr& other) const { return m_object != other.m_object; }

  static void Swap(shared_ptr& a, shared_ptr& b) {
    shared_ptr held(a);
    a = b;
    b = held;
  }

 private:
  void Hold() {
    if (m_count != nullptr) {
      ++*m_count;
    }
  }
  void Release() {
    if (m_count != nullptr && --*m_count == 0) {
      delete m_object;
      FreeSmall(m_count, sizeof(int32_t));
    }
  }

  template <class U>
  friend class shared_ptr;

  T* m_object;
  int32_t* m_count;
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace Common
