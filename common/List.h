#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "common/BlockPool.h"

namespace Common {

// The stateless heap allocator named as the containers' allocator argument.
// The containers take their nodes from the small-block pool themselves, so
// only the name is needed here.
class DefaultAllocator;

// The links of a node; a list's own end position is bare links.
struct ListLinks {
  ListLinks* next;
  ListLinks* previous;
};

template <class T>
struct ListNode : ListLinks {
  T value;

  // Nodes come and go by the thousand in every pass: small blocks.
  static void* operator new(size_t bytes) {
    static_assert(alignof(ListNode) <= BlockPool::kGranule);
    return AllocateSmall(bytes);
  }
  static void operator delete(void* node, size_t bytes) noexcept { FreeSmall(node, bytes); }
};

// A position in a Common::list: one link pointer. The list's own links are
// the end position, which must not be read; a default-constructed position
// holds null and must not be moved or read.
template <class T, class Ref, class Ptr>
class ListIterator {
 public:
  ListIterator() : m_node(nullptr) {}
  explicit ListIterator(ListLinks* node) : m_node(node) {}
  ListIterator(const ListIterator&) = default;
  ListIterator& operator=(const ListIterator&) = default;

  // A mutable position converts to a read-only one.
  template <class R, class P>
  requires(std::is_same_v<R, T&> && !std::is_same_v<Ref, T&>) ListIterator(const ListIterator<T, R, P>& other)
      : m_node(other.m_node) {}

  Ref operator*() const { return static_cast<ListNode<T>*>(m_node)->value; }
  Ptr operator->() const { return &static_cast<ListNode<T>*>(m_node)->value; }

  ListIterator& operator++() {
    m_node = m_node->next;
    return *this;
  }

  ListIterator operator++(int) {
    ListIterator old(*this);
    m_node = m_node->next;
    return old;
  }

  ListIterator& operator--() {
    m_node = m_node->previous;
    return *this;
  }

  bool operator==(const ListIterator& other) const { return m_node == other.m_node; }
  bool operator!=(const ListIterator& other) const { return m_node != other.m_node; }

 private:
  template <class, class, class>
  friend class ListIterator;
  template <class, class>
  friend class list;

  ListLinks* m_node;
};

// Doubly linked ring through the list's own links, which are its end: an
// empty list allocates nothing, and one node is allocated per element, from
// the small-block pool. T must be copyable. Not locked: one thread at a time
// for changes; reads may share it.
template <class T, class Allocator = DefaultAllocator>
class list {
 public:
  typedef T value_type;
  typedef ListIterator<T, T&, T*> iterator;
  typedef ListIterator<T, const T&, const T*> const_iterator;

  list() : m_head{&m_head, &m_head} {}

  list(const list& other) : m_head{&m_head, &m_head} { Append(other); }

  list& operator=(const list& other) {
    if (this != &other) {
      Clear();
      Append(other);
    }
    return *this;
  }

  ~list() { Clear(); }

  iterator Begin() { return iterator(m_head.next); }
  iterator End() { return iterator(&m_head); }
  const_iterator Begin() const { return const_iterator(m_head.next); }
  const_iterator End() const { return const_iterator(Head()); }

  // Links a copy of value in before position; answers the new position.
  iterator Insert(iterator position, const T& value) { return Emplace(position, value); }

  // Links in before position an element made from the arguments in its
  // node, without an intermediate copy; answers the new position.
  template <class... Args>
  iterator Emplace(iterator position, const Args&... args) {
    ListLinks* next = position.m_node;
    ListLinks* node = new ListNode<T>{{next, next->previous}, T(args...)};
    next->previous->next = node;
    next->previous = node;
    ++m_size;
    return iterator(node);
  }

  void PushBack(const T& value) { Insert(End(), value); }

  // Inserts copies of [first, last) before position, in order.
  template <class InputIterator>
  void InsertRange(iterator position, InputIterator first, InputIterator last) {
    for (; first != last; ++first) {
      Insert(position, *first);
    }
  }

  // Removes the element at position; answers the following position. Erasing
  // the end does nothing and answers the end.
  iterator Erase(iterator position) {
    ListLinks* node = position.m_node;
    if (node == &m_head) {
      return position;
    }
    ListLinks* next = node->next;
    node->previous->next = next;
    next->previous = node->previous;
    delete static_cast<ListNode<T>*>(node);
    --m_size;
    return iterator(next);
  }

  void PopFront() { Erase(Begin()); }

  // Moves the element at node, which must not be the end, in before
  // position (both of this list); nothing is copied or allocated.
  void MoveBefore(iterator node, iterator position) {
    ListLinks* moved = node.m_node;
    ListLinks* next = position.m_node;
    if (moved == next || moved->next == next) return;
    moved->previous->next = moved->next;
    moved->next->previous = moved->previous;
    moved->next = next;
    moved->previous = next->previous;
    next->previous->next = moved;
    next->previous = moved;
  }

  void Clear() {
    ListLinks* node = m_head.next;
    while (node != &m_head) {
      ListLinks* next = node->next;
      delete static_cast<ListNode<T>*>(node);
      node = next;
    }
    m_head.next = &m_head;
    m_head.previous = &m_head;
    m_size = 0;
  }

  // Kept as elements come and go, not counted.
  size_t Size() const { return m_size; }

  bool IsEmpty() const { return m_head.next == &m_head; }

 private:
  // The end of a read-only list: a position may be mutable or read-only.
  ListLinks* Head() const { return const_cast<ListLinks*>(&m_head); }

  void Append(const list& other) {
    for (const_iterator it = other.Begin(); it != other.End(); ++it) {
      PushBack(*it);
    }
  }

  ListLinks m_head;
  size_t m_size = 0;
};

// The first position in [first, last) whose element equals value (the
// element's ==), else last.
template <class Iterator, class Value>
Iterator Find(Iterator first, Iterator last, const Value& value) {
  while (first != last && !(*first == value)) {
    ++first;
  }
  return first;
}

// Find over 16-bit elements.
template <class Iterator>
Iterator FindFirst(Iterator first, Iterator last, unsigned short value) {
  return Find(first, last, value);
}

// Bubble sort of [first, last) in place. predicate(a, b) answers true when a
// may stay before b; neighbours are exchanged (by copy) whenever it answers
// false, so a strict order also exchanges equal neighbours.
template <class Iterator, class Predicate>
void Sort(Iterator first, Iterator last, Predicate predicate) {
  size_t n = 0;
  for (Iterator it = first; it != last; ++it) {
    ++n;
  }
  for (; n > 1; --n) {
    Iterator a = first;
    Iterator b = first;
    ++b;
    for (size_t step = 0; step + 1 < n; ++step, ++a, ++b) {
      if (!predicate(*a, *b)) {
        auto held = *a;
        *a = *b;
        *b = held;
      }
    }
  }
}

}  // namespace Common
