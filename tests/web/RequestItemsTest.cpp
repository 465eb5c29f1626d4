// The one reading of a request's query: what each kind of request takes,
// and every other item refused with the reason and the item it concerns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/RequestItems.h"

using ZAVOWEBCORE::ReadRequestItems;
using ZAVOWEBCORE::RequestItem;
using ZAVOWEBCORE::RequestItems;
using ZAVOWEBCORE::RequestKind;
using ZAVOWEBCORE::RequestRefusal;

namespace {

// The kind picks the rules a query is read under, so the same text can pass for one and fail for
// another: "GUI_NAME_WORKING_DEVICE_ID=d=GUI_VALUE_OP_TYPE_SET" is taken for kAction, while for
// kTree the third field is one too many.
constexpr RequestKind kTree = RequestKind::kTree;
// Arguments here carry a third field, one of the four op types, but items such as ZAVO_LANG and
// ZAVO_PAGE_LOAD keep two fields even in this kind.
constexpr RequestKind kAction = RequestKind::kAction;
// Nothing is decoded for this kind, so "x=%zz" passes here although kTree refuses an escape such
// as "A=%41".
constexpr RequestKind kSettings = RequestKind::kSettings;
// The most lenient kind: an unknown text without "=", such as "flag", is dropped without a
// refusal. Names the engine reads are still held to their rules, so "ZAVO_LANG" without "=" and
// "zavo_page_load" are both refused.
constexpr RequestKind kOther = RequestKind::kOther;

// "name=value" or "name=value=kind" per item, decoded; for the settings
// request "raw:" and the item as sent.
std::vector<std::string> Read(RequestKind kind, const std::string& query) {
  // Filled by ReadRequestItems through its third argument; the return value carries only the
  // refusal.
  RequestItems items;
  const RequestRefusal refusal = ReadRequestItems(query, kind, items);
  // An EXPECT, not an ASSERT, because a fatal gtest assertion returns without a value and would
  // not compile in a function that returns a vector. After a refusal the function therefore goes
  // on, and the caller's comparison runs as well.
  EXPECT_FALSE(refusal.IsRefused()) << query << ": " << refusal.reason << " " << refusal.item;
  // Items become plain strings in the order they were read, so a table row can state the whole
  // result and gtest can print both sides when they differ.
  std::vector<std::string> texts;
  for (const RequestItem& item : items) {
    // The third field is added on hasKind, not on a non-empty kind, so a two-field item gets no
    // trailing "=": "ZAVO_USER_SESSION_KEY=" comes out unchanged, with its empty value. The fields
    // are joined after decoding, so an "=" inside a value looks like a separator:
    // "ATTR_NAME_LABEL=a=b c=GUI_VALUE_OP_TYPE_SET" is the value "a=b c" and a kind.
    texts.push_back(kind == kSettings ? "raw:" + item.raw
                                      : item.name + "=" + item.value + (item.hasKind ? "=" + item.kind : ""));
  }
  return texts;
}

// Each query goes through Read and its full list is compared, which also shows what the reader
// leaves out. "&A=1&&B=2&" gives two items, since empty parts between "&" signs are skipped.
// GUI_NAME and ZAVO_PAGE_LOAD, each sent twice alike, give two items in the order of their first
// appearance. Repeated arguments and repeated settings all stay.
TEST(RequestItems, EachRequestTakesItsItems) {
  // Rows are filled by position, so a new field must go at the end or every row has to change.
  const struct {
    RequestKind kind;
    // The query as it is sent, still escaped and without a leading "?".
    std::string query;
    // Expected texts in the form Read builds, in query order; rows of kSettings need the "raw:"
    // prefix. An empty list means that the query is taken and holds no items.
    std::vector<std::string> items;
  } cases[] = {
      {kOther, "", {}},
      {kOther, "&A=1&&B=2&", {"A=1", "B=2"}},
      {kOther,
       "ZAVO_LANG=ja&ZAVO_USER_SESSION_KEY=&ZAVO_PAGE_LOAD=1",
       {"ZAVO_LANG=ja", "ZAVO_USER_SESSION_KEY=", "ZAVO_PAGE_LOAD=1"}},
      // Decoded after the split: an encoded "=" is part of its field.
      {kAction,
       "GUI_NAME_WORKING_DEVICE_ID=AC%3AX%2CLD%3A0=GUI_VALUE_OP_TYPE_SET&ATTR_NAME_LABEL=a%3Db+c=GUI_VALUE_"
       "OP_TYPE_SET",
       {"GUI_NAME_WORKING_DEVICE_ID=AC:X,LD:0=GUI_VALUE_OP_TYPE_SET",
        "ATTR_NAME_LABEL=a=b c=GUI_VALUE_OP_TYPE_SET"}},
      // The page's own forms.
      {kAction,
       "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=k&GUI_NAME_WORKING_DEVICE_ID=d=GUI_VALUE_OP_TYPE_SET"
       "&GUI_NAME=OPERATION_WRITE_X=GUI_VALUE_OP_TYPE_SET&GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_"
       "SET"
       "&GUI_NAME_REENUMERATE=GUI_VALUE_FALSE=GUI_VALUE_OP_TYPE_SET&ZAVO_PAGE_LOAD=1",
       {"ZAVO_LANG=en", "ZAVO_USER_SESSION_KEY=k", "GUI_NAME_WORKING_DEVICE_ID=d=GUI_VALUE_OP_TYPE_SET",
        "GUI_NAME=OPERATION_WRITE_X=GUI_VALUE_OP_TYPE_SET",
        "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET",
        "GUI_NAME_REENUMERATE=GUI_VALUE_FALSE=GUI_VALUE_OP_TYPE_SET", "ZAVO_PAGE_LOAD=1"}},
      // Arguments may repeat a name: which names take several values is the
      // operation's to say.
      {kAction,
       "ATTR_NAME_UNIQUE_ID=d1=GUI_VALUE_OP_TYPE_SET&ATTR_NAME_UNIQUE_ID=d2=GUI_VALUE_OP_TYPE_SET"
       "&ATTR_NAME_UNIQUE_ID=d3=GUI_VALUE_OP_TYPE_ADD&ATTR_NAME_X=1=GUI_VALUE_OP_TYPE_REMOVE"
       "&ATTR_NAME_X=1=GUI_VALUE_OP_TYPE_CLEAR",
       {"ATTR_NAME_UNIQUE_ID=d1=GUI_VALUE_OP_TYPE_SET", "ATTR_NAME_UNIQUE_ID=d2=GUI_VALUE_OP_TYPE_SET",
        "ATTR_NAME_UNIQUE_ID=d3=GUI_VALUE_OP_TYPE_ADD", "ATTR_NAME_X=1=GUI_VALUE_OP_TYPE_REMOVE",
        "ATTR_NAME_X=1=GUI_VALUE_OP_TYPE_CLEAR"}},
      // A name read once, given again the same, is one item.
      {kAction,
       "GUI_NAME=OPERATION_WRITE_X=GUI_VALUE_OP_TYPE_SET&ZAVO_PAGE_LOAD=1&GUI_NAME=OPERATION_WRITE_X=GUI_"
       "VALUE_OP_TYPE_SET"
       "&ZAVO_PAGE_LOAD=1",
       {"GUI_NAME=OPERATION_WRITE_X=GUI_VALUE_OP_TYPE_SET", "ZAVO_PAGE_LOAD=1"}},
      {kTree,
       "GUI_NAME_WORKING_DEVICE_ID=d&GUI_NAME_DEPTH=2147483647&GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE"
       "&ATTR_NAME_TYPE=ATTR_VALUE_TYPE_ARRAY&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1",
       {"GUI_NAME_WORKING_DEVICE_ID=d", "GUI_NAME_DEPTH=2147483647",
        "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE", "ATTR_NAME_TYPE=ATTR_VALUE_TYPE_ARRAY",
        "GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1"}},
      // The page's look.
      {kTree,
       "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=k&GUI_NAME_TREE_MARK=a-1&GUI_NAME_LOCK_STATE_OF=d&ZAVO_PAGE_LOAD="
       "1",
       {"ZAVO_LANG=en", "ZAVO_USER_SESSION_KEY=k", "GUI_NAME_TREE_MARK=a-1", "GUI_NAME_LOCK_STATE_OF=d",
        "ZAVO_PAGE_LOAD=1"}},
      // Settings are the page's own text, kept as sent, repeated or not.
      {kSettings,
       "OP=Write&ZAVO_USER_SESSION_KEY=k&lang%C3%A9=fr%2Dca&x=%zz&x=2&" + std::string("c=\"\x01\xE2\x80\xA8"),
       {"raw:OP=Write", "raw:ZAVO_USER_SESSION_KEY=k", "raw:lang%C3%A9=fr%2Dca", "raw:x=%zz", "raw:x=2",
        "raw:c=\"\x01\xE2\x80\xA8"}},
      // What a page reads in its own address the engine leaves as it is.
      {kOther,
       "poll=300&V=1&V=2=3&x%zz=%41&flag&ZAVO_LANG=de",
       {"poll=300", "V=1", "V=2=3", "x%zz=%41", "ZAVO_LANG=de"}},
  };
  for (const auto& c : cases) {
    // Adds the query to each failure message in this pass, including one raised inside Read, which
    // would otherwise not tell which row it came from.
    SCOPED_TRACE(c.query);
    // Vector equality checks number, order and text at once, so an extra, lost or moved item fails
    // the row.
    EXPECT_EQ(Read(c.kind, c.query), c.items);
  }
}

// Every row must be refused, with reason, item and form all matching exactly. GUI_NAME_DEPTH shows
// how the two tests meet at a limit: 2147483647 is taken in the test above, and 2147483648 is
// refused here with the form "(number)".
TEST(RequestItems, EverythingElseIsRefusedWithItsReason) {
  // Turns a two-field item into a three-field one: "GUI_NAME=A" + set is
  // "GUI_NAME=A=GUI_VALUE_OP_TYPE_SET". kAction rows use it to get the third field right so that
  // another rule is the one broken; kTree rows use it as the field that breaks the form. It is a
  // std::string because two string literals cannot be joined with "+".
  const std::string set = "=GUI_VALUE_OP_TYPE_SET";
  // The choices as a refusal's form lists them. The form is compared as a whole string, so the
  // order and the "|" signs matter. Arguments such as ATTR_NAME_RAID offer all four, while
  // GUI_NAME and GUI_NAME_WORKING_DEVICE_ID offer GUI_VALUE_OP_TYPE_SET alone.
  const std::string kinds =
      "GUI_VALUE_OP_TYPE_SET|GUI_VALUE_OP_TYPE_ADD|GUI_VALUE_OP_TYPE_REMOVE|GUI_VALUE_OP_TYPE_CLEAR";
  // Some rows break two rules and so fix which one answers. "ZAVO_PAGE_LOAD=1&ZAVO_PAGE_LOAD=0"
  // has two values for a name read once, yet the answer is kRefusedForm, because the second value
  // is not a form of that flag; GUI_NAME_PREVIEW with true and then false behaves the same way.
  const struct {
    RequestKind kind;
    std::string query;
    // Rows name the constant and not its wording, so a reason can be reworded without touching the
    // table.
    const char* reason;
    // Either the item's name or "#" and its place, counted from 1 over the non-empty parts: in
    // "ZAVO_LANG=en&&GUI_NAME_TREE_MARK=m&1X=a" the last item is "#3", not "#4". A name of 100
    // letters is expected as its first 64.
    std::string item;
    // For kRefusedForm this is the form that would be taken, with "(text)" or "(number)" for a
    // free value. For kRefusedBeside and kRefusedWithout it is the other name concerned,
    // GUI_NAME_TREE_MARK. Rows with the remaining reasons leave it out, and the empty default then
    // requires that the refusal gives no form.
    std::string form = "";
  } cases[] = {
      // Not an item.
      // Named by its place: a text of one field has no name, whatever it
      // looks like, and may be a key.
      {kTree, "A=1&FLAG", ZAVOWEBCORE::kRefusedNotAnItem, "#2"},
      {kTree, "ZAVO_USER_SESSION_KEY=k&&0123456789abcdef0123456789abcdef", ZAVOWEBCORE::kRefusedNotAnItem,
       "#2"},
      {kOther, "ZAVO_LANG=en&ZAVO_LANG", ZAVOWEBCORE::kRefusedNotAnItem, "#2"},
      {kAction, "A=1=GUI_VALUE_OP_TYPE_SET=x", ZAVOWEBCORE::kRefusedNotAnItem, "A"},
      // Named by the name alone: the value may be a key.
      {kTree, "ZAVO_USER_SESSION_KEY=0123456789abcdef0123456789abcdef=1=2", ZAVOWEBCORE::kRefusedNotAnItem,
       "ZAVO_USER_SESSION_KEY"},
      {kTree, "ZAVO_USER_SESSION%5FKEY=0123456789abcdef0123456789abcdef", ZAVOWEBCORE::kRefusedEscape, "#1"},
      {kSettings, "OP=Write&none", ZAVOWEBCORE::kRefusedNotAnItem, "#2"},
      {kTree, std::string("A\x01") + std::string(100, 'B'), ZAVOWEBCORE::kRefusedNotAnItem, "#1"},
      // A name is shown only as a name the engine reads names in, and cut
      // short; any other by its place (a key of digits alone included).
      {kAction, "0123456789abcdef0123456789abcdef=1" + set, ZAVOWEBCORE::kRefusedName, "#1"},
      {kAction, "01234567890123456789012345678901=1", ZAVOWEBCORE::kRefusedForm, "#1", "#1=(text)=" + kinds},
      {kAction, "A=1" + set + "&" + std::string(100, 'N') + "=1", ZAVOWEBCORE::kRefusedForm,
       std::string(64, 'N'), std::string(64, 'N') + "=(text)=" + kinds},
      {kSettings, "OP=Write&0123456789abcdef0123456789abcdef=b=c", ZAVOWEBCORE::kRefusedForm, "#2",
       "#2=(text)"},
      // Escapes the engine does not read.
      {kTree, "A=%41", ZAVOWEBCORE::kRefusedEscape, "A"},
      {kTree, "A=50%", ZAVOWEBCORE::kRefusedEscape, "A"},
      {kOther, "ZAVO_LANG=%2f", ZAVOWEBCORE::kRefusedEscape, "ZAVO_LANG"},
      {kAction, "A=1=GUI%5FVALUE_OP_TYPE_SET", ZAVOWEBCORE::kRefusedEscape, "A"},
      {kAction, "GUI%5FNAME%5FPREVIEW=GUI_VALUE_TRUE" + set, ZAVOWEBCORE::kRefusedEscape, "#1"},
      // Names in another case or spelling.
      {kAction, "gui_name_preview=GUI_VALUE_TRUE" + set, ZAVOWEBCORE::kRefusedName, "#1"},
      {kOther, "Zavo_Page_Load=1", ZAVOWEBCORE::kRefusedName, "#1"},
      {kOther, "ZAVO_PAGE_LOAD+=1", ZAVOWEBCORE::kRefusedName, "#1"},
      {kOther, "ZAVO_PAGE_LOAD%20=1", ZAVOWEBCORE::kRefusedName, "#1"},
      {kTree, "=1", ZAVOWEBCORE::kRefusedName, "#1"},
      {kOther, "zavo_page_load", ZAVOWEBCORE::kRefusedName, "#1"},
      {kSettings, "op=Write", ZAVOWEBCORE::kRefusedName, "#1"},
      {kSettings, "O%50=Write", ZAVOWEBCORE::kRefusedName, "#1"},
      {kSettings, "zavo%5fuser%5fsession%5fkey=k", ZAVOWEBCORE::kRefusedName, "#1"},
      // Flags in another form than their one.
      {kTree, "ZAVO_PAGE_LOAD=0", ZAVOWEBCORE::kRefusedForm, "ZAVO_PAGE_LOAD", "ZAVO_PAGE_LOAD=1"},
      {kTree, "ZAVO_PAGE_LOAD=", ZAVOWEBCORE::kRefusedForm, "ZAVO_PAGE_LOAD", "ZAVO_PAGE_LOAD=1"},
      {kAction, "ZAVO_PAGE_LOAD=1" + set, ZAVOWEBCORE::kRefusedForm, "ZAVO_PAGE_LOAD", "ZAVO_PAGE_LOAD=1"},
      {kTree, "GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=true", ZAVOWEBCORE::kRefusedForm,
       "GUI_VALUE_OVERRIDE_CONTROLLER_LOCK", "GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1"},
      {kTree, "GUI_VALUE_RETRY_CONTROLLER_LOCK=0", ZAVOWEBCORE::kRefusedForm,
       "GUI_VALUE_RETRY_CONTROLLER_LOCK", "GUI_VALUE_RETRY_CONTROLLER_LOCK=1"},
      {kOther, "GUI_VALUE_GENERATE_REPORT_HTML=1", ZAVOWEBCORE::kRefusedForm,
       "GUI_VALUE_GENERATE_REPORT_HTML", "GUI_VALUE_GENERATE_REPORT_HTML=GUI_VALUE_TRUE|GUI_VALUE_FALSE"},
      {kAction, "GUI_NAME_PREVIEW=GUI_VALUE_TRUE", ZAVOWEBCORE::kRefusedForm, "GUI_NAME_PREVIEW",
       "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET"},
      {kAction, "GUI_NAME_PREVIEW=gui_value_true" + set, ZAVOWEBCORE::kRefusedForm, "GUI_NAME_PREVIEW",
       "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET"},
      {kAction, "GUI_NAME_PREVIEW=GUI_VALUE_FALSE" + set, ZAVOWEBCORE::kRefusedForm, "GUI_NAME_PREVIEW",
       "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET"},
      {kAction, "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_ADD", ZAVOWEBCORE::kRefusedForm,
       "GUI_NAME_PREVIEW", "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET"},
      // The request's own items, in their forms.
      {kAction, "GUI_NAME=OPERATION_WRITE_X", ZAVOWEBCORE::kRefusedForm, "GUI_NAME",
       "GUI_NAME=(text)=GUI_VALUE_OP_TYPE_SET"},
      {kAction, "GUI_NAME_WORKING_DEVICE_ID=d=GUI_VALUE_OP_TYPE_CLEAR", ZAVOWEBCORE::kRefusedForm,
       "GUI_NAME_WORKING_DEVICE_ID", "GUI_NAME_WORKING_DEVICE_ID=(text)=GUI_VALUE_OP_TYPE_SET"},
      {kAction, "GUI_NAME_REENUMERATE=yes" + set, ZAVOWEBCORE::kRefusedForm, "GUI_NAME_REENUMERATE",
       "GUI_NAME_REENUMERATE=GUI_VALUE_TRUE|GUI_VALUE_FALSE=GUI_VALUE_OP_TYPE_SET"},
      {kAction, "ATTR_NAME_RAID=ATTR_VALUE_RAID_5", ZAVOWEBCORE::kRefusedForm, "ATTR_NAME_RAID",
       "ATTR_NAME_RAID=(text)=" + kinds},
      {kAction, "ATTR_NAME_RAID=ATTR_VALUE_RAID_5=gui_value_op_type_set", ZAVOWEBCORE::kRefusedForm,
       "ATTR_NAME_RAID", "ATTR_NAME_RAID=(text)=" + kinds},
      {kAction, "ATTR_NAME_RAID=ATTR_VALUE_RAID_5=", ZAVOWEBCORE::kRefusedForm, "ATTR_NAME_RAID",
       "ATTR_NAME_RAID=(text)=" + kinds},
      {kTree, "GUI_NAME_WORKING_DEVICE_ID=d" + set, ZAVOWEBCORE::kRefusedForm, "GUI_NAME_WORKING_DEVICE_ID",
       "GUI_NAME_WORKING_DEVICE_ID=(text)"},
      {kTree, "ATTR_NAME_TYPE=x" + set, ZAVOWEBCORE::kRefusedForm, "ATTR_NAME_TYPE", "ATTR_NAME_TYPE=(text)"},
      {kTree, "GUI_NAME_DEPTH=one", ZAVOWEBCORE::kRefusedForm, "GUI_NAME_DEPTH", "GUI_NAME_DEPTH=(number)"},
      {kTree, "GUI_NAME_DEPTH=-1", ZAVOWEBCORE::kRefusedForm, "GUI_NAME_DEPTH", "GUI_NAME_DEPTH=(number)"},
      {kTree, "GUI_NAME_DEPTH=2147483648", ZAVOWEBCORE::kRefusedForm, "GUI_NAME_DEPTH",
       "GUI_NAME_DEPTH=(number)"},
      {kTree, "GUI_NAME_DEPTH=", ZAVOWEBCORE::kRefusedForm, "GUI_NAME_DEPTH", "GUI_NAME_DEPTH=(number)"},
      {kTree, "GUI_NAME_INCLUDE_OPERATIONS=gui_value_false", ZAVOWEBCORE::kRefusedForm,
       "GUI_NAME_INCLUDE_OPERATIONS", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_TRUE|GUI_VALUE_FALSE"},
      {kTree, "GUI_NAME_INCLUDE_TREE_MARK=1", ZAVOWEBCORE::kRefusedForm, "GUI_NAME_INCLUDE_TREE_MARK",
       "GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE|GUI_VALUE_FALSE"},
      {kTree, "GUI_NAME_TREE_MARK=m" + set, ZAVOWEBCORE::kRefusedForm, "GUI_NAME_TREE_MARK",
       "GUI_NAME_TREE_MARK=(text)"},
      {kSettings, "OP=Delete", ZAVOWEBCORE::kRefusedForm, "OP", "OP=Read|Write"},
      {kSettings, "OP=Write&a=b=c", ZAVOWEBCORE::kRefusedForm, "#2", "#2=(text)"},
      // A name read once, given with two values.
      {kOther, "ZAVO_USER_SESSION_KEY=a&ZAVO_USER_SESSION_KEY=b", ZAVOWEBCORE::kRefusedTwice,
       "ZAVO_USER_SESSION_KEY"},
      {kOther, "ZAVO_LANG=de&ZAVO_LANG=fr", ZAVOWEBCORE::kRefusedTwice, "ZAVO_LANG"},
      {kAction, "GUI_NAME_PREVIEW=GUI_VALUE_TRUE" + set + "&GUI_NAME_PREVIEW=GUI_VALUE_FALSE" + set,
       ZAVOWEBCORE::kRefusedForm, "GUI_NAME_PREVIEW",
       "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=GUI_VALUE_OP_TYPE_SET"},
      {kAction, "GUI_NAME_WORKING_DEVICE_ID=a" + set + "&GUI_NAME_WORKING_DEVICE_ID=b" + set,
       ZAVOWEBCORE::kRefusedTwice, "GUI_NAME_WORKING_DEVICE_ID"},
      {kAction, "GUI_NAME=A" + set + "&GUI_NAME=B" + set, ZAVOWEBCORE::kRefusedTwice, "GUI_NAME"},
      {kAction, "ATTR_NAME_BLINK_INTERVAL=0" + set + "&ATTR_NAME_BLINK_INTERVAL=0=GUI_VALUE_OP_TYPE_ADD",
       ZAVOWEBCORE::kRefusedTwice, "ATTR_NAME_BLINK_INTERVAL"},
      {kTree, "GUI_NAME_WORKING_DEVICE_ID=a&GUI_NAME_WORKING_DEVICE_ID=b", ZAVOWEBCORE::kRefusedTwice,
       "GUI_NAME_WORKING_DEVICE_ID"},
      {kTree, "ATTR_NAME_TYPE=a&ATTR_NAME_TYPE=b", ZAVOWEBCORE::kRefusedTwice, "ATTR_NAME_TYPE"},
      {kTree, "GUI_NAME_TREE_MARK=a-1&GUI_NAME_TREE_MARK=a-2", ZAVOWEBCORE::kRefusedTwice,
       "GUI_NAME_TREE_MARK"},
      {kTree, "GUI_NAME_LOCK_STATE_OF=a&GUI_NAME_LOCK_STATE_OF=b", ZAVOWEBCORE::kRefusedTwice,
       "GUI_NAME_LOCK_STATE_OF"},
      {kSettings, "OP=Read&OP=Write", ZAVOWEBCORE::kRefusedTwice, "OP"},
      // A look reads its mark and the lock it asks about, nothing beside them.
      {kTree, "GUI_NAME_TREE_MARK=m&GUI_NAME_WORKING_DEVICE_ID=d", ZAVOWEBCORE::kRefusedBeside,
       "GUI_NAME_WORKING_DEVICE_ID", "GUI_NAME_TREE_MARK"},
      {kTree, "GUI_NAME_DEPTH=0&GUI_NAME_LOCK_STATE_OF=d&GUI_NAME_TREE_MARK=m", ZAVOWEBCORE::kRefusedBeside,
       "GUI_NAME_DEPTH", "GUI_NAME_TREE_MARK"},
      {kTree, "GUI_NAME_TREE_MARK=m&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1", ZAVOWEBCORE::kRefusedBeside,
       "GUI_VALUE_OVERRIDE_CONTROLLER_LOCK", "GUI_NAME_TREE_MARK"},
      {kTree, "ZAVO_LANG=en&&GUI_NAME_TREE_MARK=m&1X=a", ZAVOWEBCORE::kRefusedBeside, "#3",
       "GUI_NAME_TREE_MARK"},
      {kTree, "GUI_NAME_DEPTH=0&GUI_NAME_LOCK_STATE_OF=d", ZAVOWEBCORE::kRefusedWithout,
       "GUI_NAME_LOCK_STATE_OF", "GUI_NAME_TREE_MARK"},
      {kTree, "ZAVO_PAGE_LOAD=1&ZAVO_PAGE_LOAD=0", ZAVOWEBCORE::kRefusedForm, "ZAVO_PAGE_LOAD",
       "ZAVO_PAGE_LOAD=1"},
  };
  for (const auto& c : cases) {
    // Many rows expect the same reason and item, so the compared values alone would not identify
    // the row that failed.
    SCOPED_TRACE(c.query);
    // New for each row, so no items carry over from the query before. What it holds after a
    // refusal is not checked.
    RequestItems items;
    // Called directly and not through Read, which reports any refusal as a failure. The query
    // comes first here, whereas Read takes the kind first.
    const RequestRefusal refusal = ReadRequestItems(c.query, c.kind, items);
    EXPECT_EQ(refusal.reason, c.reason);
    // Exact equality also proves that no part of a value is shown: a session key with too many
    // fields must give "ZAVO_USER_SESSION_KEY" and nothing more.
    EXPECT_EQ(refusal.item, c.item);
    // Checked for every row, so a form given with a reason that should have none fails too.
    EXPECT_EQ(refusal.form, c.form);
  }
}

}  // namespace
