#pragma once

#include "common/Convertible.h"
#include "common/List.h"
#include "common/String.h"

namespace Common {

// Despite the name, a first-in first-out queue over a Common::list: Top and
// Pop work on the element pushed first. Top and Pop of an empty stack are not
// defined for callers (Pop does nothing; Top reads a default value).
template <class T, class Allocator = DefaultAllocator>
class stack : public Convertible {
 public:
  void Push(const T& value) { m_items.PushBack(value); }
  T& Top() { return *m_items.Begin(); }
  void Pop() { m_items.PopFront(); }

  // A stack has no text of its own: always the empty text.

 private:
  list<T, Allocator> m_items;
};

}  // namespace Common
