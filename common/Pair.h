#pragma once

#include "common/Convertible.h"
#include "common/String.h"

namespace Common {

// A two-member value; the entry type of Common::map.
template <class A, class B>
class pair : public Convertible {
 public:
  pair() : first(), second() {}
  pair(const A& a, const B& b) : first(a), second(b) {}

  A first;
  B second;
};

// Arguments are taken by value, so text literals become text pointers.
template <class A, class B>
pair<A, B> MakePair(A a, B b) {
  return pair<A, B>(a, b);
}

}  // namespace Common
