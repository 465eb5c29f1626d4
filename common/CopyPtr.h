#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Common {

// Owning pointer to a raw data block (a controller data structure or a byte
// buffer) that copies the block when the pointer is copied. Blocks are copied
// byte for byte, so T must be trivially copyable.
//
// The block is either a single T or an array buffer of ByteSize() bytes. An
// array buffer handed over to the pointer must come from new T[k] with
// k * sizeof(T) >= the byte size (for byte buffers: new unsigned char[size]);
// the pointer releases it with delete[]. A single T is made as an array of
// one, so every block is released the same way.
template <class T>
class copy_ptr {
  static_assert(std::is_trivially_copyable_v<T>, "copy_ptr copies its block byte for byte");

 public:
  // A single zero-filled T.
  copy_ptr() : m_data(new T[1]()), m_count(1), m_array(false), m_byteSize(sizeof(T)) {}

  // Takes ownership of an array buffer of byteSize bytes (see above). A null
  // buffer is allowed and stays null.
  copy_ptr(T* buffer, size_t byteSize) : m_data(buffer), m_count(1), m_array(true), m_byteSize(byteSize) {}

  copy_ptr(const copy_ptr& other)
      : m_data(nullptr), m_count(other.m_count), m_array(other.m_array), m_byteSize(other.m_byteSize) {
    CopyData(other);
  }

  copy_ptr& operator=(const copy_ptr& other) {
    if (this != &other) {
      Release();
      m_count = other.m_count;
      m_array = other.m_array;
      m_byteSize = other.m_byteSize;
      CopyData(other);
    }
    return *this;
  }

  ~copy_ptr() { Release(); }

  // An array block holding a copy of byteSize bytes, which may run past one
  // T (the rest of its last element zeroed).
  static copy_ptr CopyOf(const void* bytes, size_t byteSize) {
    return copy_ptr(NewBlock(bytes, byteSize, ElementsFor(byteSize)), byteSize);
  }

  T* Get() const { return m_data; }
  size_t ByteSize() const { return m_byteSize; }

 private:
  bool IsArray() const { return m_array || m_count > 1; }

  // A new block of the other's form holding a copy of its bytes; null when
  // the other holds none.
  void CopyData(const copy_ptr& other) {
    if (other.m_data == nullptr) {
      m_data = nullptr;
      return;
    }
    m_data = NewBlock(other.m_data, m_byteSize, IsArray() ? ElementsFor(m_byteSize) : 1);
  }

  static size_t ElementsFor(size_t byteSize) { return (byteSize + sizeof(T) - 1) / sizeof(T); }

  // count elements holding the first byteSize bytes (at most the block's),
  // the rest zeroed.
  static T* NewBlock(const void* bytes, size_t byteSize, size_t count) {
    const size_t copied = byteSize < count * sizeof(T) ? byteSize : count * sizeof(T);
    T* block;
    if constexpr (std::is_trivially_default_constructible_v<T>) {
      // Blocks of large controllers run to kilobytes and are copied on every
      // read: only the bytes past the copied ones are zeroed.
      block = new T[count];
      std::memset(reinterpret_cast<unsigned char*>(block) + copied, 0, count * sizeof(T) - copied);
    } else {
      block = new T[count]();
    }
    if (copied != 0) std::memcpy(static_cast<void*>(block), bytes, copied);
    return block;
  }

  void Release() {
    if (m_data == nullptr) {
      return;
    }
    delete[] m_data;
    m_data = nullptr;
  }

  T* m_data;
  size_t m_count;  // elements; 1 for every pointer the engine makes
  bool m_array;    // the block was taken over as an array buffer
  size_t m_byteSize;
};

}  // namespace Common
