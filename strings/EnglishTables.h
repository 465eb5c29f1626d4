#pragma once

// The four English tables of the message catalogue (entry 0 of LanguageRegistry).
// Every key occurs in at most one of them. A key without a row translates to
// itself; a row with an empty text translates to the empty text.

#include <cstddef>

#include "strings/StringEntry.h"

inline constexpr std::size_t kEnglishInterfaceTextCount = 1114;
extern const StringEntry kEnglishInterfaceTexts[];

inline constexpr std::size_t kEnglishAttributeTextCount = 1948;
extern const StringEntry kEnglishAttributeTexts[];

inline constexpr std::size_t kEnglishHelpTextCount = 491;
extern const StringEntry kEnglishHelpTexts[];

inline constexpr std::size_t kEnglishOperationTextCount = 250;
extern const StringEntry kEnglishOperationTexts[];
