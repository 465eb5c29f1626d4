#pragma once

#include <type_traits>

#include "common/Convertible.h"
#include "common/String.h"

namespace Common {

// A two-member value; the entry type of Common::map.
template <class A, class B>
class pair : public Convertible {
 public:
  pair() : first(), second() {}
  pair(const A& a, const B& b) : first(a), second(b) {}
  // Members made straight from what converts to them, without a temporary
  // of each to copy.
  template <class X, class Y>
  requires(std::is_convertible_v<const X&, A>&& std::is_convertible_v<const Y&, B> &&
           !(std::is_same_v<X, A> && std::is_same_v<Y, B>)) pair(const X& a, const Y& b)
      : first(a), second(b) {}

  A first;
  B second;
};

// Arguments are taken by value, so text literals become text pointers.
template <class A, class B>
pair<A, B> MakePair(A a, B b) {
  return pair<A, B>(a, b);
}

}  // namespace Common
