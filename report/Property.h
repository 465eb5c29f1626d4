#pragma once
// The report tree: named nodes carrying string attributes, built once per
// report by the generator and then rendered, unchanged, in one or more report
// kinds. Nodes are owned by their parent's child list through shared
// pointers; the parent pointer is a back reference only.
//
// Not locked: one report job builds and renders a tree at a time, on its own
// thread (the web front end refuses a second start while one runs).

#include <cstdint>
#include <vector>

#include "common/Pair.h"
#include "common/SharedPtr.h"
#include "common/Stream.h"
#include "common/String.h"

namespace KORVCOMMON {

// The rendering a Write produces.
typedef int32_t PellamReportKind;
constexpr PellamReportKind kReportXmlCompact = 1;  // XML, one line
constexpr PellamReportKind kReportXml = 2;         // XML, CR LF and three blanks per level
constexpr PellamReportKind kReportHtml = 3;        // HTML fragment for the report viewer
constexpr PellamReportKind kReportText = 4;        // plain-text device report
constexpr PellamReportKind kReportWearText = 5;    // SSD wear report as text
constexpr PellamReportKind kReportWearJson = 6;    // SSD wear report as JSON

class Property {
 public:
  // One attribute as the walk over them gives it.
  typedef Common::pair<Common::string, Common::string> Attribute;
  // Walks the attributes in byte order of their keys. Each step's attribute
  // is made for it and lives until the iterator moves; the node must not
  // change while it is walked.
  class AttributeIterator {
   public:
    const Attribute& operator*() const { return m_current; }
    const Attribute* operator->() const { return &m_current; }
    AttributeIterator& operator++();
    bool operator==(const AttributeIterator& other) const { return m_at == other.m_at; }
    bool operator!=(const AttributeIterator& other) const { return m_at != other.m_at; }

   private:
    friend class Property;
    AttributeIterator(const char* at, const char* end);
    void Load();
    const char* m_at;
    const char* m_end;
    Attribute m_current;
  };
  typedef std::vector<Common::shared_ptr<Property>> ChildList;
  typedef ChildList::const_iterator ChildIterator;

  explicit Property(const Common::string& name);
  virtual ~Property();
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  // Renders the node and its subtree in `kind` at nesting depth `level` (0
  // for the root). The base renders nothing.
  virtual void Write(Common::OutputStream& stream, PellamReportKind kind, uint32_t level);
  // The pieces of the wear report's JSON (kind 6); the base writes nothing.
  virtual void WriteJsonObject(Common::OutputStream& stream, PellamReportKind kind, uint32_t level);
  virtual void WriteJsonPropertyList(Common::OutputStream& stream, PellamReportKind kind, uint32_t level,
                                     Common::string key);
  virtual void WriteJsonDevice(Common::OutputStream& stream, PellamReportKind kind, uint32_t level);
  virtual void WriteJsonKey(Common::OutputStream& stream, PellamReportKind kind, uint32_t level,
                            Common::string key);
  // The children in order of insertion; the base has none.
  virtual ChildIterator ChildrenBegin() const;
  virtual ChildIterator ChildrenEnd() const;

  // Names and keys are kept once per process, however many nodes use them:
  // the reference lives as long as the process.
  const Common::string& GetName() const { return *m_name; }
  // The value under key, or the empty text when the key is absent.
  Common::string GetAttribute(const Common::string& key) const;
  // Stores value under key, replacing an earlier value of that key. A value
  // is at most 4 GiB - 1 bytes.
  void SetAttribute(const Common::string& key, const Common::string& value);
  // The (key, value) pairs in byte order of the keys.
  AttributeIterator AttributesBegin() const;
  AttributeIterator AttributesEnd() const;

  // Appends child and makes this node its parent; answers false (and leaves
  // the child's parent unset) when this node takes no children.
  bool AddChild(Common::shared_ptr<Property> child);
  bool HasParent() const { return m_parent != nullptr; }
  // The parent itself (null for a node without one), for writers that walk
  // up a tree that need not be the report root's.
  const Property* ParentNode() const { return m_parent; }
  // The parent's owning pointer; callers test HasParent first (without a
  // parent this answers the report root).
  Common::shared_ptr<Property> GetParent() const;
  // The pointer that owns this node: the entry in its parent's child list
  // (empty when the parent does not hold it), or the report root for a node
  // without a parent.
  Common::shared_ptr<Property> GetSelf() const;

 protected:
  virtual bool pAddChildImpl(Common::shared_ptr<Property> child);

 private:
  // A report holds hundreds of thousands of nodes: the name is shared and
  // the attributes lie in one block, so that a node costs a few dozen bytes
  // beside its texts (Property.cpp has the layout).
  const Common::string* m_name;
  char* m_attributes;  // null while there are none
  Property* m_parent;
};

class PropertyComposite : public Property {
 public:
  explicit PropertyComposite(const Common::string& name);
  ~PropertyComposite() override;

  // Hands the rendering to the writer of the kind; kinds outside 1 to 6
  // write nothing.
  void Write(Common::OutputStream& stream, PellamReportKind kind, uint32_t level) override;
  void WriteJsonObject(Common::OutputStream& stream, PellamReportKind kind, uint32_t level) override;
  void WriteJsonPropertyList(Common::OutputStream& stream, PellamReportKind kind, uint32_t level,
                             Common::string key) override;
  void WriteJsonDevice(Common::OutputStream& stream, PellamReportKind kind, uint32_t level) override;
  void WriteJsonKey(Common::OutputStream& stream, PellamReportKind kind, uint32_t level,
                    Common::string key) override;
  ChildIterator ChildrenBegin() const override { return m_children.begin(); }
  ChildIterator ChildrenEnd() const override { return m_children.end(); }

  // Kinds 1 and 2 (XmlReportWriter.cpp).
  void WriteXml(Common::OutputStream& stream, PellamReportKind kind, uint32_t level);
  // Kind 6 on the root (WearGaugeJsonWriter.cpp).
  void WriteWearGaugeJson(Common::OutputStream& stream, PellamReportKind kind, uint32_t level);

 protected:
  bool pAddChildImpl(Common::shared_ptr<Property> child) override;

 private:
  ChildList m_children;
};

// The one report root of the process. A non-empty name (or no root yet)
// starts a new, empty tree with that name, releasing the previous one; an
// empty name answers the current root.
Common::shared_ptr<PropertyComposite> GetPellamReportRoot(const Common::string& name);
// Drops the report root and the tree below it (a report job does once its
// renderings are made); the next GetPellamReportRoot starts a new one.
void ReleasePellamReportRoot();

}  // namespace KORVCOMMON
