#pragma once

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <typeinfo>

#include "common/BlockPool.h"
#include "common/List.h"
#include "common/Map.h"
#include "common/Pair.h"
#include "common/SharedPtr.h"
#include "common/String.h"

namespace Common {

// What a box needs from a held type T: its text and its equality.
//
//   template <> struct AnyTraits<T>
//   {
//       static string ToString(const T& value);
//       static bool Equals(const T& a, const T& b);
//   };
//
// Common supplies them for its own value types below. A higher layer makes
// one of its types holdable by specialising AnyTraits next to that type;
// lists, maps and pairs of its types are holdable as soon as the elements
// offer what the container traits below ask of them.
template <class T>
struct AnyTraits {};

template <class T>
concept AnyHoldable = requires(const T& a, const T& b) {
  { AnyTraits<T>::ToString(a) } -> std::same_as<string>;
  { AnyTraits<T>::Equals(a, b) } -> std::convertible_to<bool>;
};

// The type a box holds for a value of type T: text literals are held as
// text pointers.
template <class T>
using AnyStored = std::decay_t<const T>;

// A box holding one value of a holdable type, or nothing. The box owns the
// held value; copying a box copies the value.
class Any {
 public:
  class ValueInterface {
   public:
    virtual ~ValueInterface() = default;
    // Holders are made and dropped with every copy of a box: small blocks.
    // The virtual destructor hands delete the holder's own size.
    static void* operator new(size_t bytes) { return AllocateSmall(bytes); }
    static void operator delete(void* held, size_t bytes) noexcept { FreeSmall(held, bytes); }
    virtual const std::type_info& Type() const = 0;
    // A new holder with a copy of the value; the caller owns it.
    virtual ValueInterface* Clone() const = 0;
    virtual string ToString() const = 0;
    // The other holder holds the same type and an equal value.
    virtual bool Equals(const ValueInterface& other) const = 0;
  };

  template <class T>
  class Value : public ValueInterface {
   public:
    explicit Value(const T& value) : m_value(value) {}

    const std::type_info& Type() const override { return typeid(T); }
    ValueInterface* Clone() const override { return new Value(m_value); }
    string ToString() const override { return AnyTraits<T>::ToString(m_value); }
    bool Equals(const ValueInterface& other) const override {
      return other.Type() == typeid(T) &&
             AnyTraits<T>::Equals(m_value, static_cast<const Value&>(other).m_value);
    }

    T& Get() { return m_value; }
    const T& Get() const { return m_value; }

   private:
    T m_value;
  };

  // An empty box.
  Any() : m_held(nullptr) {}

  template <class T>
  requires AnyHoldable<AnyStored<T>>
  explicit Any(const T& value) : m_held(new Value<AnyStored<T>>(value)) {}

  Any(const Any& other) : m_held(other.m_held != nullptr ? other.m_held->Clone() : nullptr) {}

  // The new value is copied before the old one is dropped, so a box may be
  // assigned from itself or from a value it holds.
  Any& operator=(const Any& other) {
    Hold(other.m_held != nullptr ? other.m_held->Clone() : nullptr);
    return *this;
  }

  template <class T>
  requires AnyHoldable<AnyStored<T>> Any& operator=(const T& value) {
    Hold(new Value<AnyStored<T>>(value));
    return *this;
  }

  ~Any() { delete m_held; }

  bool IsEmpty() const { return m_held == nullptr; }

  // The held value's text; the empty text for an empty box.
  string ToString() const { return m_held != nullptr ? m_held->ToString() : string(); }

  // Both boxes hold values of the same type and the values are equal. Two
  // empty boxes are not equal.
  bool operator==(const Any& other) const {
    return m_held != nullptr && other.m_held != nullptr && m_held->Type() == other.m_held->Type() &&
           m_held->Equals(*other.m_held);
  }
  bool operator!=(const Any& other) const { return !(*this == other); }

 private:
  template <class T>
  friend T* AnyCast(Any& box);
  template <class T>
  friend const T* AnyCast(const Any& box);

  void Hold(ValueInterface* held) {
    ValueInterface* old = m_held;
    m_held = held;
    delete old;
  }

  ValueInterface* m_held;
};

// The held value when the box holds exactly the type T, else null. Never
// converts: a held unsigned int is not an unsigned long long. Valid while the
// box holds that value.
template <class T>
T* AnyCast(Any& box) {
  if (box.m_held == nullptr || box.m_held->Type() != typeid(T)) {
    return nullptr;
  }
  return &static_cast<Any::Value<std::remove_cv_t<T>>*>(box.m_held)->Get();
}

template <class T>
const T* AnyCast(const Any& box) {
  if (box.m_held == nullptr || box.m_held->Type() != typeid(T)) {
    return nullptr;
  }
  return &static_cast<const Any::Value<std::remove_cv_t<T>>*>(box.m_held)->Get();
}

// ---- Common's holdable types ----

// Equality by the type's own ==.
template <class T>
struct AnyEqualityTraits {
  static bool Equals(const T& a, const T& b) { return a == b; }
};

template <>
struct AnyTraits<string> : AnyEqualityTraits<string> {
  static string ToString(const string& value) { return value; }
};

// Decimal "%u".
template <>
struct AnyTraits<unsigned char> : AnyEqualityTraits<unsigned char> {
  static string ToString(unsigned char value);
};

template <>
struct AnyTraits<unsigned short> : AnyEqualityTraits<unsigned short> {
  static string ToString(unsigned short value);
};

template <>
struct AnyTraits<unsigned int> : AnyEqualityTraits<unsigned int> {
  static string ToString(unsigned int value);
};

// The unsigned 64-bit number: decimal digits.
template <>
struct AnyTraits<unsigned long long> : AnyEqualityTraits<unsigned long long> {
  static string ToString(unsigned long long value);
};

// "%f"; a NaN equals nothing.
template <>
struct AnyTraits<double> : AnyEqualityTraits<double> {
  static string ToString(double value);
};

// Text pointers: the text is a copy of the NUL-terminated text (empty for
// null); equal only when they are the same pointer.
template <>
struct AnyTraits<const char*> {
  static string ToString(const char* value) { return string(value); }
  static bool Equals(const char* a, const char* b) { return a == b; }
};

template <>
struct AnyTraits<char*> {
  static string ToString(const char* value) { return string(value); }
  static bool Equals(const char* a, const char* b) { return a == b; }
};

// Shared pointers: "%x:%x" of the object address's low 32 bits and the
// reference count; equal when they point to the same object.
string AnySharedPointerText(const void* object, int32_t count);

template <class T>
struct AnyTraits<shared_ptr<T>> {
  static string ToString(const shared_ptr<T>& value) {
    return AnySharedPointerText(value.Get(), value.ReferenceCount());
  }
  static bool Equals(const shared_ptr<T>& a, const shared_ptr<T>& b) { return a == b; }
};

template <class T>
concept AnyComparable = requires(const T& a, const T& b) {
  { a == b } -> std::convertible_to<bool>;
};

// Elements of a held list give their text through a ToString member and
// compare with ==.
template <class T>
concept AnyListElement = AnyComparable<T> && requires(const T& a) {
  { a.ToString() } -> std::same_as<string>;
};

// Lists: the elements' texts with one space between neighbours. Equal when
// the sizes are equal and every element of the first has an equal element in
// the second (order and repetitions are not compared).
template <class T, class Allocator>
requires AnyListElement<T>
struct AnyTraits<list<T, Allocator>> {
  static string ToString(const list<T, Allocator>& value) {
    string text;
    for (auto it = value.Begin(); it != value.End();) {
      text += it->ToString();
      if (++it != value.End()) {
        text += " ";
      }
    }
    return text;
  }

  static bool Equals(const list<T, Allocator>& a, const list<T, Allocator>& b) {
    if (a.Size() != b.Size()) {
      return false;
    }
    for (auto it = a.Begin(); it != a.End(); ++it) {
      if (Find(b.Begin(), b.End(), *it) == b.End()) {
        return false;
      }
    }
    return true;
  }
};

// Maps: the map's own (empty) text. Equal when the sizes are equal and every
// entry of the first has an entry with an equal key and an equal value in the
// second.
template <class K, class V, class Allocator>
requires AnyComparable<K> && AnyComparable<V>
struct AnyTraits<map<K, V, Allocator>> {
  static string ToString(const map<K, V, Allocator>& value) { return value.ToString(); }

  static bool Equals(const map<K, V, Allocator>& a, const map<K, V, Allocator>& b) {
    if (a.Size() != b.Size()) {
      return false;
    }
    for (auto it = a.Begin(); it != a.End(); ++it) {
      auto other = b.Begin();
      while (other != b.End() && !(other->first == it->first && other->second == it->second)) {
        ++other;
      }
      if (other == b.End()) {
        return false;
      }
    }
    return true;
  }
};

// The map of 16-bit numbers is equal only to itself (the same held map).
template <>
struct AnyTraits<map<unsigned short, unsigned short, DefaultAllocator>> {
  typedef map<unsigned short, unsigned short, DefaultAllocator> held_map;
  static string ToString(const held_map& value) { return value.ToString(); }
  static bool Equals(const held_map& a, const held_map& b) { return &a == &b; }
};

// Pairs: the pair's own (empty) text; equal when both members are equal.
template <class A, class B>
requires AnyComparable<A> && AnyComparable<B>
struct AnyTraits<pair<A, B>> {
  static string ToString(const pair<A, B>& value) { return value.ToString(); }
  static bool Equals(const pair<A, B>& a, const pair<A, B>& b) {
    return a.first == b.first && a.second == b.second;
  }
};

}  // namespace Common
