#pragma once

// Interim: completed by the web front-end work, which loads the language's
// string tables on the first call. Header only, so that the display-name
// routines below it need no web code at link time.

#include "common/String.h"

namespace KORVCOMMON
{

// Maps message keys to the texts of one language. Never fails.
class StringMapper
{
public:
    virtual ~StringMapper() {}

    // The text of the key in the mapper's language; the key itself when the
    // language has no entry for it (so a result that differs from the key
    // means a translation exists).
    virtual Common::string MapString(const Common::string& key) { return key; }

    // MapString(key) in which each "<" followed by a digit d, together with
    // everything up to the next ">", is replaced by argument d. A "<" not
    // followed by a digit, or without a closing ">", stays as it is.
    Common::string MapStringWithArguments(const Common::string& key,
                                          const Common::string& argument0,
                                          const Common::string& argument1 = Common::string(),
                                          const Common::string& argument2 = Common::string(),
                                          const Common::string& argument3 = Common::string(),
                                          const Common::string& argument4 = Common::string(),
                                          const Common::string& argument5 = Common::string(),
                                          const Common::string& argument6 = Common::string(),
                                          const Common::string& argument7 = Common::string(),
                                          const Common::string& argument8 = Common::string(),
                                          const Common::string& argument9 = Common::string())
    {
        const Common::string* const arguments[10] = {&argument0, &argument1, &argument2, &argument3, &argument4,
                                                     &argument5, &argument6, &argument7, &argument8, &argument9};
        const Common::string text = MapString(key);
        Common::string result;
        size_t start = 0;
        for (size_t open = text.Find('<'); open != Common::string::npos; open = text.Find('<', open + 1))
        {
            const char digit = text.CharAt(open + 1);
            const size_t close = text.Find('>', open);
            if (digit < '0' || digit > '9' || close == Common::string::npos)
            {
                continue;
            }
            result.Append(text.Substring(start, open - start));
            result.Append(*arguments[digit - '0']);
            start = close + 1;
            open = close;
        }
        result.Append(text.Substring(start, text.Length() - start));
        return result;
    }
};

} // namespace KORVCOMMON
