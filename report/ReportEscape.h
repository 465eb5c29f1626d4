#pragma once
// Escapes of attribute texts for the report's renderings. The tree's texts
// come from devices (model names, serial numbers, structure members) and
// from the generator; each writer escapes them as its format and the place
// require. Well-formed UTF-8 passes; the XML and JSON escapes read a byte
// that is not part of a UTF-8 sequence as Latin-1, so that their documents
// stay UTF-8.

#include "common/String.h"

namespace KORVCOMMON {

// Text for an XML attribute value between double quotes: & < > " ' as
// entities; tab, line feed and carriage return as character references (so
// attribute normalisation keeps them); other control bytes, U+FFFE and
// U+FFFF, which XML 1.0 cannot carry, as U+FFFD; a byte that is not part of a
// UTF-8 sequence as the reference to its Latin-1 character ("&#xFC;").
Common::string EscapeForXml(const Common::string& text);

// Text for HTML element content or a double-quoted attribute value: & < > " '
// as entities.
Common::string EscapeForHtml(const Common::string& text);

// Text for a single- or double-quoted JavaScript string literal that stands
// inside an HTML attribute (an onclick argument): backslash, both quotes and
// control bytes escaped for the script, then the whole escaped for HTML.
Common::string EscapeForHtmlScriptArgument(const Common::string& text);

// Contents of a JSON string: " and \ with a backslash, control bytes as
// \b \f \n \r \t or \u00XX. Well-formed UTF-8 passes unchanged; a byte that
// is not part of a UTF-8 sequence is read as Latin-1 and written \u00XX, so
// the document stays valid UTF-8.
Common::string EscapeForJson(const Common::string& text);

}  // namespace KORVCOMMON
