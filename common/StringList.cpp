/*
 * Keeps texts in the order they were added and converts them to and from one joined text. New
 * items pass through Add, the one place that applies the duplicate rule, whether they come singly,
 * from another list or from Split. The bulk operations walk a copy of the given list, and their
 * FromText forms first split the text into a temporary list.
 */
#include "common/StringList.h"

namespace Common {

namespace {
const char kSeparator[] = "*-*";
// sizeof counts the closing zero byte: 4 - 1 = 3.
const size_t kSeparatorLength = sizeof(kSeparator) - 1;
}  // namespace

StringList::StringList(bool allowDuplicates) : m_allowDuplicates(allowDuplicates) {}

// The duplicate setting must be in place before Split runs, because Add reads it.
StringList::StringList(const string& text, bool allowDuplicates) : m_allowDuplicates(allowDuplicates) {
  Split(text);
}

void StringList::Add(const string& text) {
  if (m_allowDuplicates || !Contains(text)) {
    m_items.PushBack(text);
  }
}

void StringList::AddAll(const StringList& other) {
  // Walk a copy: adding a list to itself must not chase its own new entries.
  const list<string> items(other.m_items);
  for (const_iterator it = items.Begin(); it != items.End(); ++it) {
    Add(*it);
  }
}

// The temporary list keeps duplicates; this list's own setting decides in Add.
void StringList::AddAllFromText(const string& text) { AddAll(StringList(text, true)); }

bool StringList::Contains(const string& text) const {
  return Find(m_items.Begin(), m_items.End(), text) != m_items.End();
}

void StringList::Remove(const string& text) {
  list<string>::iterator it = m_items.Begin();
  while (it != m_items.End()) {
    it = (*it == text) ? m_items.Erase(it) : ++it;
  }
}

void StringList::RemoveAll(const StringList& other) {
  // The copy lets a list be removed from itself while Remove erases items.
  const list<string> items(other.m_items);
  for (const_iterator it = items.Begin(); it != items.End(); ++it) {
    if (Contains(*it)) {
      Remove(*it);
    }
  }
}

// Duplicates can be dropped here, as one Remove erases all equal items.
void StringList::RemoveAllFromText(const string& text) { RemoveAll(StringList(text, false)); }

size_t StringList::Size() const { return m_items.Size(); }

StringList::const_iterator StringList::Begin() const { return m_items.Begin(); }

StringList::const_iterator StringList::End() const { return m_items.End(); }

void StringList::Clear() { m_items.Clear(); }

// Order plays no part: "a", "b" equals "b", "a".
bool StringList::Equals(const StringList& other) const {
  if (Size() != other.Size()) {
    return false;
  }
  for (const_iterator it = Begin(); it != End(); ++it) {
    if (!other.Contains(*it)) {
      return false;
    }
  }
  return true;
}

string StringList::Join(const string& separator) const {
  const string between = separator.IsEmpty() ? string(kSeparator) : separator;
  string joined;
  for (const_iterator it = Begin(); it != End(); ++it) {
    if (it != Begin()) {
      joined += between;
    }
    joined += *it;
  }
  return joined;
}

void StringList::Split(const string& text) {
  if (text.IsEmpty()) {
    return;
  }
  string work(text);
  const size_t length = text.Length();
  // Starting 3 bytes before the end leaves one position to try, so this tests for a closing
  // separator. "a*-*b*-*" has one and gives "a", "b" and an empty item.
  const bool trailingEmpty =
      length >= kSeparatorLength && text.Find(kSeparator, length - kSeparatorLength) != string::npos;
  if (!trailingEmpty) {
    work += kSeparator;
  }
  size_t position = 0;
  for (size_t found = work.Find(kSeparator, position); found != string::npos;
       found = work.Find(kSeparator, position)) {
    Add(work.Substring(position, found - position));
    position = found + kSeparatorLength;
  }
  if (trailingEmpty) {
    Add(string());
  }
}

}  // namespace Common
