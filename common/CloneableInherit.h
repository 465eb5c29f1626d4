#pragma once

namespace Common {

// Gives a class its Clone: a copy of the most-derived object made with that
// class's copy constructor (so through its own allocation base), returned in
// the owning pointer type. Base must declare `Pointer Clone() const`. No
// fields; everything else is Base's.
template <class Base, class Pointer, class Derived>
class CloneableInherit : public Base {
 public:
  CloneableInherit() {}
  CloneableInherit(const CloneableInherit& other) : Base(other) {}
  ~CloneableInherit() override {}

  Pointer Clone() const override { return Pointer(new Derived(static_cast<const Derived&>(*this))); }
};

}  // namespace Common
