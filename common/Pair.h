#pragma once

#include "common/String.h"

namespace Common
{

// A two-member value; the entry type of Common::map.
template <class A, class B>
class pair
{
public:
    pair() : first(), second() {}
    pair(const A& a, const B& b) : first(a), second(b) {}

    // A pair has no text of its own: always the empty text.
    string ToString() const { return string(); }

    A first;
    B second;
};

// Arguments are taken by value, so text literals become text pointers.
template <class A, class B>
pair<A, B> MakePair(A a, B b)
{
    return pair<A, B>(a, b);
}

} // namespace Common
