#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "common/BlockPool.h"

namespace Common {

// A count cell for an object that makes self handles (the joining
// constructor below), starting at 0. The last holder frees it.
inline int32_t* NewCountCell() { return new (AllocateSmall(sizeof(int32_t))) int32_t(0); }

template <class T>
class shared_ptr;

// A base for objects made by the thousand and each held by shared_ptr: the
// first shared_ptr made from the raw pointer counts in the object itself
// instead of allocating a cell. Copies of the object start uncounted. Such
// an object may only be held as a class that has this base.
class CountedInPlace {
 protected:
  CountedInPlace() {}
  CountedInPlace(const CountedInPlace&) {}
  CountedInPlace& operator=(const CountedInPlace&) { return *this; }
  ~CountedInPlace() {}

 private:
  template <class T>
  friend class shared_ptr;

  int32_t m_sharedCount = 0;
};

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
  explicit shared_ptr(T* object) : m_object(object), m_count(object != nullptr ? CellFor(object) : nullptr) {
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
    static_assert(kInPlace || !std::is_base_of_v<CountedInPlace, U>,
                  "the holder must know the count's place");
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
      if constexpr (kInPlace) {
        // A self handle's cell is apart from the object.
        const bool apart = m_count != &static_cast<CountedInPlace*>(m_object)->m_sharedCount;
        delete m_object;
        if (apart) FreeSmall(m_count, sizeof(int32_t));
      } else {
        delete m_object;
        FreeSmall(m_count, sizeof(int32_t));
      }
    }
  }

  static constexpr bool kInPlace = std::is_base_of_v<CountedInPlace, T>;

  static int32_t* CellFor(T* object) {
    if constexpr (kInPlace) {
      return &static_cast<CountedInPlace*>(object)->m_sharedCount;
    } else {
      return NewCountCell();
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
